/*
 * Turns reports into plain indented text for a person to read. readable encodes a report as
 * compact JSON, parses it back and walks its keys in a fixed order. labelOf gives each key a
 * display name, and addValue and addText render nested objects, arrays and multi-line strings with
 * four-space indents. The crash field is handled by crashLines, which reads it as a JSON header
 * line followed by a JSON body. It pulls known fields out as program, signal, threads with their
 * frames and loaded libraries, and then lists every key left over; if either part fails to parse,
 * the raw text is returned line by line. Several reports are joined with a horizontal rule.
 */
#include "ReportText.h"

#include "document/JsonText.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ReportText {
namespace {
const QString indentStep = QStringLiteral("    ");

// Plain names of the report's keys; a key without one shows as it is.
QString labelOf(const QString &key)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("summary"), QStringLiteral("Summary")},
        {QStringLiteral("kind"), QStringLiteral("Kind")},
        {QStringLiteral("created"), QStringLiteral("Made")},
        {QStringLiteral("id"), QStringLiteral("Report")},
        {QStringLiteral("schema"), QStringLiteral("Form")},
        {QStringLiteral("comment"), QStringLiteral("Your words")},
        {QStringLiteral("contact"), QStringLiteral("Your email")},
        {QStringLiteral("app"), QStringLiteral("Quillet™")},
        {QStringLiteral("version"), QStringLiteral("Version")},
        {QStringLiteral("build"), QStringLiteral("Build")},
        {QStringLiteral("bundleID"), QStringLiteral("Desktop entry")},
        {QStringLiteral("commit"), QStringLiteral("Commit")},
        {QStringLiteral("system"), QStringLiteral("Computer")},
        {QStringLiteral("os"), QStringLiteral("System")},
        {QStringLiteral("model"), QStringLiteral("Model")},
        {QStringLiteral("arch"), QStringLiteral("Processor")},
        {QStringLiteral("locale"), QStringLiteral("Language")},
        {QStringLiteral("memoryGB"), QStringLiteral("Memory (GB)")},
        {QStringLiteral("screens"), QStringLiteral("Screens")},
        {QStringLiteral("install"), QStringLiteral("Install")},
        {QStringLiteral("crash"), QStringLiteral("Crash")},
        {QStringLiteral("exception"), QStringLiteral("Exceptions")},
        {QStringLiteral("diagnostics"), QStringLiteral("Hangs")},
        {QStringLiteral("state"), QStringLiteral("State")},
        {QStringLiteral("log"), QStringLiteral("Activity log")},
    };
    // A key with no entry returns itself, so unknown keys still print.
    return labels.value(key, key);
}

// The report's keys in the order a reader wants them; others follow by name.
QStringList ordered(const QJsonObject &o, const QStringList &first)
{
    // Keys from first that are present come first, in the given order, and listed keys that are
    // absent are skipped. The remaining keys follow in QJsonObject's sorted key order; for
    // example, first {b, a} with keys {a, c} gives a, c.
    QStringList keys;
    for (const QString &k : first)
        if (o.contains(k))
            keys << k;
    for (const QString &k : o.keys())
        if (!keys.contains(k))
            keys << k;
    return keys;
}

// Declared ahead because addValue and addText call each other.
void addText(QStringList &out, const QString &indent, const QString &label, const QString &text);

