#include "Scrub.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace Scrub {
namespace {
const QString pictureExtensions = QStringLiteral(
    "png|jpe?g|jpe|tiff?|gif|bmp|webp|hei[cf]|avif|jxl|ico|svgz?|p[bgpn]m|x[bp]m|tga|exr|dds|psd");
const QString soundExtensions = QStringLiteral("wav|mp3|ogg|oga|opus|flac|m4a|aac|aiff?|caf");

// Compiled once, before any thread matches with it (log lines come from any thread).
QRegularExpression compiled(const QString &pattern)
{
    QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
    re.optimize();
    return re;
}

const QRegularExpression &pictureName()
{
    static const QRegularExpression re = compiled(QStringLiteral("\\.(%1)(?![A-Za-z0-9])").arg(pictureExtensions));
    return re;
}

const QRegularExpression &soundName()
{
    static const QRegularExpression re = compiled(QStringLiteral("\\.(%1)(?![A-Za-z0-9])").arg(soundExtensions));
    return re;
}

// A word that ends in a picture's or a sound's extension, standing on its own.
const QRegularExpression &bareName()
{
    static const QRegularExpression re = compiled(
        QStringLiteral("(?<![^\\s\"'(\\[<=])[^\\s\"'()\\[\\]<>]*\\.(%1|%2)(?![A-Za-z0-9])").arg(pictureExtensions, soundExtensions));
    return re;
}

QString kindOf(const QString &path)
{
    if (path.endsWith(QLatin1Char('/')))
        return QStringLiteral("a folder");
    const QString last = path.section(QLatin1Char('/'), -1);
    if (pictureName().match(last).hasMatch())
        return QStringLiteral("a picture");
    if (soundName().match(last).hasMatch())
        return QStringLiteral("a sound file");
    return QStringLiteral("a file");
}

// Top folders whose names say where a file is without saying whose it is.
bool isUsualTop(const QString &name)
{
    static const QStringList tops = {
        QStringLiteral("tmp"), QStringLiteral("media"), QStringLiteral("mnt"), QStringLiteral("run"),
        QStringLiteral("srv"), QStringLiteral("opt"),   QStringLiteral("var"), QStringLiteral("home"),
        QStringLiteral("usr"), QStringLiteral("net"),
    };
    return tops.contains(name);
}

// Folders of the system itself: paths there name no file of the user.
bool isSystemPath(QStringView path)
{
    static const QStringList prefixes = {
        QStringLiteral("/usr/"), QStringLiteral("/proc/"), QStringLiteral("/sys/"), QStringLiteral("/etc/"),
        QStringLiteral("/lib/"), QStringLiteral("/lib64/"), QStringLiteral("/bin/"), QStringLiteral("/sbin/"),
    };
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const QString &p) { return path.startsWith(p); });
}

// The length of "/tmp" at `at` when such a top folder stands there alone (before a blank, a
// closing bracket or quote, a separator or the end), else 0.
qsizetype usualTopAt(const QString &s, qsizetype at)
{
    if (s.at(at) != QLatin1Char('/'))
        return 0;
    qsizetype end = at + 1;
    while (end < s.size() && s.at(end).isLetter())
        ++end;
    if (!isUsualTop(s.mid(at + 1, end - at - 1)))
        return 0;
    if (end < s.size() && s.at(end) == QLatin1Char('/'))
        ++end;
    const bool alone = end == s.size() || s.at(end).isSpace() || QStringLiteral(")]>\"',;:.").contains(s.at(end));
    return alone ? end - at : 0;
}

bool opensAPath(QChar before)
{
    return before.isSpace() || QStringLiteral("\"'([<=,").contains(before);
}

QChar closerOf(QChar opener)
{
    switch (opener.unicode()) {
    case '"': return QLatin1Char('"');
    case '\'': return QLatin1Char('\'');
    case '(': return QLatin1Char(')');
    case '[': return QLatin1Char(']');
    case '<': return QLatin1Char('>');
    default: return QChar();
    }
}

