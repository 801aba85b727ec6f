/*
 * The scanning steps behind JsonScan: each skips white space, checks the bytes at the place and
 * moves m_at only when it succeeds. A string's end is found by looking for a quote and counting
 * the backslashes before it. Only strings that hold a backslash go through Qt's JSON parser.
 * skipValue passes over a scalar by its characters and over an object or array by matching
 * brackets, without checking what lies between.
 */
#include "JsonScan.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>
#include <cstring>
#include <string>

namespace {
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool inNumber(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }
// With inNumber, this covers the words true, false and null that skipValue passes over.
bool inWord(char c) { return c >= 'a' && c <= 'z'; }
} // namespace

void JsonScan::skipSpace()
{
    while (m_at < m_end && isSpace(*m_at))
        ++m_at;
}

bool JsonScan::take(char c)
{
    skipSpace();
    if (m_at == m_end || *m_at != c)
        return false;
    ++m_at;
    return true;
}

bool JsonScan::atEnd()
{
    skipSpace();
    return m_at == m_end;
}

const char *JsonScan::stringEnd(const char *p) const
{
    if (p == m_end || *p != '"')
        return nullptr;
    for (++p; p < m_end; ++p) {
        // memchr jumps straight to the next quote; the backslash count below decides whether that
        // quote ends the string.
        const auto found = static_cast<const char *>(std::memchr(p, '"', size_t(m_end - p)));
        if (!found)
            return nullptr;
        // A quote after an odd run of backslashes is part of the string.
        qsizetype slashes = 0;
        // For example, a\" has one backslash, so the quote is escaped; a\\" has two, so it closes
        // the string. Stopping at p keeps the count within the text after the last quote checked.
        for (const char *b = found - 1; b >= p && *b == '\\'; --b)
            ++slashes;
        p = found;
        if (slashes % 2 == 0)
            return found + 1;
    }
    return nullptr;
}

std::optional<QString> JsonScan::string()
{
    skipSpace();
    const char *end = stringEnd(m_at);
    if (!end)
        return std::nullopt;
    const QByteArray token = QByteArray::fromRawData(m_at, qsizetype(end - m_at));
    QString text;
    if (!token.contains('\\')) {
        // With no escapes, the bytes between the two quotes are the text as it stands.
        text = QString::fromUtf8(token.constData() + 1, token.size() - 2);
    } else {
        // Escapes are rare in the values read this way: the full parser decodes them.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + token + ']');
        if (!doc.isArray() || !doc.array().at(0).isString())
            return std::nullopt;
        text = doc.array().at(0).toString();
    }
    m_at = end;
    return text;
}

std::optional<double> JsonScan::number()
{
    skipSpace();
    const char *p = m_at;
    while (p < m_end && inNumber(*p))
        ++p;
    if (p == m_at)
        return std::nullopt;
    double value = 0;
    // from_chars must take every character gathered: "1-2" stops after the 1 and fails, and a
    // leading '+' is refused.
    const auto [ptr, ec] = std::from_chars(m_at, p, value);
    if (ec != std::errc() || ptr != p)
        return std::nullopt;
    m_at = p;
    return value;
}

bool JsonScan::null()
{
    skipSpace();
    if (m_end - m_at < 4 || std::memcmp(m_at, "null", 4) != 0)
        return false;
    m_at += 4;
    return true;
}

bool JsonScan::skipValue()
{
    skipSpace();
    if (m_at == m_end)
        return false;
    const char first = *m_at;
    if (first == '"') {
        const char *end = stringEnd(m_at);
        if (!end)
            return false;
        m_at = end;
        return true;
    }
    if (first != '{' && first != '[') {
        const char *p = m_at;
        // The word is not checked: any run of these characters is taken as one value.
        while (p < m_end && (inNumber(*p) || inWord(*p)))
            ++p;
        if (p == m_at)
            return false;
        m_at = p;
        return true;
    }
    // The brackets still open, innermost last; strings are passed over whole.
    std::string open;
    // For [{"a":1}], open becomes "]" and then "]}". The value ends when the outer ] empties it; a
    // closer that does not match, or the end of the text, fails.
    for (const char *p = m_at; p < m_end;) {
        const char c = *p;
        // A string is passed over whole, so brackets inside quotes are not counted.
        if (c == '"') {
            p = stringEnd(p);
            if (!p)
                return false;
            continue;
        }
        if (c == '{' || c == '[') {
            open.push_back(c == '{' ? '}' : ']');
        } else if (c == '}' || c == ']') {
            if (open.empty() || open.back() != c)
                return false;
            open.pop_back();
            if (open.empty()) {
                m_at = p + 1;
                return true;
            }
        }
        ++p;
    }
    return false;
}