void addValue(QStringList &out, const QString &indent, const QString &label, const QJsonValue &value)
{
    // An object prints its label line, then each member one step deeper; nested keys also get
    // labelOf names.
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        out << indent + label + QLatin1Char(':');
        for (const QString &k : o.keys())
            addValue(out, indent + indentStep, labelOf(k), o.value(k));
        return;
    }
    if (value.isArray()) {
        const QJsonArray a = value.toArray();
        // An empty array prints "label: none" on one line. Nested containers are numbered from 1,
        // strings go through addText without a label, and other scalars print as their variant
        // text one step deeper.
        out << indent + label + QLatin1Char(':') + (a.isEmpty() ? QStringLiteral(" none") : QString());
        for (int i = 0; i < a.size(); ++i) {
            if (a.at(i).isObject() || a.at(i).isArray())
                addValue(out, indent + indentStep, QString::number(i + 1), a.at(i));
            else if (a.at(i).isString())
                addText(out, indent + indentStep, QString(), a.at(i).toString());
            else
                out << indent + indentStep + a.at(i).toVariant().toString();
        }
        return;
    }
    if (value.isString()) {
        addText(out, indent, label, value.toString());
        return;
    }
    // Null prints "none"; a bool or number prints through toVariant, so true gives "true" and 2.5
    // gives "2.5".
    out << indent + label + QStringLiteral(": ") + (value.isNull() ? QStringLiteral("none") : value.toVariant().toString());
}

// A text under its label: on the label's line when it is one line, else its lines below it. A
// text that is a JSON object is shown as one.
void addText(QStringList &out, const QString &indent, const QString &label, const QString &text)
{
    // Without a label the text starts right at the indent, with no "label: " in front.
    const QString head = label.isEmpty() ? indent : indent + label + QStringLiteral(": ");
    // A text beginning with '{' that parses as an object is shown as one, under "-" when it has no
    // label; if it fails to parse, it falls through to plain text.
    if (text.startsWith(QLatin1Char('{'))) {
        if (const std::optional<QJsonObject> o = JsonText::parseObject(text.toUtf8())) {
            addValue(out, indent, label.isEmpty() ? QStringLiteral("-") : label, *o);
            return;
        }
    }
    if (!text.contains(QLatin1Char('\n'))) {
        out << head + text;
        return;
    }
    if (!label.isEmpty())
        out << indent + label + QLatin1Char(':');
    // Each line goes one step deeper; a trailing newline gives a last line that is only the
    // indent.
    for (const QString &line : text.split(QLatin1Char('\n')))
        out << indent + indentStep + line;
}

QString hexText(qint64 n)
{
    // Lowercase hex, so 4096 gives "0x1000".
    return QStringLiteral("0x") + QString::number(n, 16);
}

void addFrames(QStringList &out, const QString &indent, const QJsonArray &frames, const QJsonArray &images)
{
    // The name column is as wide as the longest image name, so the third column lines up. Frames
    // without a valid image get an empty name padded to that width.
    int nameWidth = 0;
    for (const QJsonValue &image : images)
        nameWidth = std::max(nameWidth, int(image.toObject().value(QStringLiteral("name")).toString().size()));
    for (int i = 0; i < frames.size(); ++i) {
        const QJsonObject frame = frames.at(i).toObject();
        QString where;
        QString name;
        const std::optional<qint64> image = JsonText::integer(frame.value(QStringLiteral("imageIndex")));
        if (image && *image >= 0 && *image < images.size())
            name = images.at(*image).toObject().value(QStringLiteral("name")).toString();
        // The symbol is preferred, then an image offset, then a raw address; a frame with none of
        // them leaves the last column empty.
        if (frame.value(QStringLiteral("symbol")).isString())
            where = frame.value(QStringLiteral("symbol")).toString();
        else if (const std::optional<qint64> offset = JsonText::integer(frame.value(QStringLiteral("imageOffset"))))
            where = QStringLiteral("+ ") + hexText(*offset);
        else if (const std::optional<qint64> address = JsonText::integer(frame.value(QStringLiteral("address"))))
            where = QStringLiteral("at ") + hexText(*address);
        // arg(i, 2) right-aligns the index and a negative width left-aligns the name. For example,
        // index 3, name "libc" and width 6 give " 3  libc    + 0x1a".
        out << indent + QStringLiteral("%1  %2  %3").arg(i, 2).arg(name, -nameWidth).arg(where);
    }
}
} // namespace