// Where the path that starts at `at` ends.
qsizetype pathEnd(const QString &s, qsizetype at, QChar closer)
{
    qsizetype i = at;
    for (; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || (!closer.isNull() && c == closer)
            || QStringLiteral(")]>\"").contains(c))
            break;
        if (i + 1 < s.size() && s.at(i + 1) == QLatin1Char(' ')
            && (c == QLatin1Char(':') || c == QLatin1Char(';') || c == QLatin1Char(',')))
            break;
        if (c == QLatin1Char(' ') && i + 1 < s.size() && s.at(i + 1) == QLatin1Char('('))
            break;
        // A folder's name ends in "/" and no name ends in a blank: "/tmp/x/ is …".
        if (c == QLatin1Char('/') && i + 1 < s.size() && s.at(i + 1) == QLatin1Char(' '))
            return i + 1;
    }
    return i;
}

// The length of the path's start at `at` ("file://", "~/" or "/" and a character of a name), or 0.
qsizetype pathStart(const QString &s, qsizetype at)
{
    const QStringView rest = QStringView(s).mid(at);
    if (rest.startsWith(QLatin1String("file://")))
        return 7;
    if (rest.startsWith(QLatin1String("~/")) || rest == QLatin1String("~"))
        return 1;
    if (rest.size() >= 2 && rest.at(0) == QLatin1Char('/') && !rest.at(1).isSpace() && rest.at(1) != QLatin1Char('/'))
        return 1;
    return 0;
}
} // namespace

QString fileWords(const QString &pathOrUrl, const QStringList &homes)
{
    QString path = pathOrUrl;
    if (path.startsWith(QLatin1String("file://")))
        path = QUrl(path).toLocalFile();
    if (path == QLatin1String("~") || path == QLatin1String("~/"))
        return QStringLiteral("~");
    const QString kind = kindOf(path);
    if (path.startsWith(QLatin1String("~/")))
        return kind + QStringLiteral(" in ~");
    QStringList longestFirst = homes;
    std::sort(longestFirst.begin(), longestFirst.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (QString home : longestFirst) {
        while (home.size() > 1 && home.endsWith(QLatin1Char('/')))
            home.chop(1);
        if (home.size() < 2)
            continue;
        const QString trimmed = path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
        if (trimmed == home)
            return QStringLiteral("~");
        if (path.startsWith(home + QLatin1Char('/')))
            return kind + QStringLiteral(" in ~");
    }
    if (path.startsWith(QLatin1Char('/'))) {
        const QStringList parts = path.mid(1).split(QLatin1Char('/'));
        if (parts.size() > 1 && isUsualTop(parts.first()))
            return kind + QStringLiteral(" in /") + parts.first();
    }
    return kind;
}

QString paths(const QString &text, const QStringList &homes, bool bareNames)
{
    QString s = text;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar before = i > 0 ? s.at(i - 1) : QChar(QLatin1Char(' '));
        if (!opensAPath(before) || pathStart(s, i) == 0)
            continue;
        // "/tmp" alone, as fileWords writes where a file lies, names nothing.
        if (const qsizetype top = usualTopAt(s, i)) {
            i += top - 1;
            continue;
        }
        const qsizetype end = pathEnd(s, i, closerOf(before));
        const QString path = s.mid(i, end - i);
        if (isSystemPath(path)) {
            i = end;
            continue;
        }
        const QString words = fileWords(path, homes);
        s.replace(i, end - i, words);
        i += words.size() - 1;
    }
    if (!bareNames)
        return s;
    // File names without their folders.
    QString out;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = bareName().globalMatch(s);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(s).mid(from, m.capturedStart() - from);
        out += kindOf(m.captured());
        from = m.capturedEnd();
    }
    out += QStringView(s).mid(from);
    return out;
}

} // namespace Scrub
