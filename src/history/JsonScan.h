#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

// Reads JSON text a piece at a time, from a place in it, without building the values it passes
// over: for the few small values of a large document that sit at known places. Each step skips
// white space first; a step that does not find what it asks for returns false or none and leaves
// the place where it was. Running off the end of the text is a failure like any other.
class JsonScan
{
public:
    JsonScan(const char *begin, const char *end) : m_at(begin), m_end(end) {}
    explicit JsonScan(const QByteArray &text) : JsonScan(text.constData(), text.constData() + text.size()) {}

    // Takes the character when it comes next.
    bool take(char c);
    // A string, its escapes decoded.
    std::optional<QString> string();
    // A number.
    std::optional<double> number();
    // Takes "null" when it comes next.
    bool null();
    // Passes over one whole value of any kind.
    bool skipValue();
    // Whether only white space is left.
    bool atEnd();

    // The place reached.
    const char *at() const { return m_at; }

private:
    void skipSpace();
    // The end of the string token that begins at p (its closing quote's next character), or null.
    const char *stringEnd(const char *p) const;

    const char *m_at;
    const char *m_end;
};