QStringList crashLines(const QString &text)
{
    // Text without a line feed cannot be the header-and-body form, so it comes back as its single
    // line.
    const qsizetype lineFeed = text.indexOf(QLatin1Char('\n'));
    const std::optional<QJsonObject> header =
        lineFeed < 0 ? std::nullopt : JsonText::parseObject(text.left(lineFeed).toUtf8());
    std::optional<QJsonObject> body =
        lineFeed < 0 ? std::nullopt : JsonText::parseObject(text.mid(lineFeed + 1).toUtf8());
    if (!header || !body)
        return text.split(QLatin1Char('\n'));

    QStringList out;
    // Each field is removed as it is shown, so the closing loops list only the keys not yet
    // printed.
    auto take = [](QJsonObject &o, const QString &key) {
        const QJsonValue v = o.value(key);
        o.remove(key);
        return v;
    };
    // The program name is taken from app_name, else from name, else it is empty.
    const QString name = header->value(QStringLiteral("app_name")).toString(header->value(QStringLiteral("name")).toString());
    QString program = name;
    if (header->contains(QStringLiteral("app_version")))
        program += QLatin1Char(' ') + header->value(QStringLiteral("app_version")).toString();
    if (header->contains(QStringLiteral("build_version")))
        program += QStringLiteral(" (build ") + header->value(QStringLiteral("build_version")).toString() + QLatin1Char(')');
    out << QStringLiteral("Program: ") + program;
    // bundleID from the header wins over desktopEntry from the body. desktopEntry is removed in
    // either case, so it is not listed again.
    const QString entry = header->value(QStringLiteral("bundleID")).toString(body->value(QStringLiteral("desktopEntry")).toString());
    if (!entry.isEmpty())
        out << QStringLiteral("Desktop entry: ") + entry;
    body->remove(QStringLiteral("desktopEntry"));
    // Each of these prints only when the header holds it as a non-empty string.
    for (const auto &[key, label] : {std::pair{QStringLiteral("timestamp"), QStringLiteral("Crashed")},
                                     std::pair{QStringLiteral("incident_id"), QStringLiteral("Incident")},
                                     std::pair{QStringLiteral("commit"), QStringLiteral("Commit")}})
        if (header->value(key).isString() && !header->value(key).toString().isEmpty())
            out << label + QStringLiteral(": ") + header->value(key).toString();

    QJsonObject exception = take(*body, QStringLiteral("exception")).toObject();
    if (!exception.isEmpty()) {
        // The type defaults to "Crash" when absent, and a string signal follows it in parentheses,
        // giving "T (S)". Leftover exception keys print under their raw names.
        QString signal = take(exception, QStringLiteral("type")).toString(QStringLiteral("Crash"));
        if (exception.value(QStringLiteral("signal")).isString())
            signal += QStringLiteral(" (") + take(exception, QStringLiteral("signal")).toString() + QLatin1Char(')');
        out << QStringLiteral("Signal: ") + signal;
        if (exception.value(QStringLiteral("subtype")).isString())
            out << QStringLiteral("Detail: ") + take(exception, QStringLiteral("subtype")).toString();
        for (const QString &k : exception.keys())
            addValue(out, QString(), k, exception.value(k));
    }

    const QJsonArray images = take(*body, QStringLiteral("usedImages")).toArray();
    const std::optional<qint64> faulting = JsonText::integer(take(*body, QStringLiteral("faultingThread")));
    const QJsonArray threads = take(*body, QStringLiteral("threads")).toArray();
    for (int t = 0; t < threads.size(); ++t) {
        QJsonObject thread = threads.at(t).toObject();
        // faultingThread is compared with the zero-based position t. The number shown is the
        // thread's numeric id, else its position plus 1.
        const bool crashed = (faulting && *faulting == t) || thread.value(QStringLiteral("triggered")) == QJsonValue(true);
        thread.remove(QStringLiteral("triggered"));
        const QJsonValue id = take(thread, QStringLiteral("id"));
        const QJsonArray frames = take(thread, QStringLiteral("frames")).toArray();
        out << QStringLiteral("Thread %1%2, %3 frames:")
                   .arg(id.isDouble() ? QString::number(qint64(id.toDouble())) : QString::number(t + 1),
                        crashed ? QStringLiteral(" (the one that crashed)") : QString())
                   .arg(frames.size());
        // The frames come first, then any thread fields left over, one step deeper.
        addFrames(out, indentStep, frames, images);
        for (const QString &k : thread.keys())
            addValue(out, indentStep, k, thread.value(k));
    }
    if (!images.isEmpty()) {
        out << QStringLiteral("Libraries loaded:");
        for (const QJsonValue &v : images) {
            const QJsonObject image = v.toObject();
            // Each image line is its name, followed by base, path and build id when each is a
            // string.
            QString line = indentStep + image.value(QStringLiteral("name")).toString();
            if (image.value(QStringLiteral("base")).isString())
                line += QStringLiteral(" at ") + image.value(QStringLiteral("base")).toString();
            if (image.value(QStringLiteral("path")).isString())
                line += QStringLiteral(", ") + image.value(QStringLiteral("path")).toString();
            if (image.value(QStringLiteral("uuid")).isString())
                line += QStringLiteral(", build id ") + image.value(QStringLiteral("uuid")).toString();
            out << line;
        }
    }
    if (body->value(QStringLiteral("procPath")).isString())
        out << QStringLiteral("Program file: ") + take(*body, QStringLiteral("procPath")).toString();
    // Only a literal true adds the note; the key is removed whatever its value.
    if (take(*body, QStringLiteral("recordCutShort")) == QJsonValue(true))
        out << QStringLiteral("The record was cut short while it was written.");
    for (const QString &k : body->keys())
        addValue(out, QString(), k, body->value(k));
    return out;
}

QString readable(const Report &report)
{
    // The report is shown as its compact JSON holds it. When json gives nullopt, the text says the
    // report is too large instead.
    const std::optional<QByteArray> json = report.json(false);
    const std::optional<QJsonObject> o = json ? JsonText::parseObject(*json) : std::nullopt;
    if (!o)
        return QStringLiteral("This report is too large to send.");
    static const QStringList order = {
        QStringLiteral("summary"), QStringLiteral("kind"), QStringLiteral("created"), QStringLiteral("id"),
        QStringLiteral("comment"), QStringLiteral("contact"), QStringLiteral("app"), QStringLiteral("system"),
        QStringLiteral("install"), QStringLiteral("crash"), QStringLiteral("exception"),
        QStringLiteral("diagnostics"), QStringLiteral("state"), QStringLiteral("log"), QStringLiteral("schema"),
    };
    QStringList out;
    for (const QString &key : ordered(*o, order)) {
        const QJsonValue value = o->value(key);
        // The crash string gets a blank line, its label, and then each crashLines line one step
        // deeper.
        if (key == QLatin1String("crash") && value.isString()) {
            out << QString() << labelOf(key) + QLatin1Char(':');
            for (const QString &line : crashLines(value.toString()))
                out << indentStep + line;
            continue;
        }
        // Long parts stand apart from the short facts above them.
        if (value.isArray() || value.isObject() || (value.isString() && value.toString().contains(QLatin1Char('\n'))))
            if (!out.isEmpty() && !out.last().isEmpty())
                out << QString();
        addValue(out, QString(), labelOf(key), value);
    }
    return out.join(QLatin1Char('\n'));
}

QString readable(const QList<Report> &reports)
{
    QStringList texts;
    for (const Report &r : reports)
        texts << readable(r);
    // Reports are separated by a blank line, a rule of 40 horizontal line characters, and another
    // blank line.
    return texts.join(QStringLiteral("\n\n") + QString(40, QChar(0x2500)) + QStringLiteral("\n\n"));
}

} // namespace ReportText
