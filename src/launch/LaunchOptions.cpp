#include "LaunchOptions.h"

#include "app/ActivityLog.h"
#include "settings/SettingsSection.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {
const QString endOfOptions = QStringLiteral("--");
const QString checkWord = QStringLiteral("--check-args");

// Options followed by a value of their own.
bool takesValue(const QString &word)
{
    static const QStringList words = {
        QStringLiteral("--autopilot"), QStringLiteral("--bench-pages"), QStringLiteral("--columns"),
        QStringLiteral("--report-check"), QStringLiteral("--talk-check"), QStringLiteral("--stats-send-test"),
        QStringLiteral("--welcome"), QStringLiteral("--settings"),
    };
    return words.contains(word);
}

// Options that stand alone.
bool isFlag(const QString &word)
{
    static const QStringList words = {
        QStringLiteral("--demo"), QStringLiteral("--reopen"), QStringLiteral("--unseen"),
        QStringLiteral("--report-send-test"), QStringLiteral("--crash-test"),
        QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("--version"), QStringLiteral("--quit"),
    };
    return words.contains(word);
}

// Qt's own options, which the toolkit takes out of the arguments it is given: those of the
// application object and of the X11 platform, each with one dash or two ("-platform offscreen",
// "--style=fusion"). They are for the toolkit of the process that starts.
enum class Toolkit { none, alone, withValue };
Toolkit toolkitOption(const QString &word)
{
    static const QStringList withValue = {
        QStringLiteral("-platform"), QStringLiteral("-platformpluginpath"), QStringLiteral("-platformtheme"),
        QStringLiteral("-plugin"), QStringLiteral("-qwindowgeometry"), QStringLiteral("-qwindowicon"),
        QStringLiteral("-qwindowtitle"), QStringLiteral("-geometry"), QStringLiteral("-title"),
        QStringLiteral("-icon"), QStringLiteral("-session"), QStringLiteral("-style"), QStringLiteral("-stylesheet"),
        QStringLiteral("-qmljsdebugger"), QStringLiteral("-display"), QStringLiteral("-name"),
        QStringLiteral("-visual"),
    };
    static const QStringList alone = {
        QStringLiteral("-reverse"), QStringLiteral("-testability"), QStringLiteral("-widgetcount"),
        QStringLiteral("-nograb"), QStringLiteral("-dograb"),
    };
    static const QStringList joined = {QStringLiteral("-style="), QStringLiteral("-stylesheet="),
                                       QStringLiteral("-qmljsdebugger=")};
    const QString w = word.startsWith(QLatin1String("--")) ? word.mid(1) : word;
    if (withValue.contains(w))
        return Toolkit::withValue;
    if (alone.contains(w) || std::any_of(joined.cbegin(), joined.cend(), [&w](const QString &j) { return w.startsWith(j); }))
        return Toolkit::alone;
    return Toolkit::none;
}

// Whether the argument after word is word's value.
bool valueFollows(const QString &word)
{
    return takesValue(word) || toolkitOption(word) == Toolkit::withValue;
}

// One reading of the command line: where the options end, which arguments name pictures and the
// first option the application does not know.
struct Reading {
    qsizetype optionsEnd = 0; // index of the first "--", or the argument count
    QList<qsizetype> files;
    std::optional<QString> unknown;
};

Reading read(const QStringList &args)
{
    Reading r;
    r.optionsEnd = args.size();
    qsizetype i = 1;
    for (; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == endOfOptions) {
            r.optionsEnd = i;
            break;
        }
        if (a.startsWith(QLatin1Char('-'))) {
            if (valueFollows(a))
                ++i;
            else if (!isFlag(a) && toolkitOption(a) == Toolkit::none && !r.unknown)
                r.unknown = a;
            continue;
        }
        if (!a.isEmpty())
            r.files.append(i);
    }
    for (++i; i < args.size(); ++i)
        if (!args.at(i).isEmpty())
            r.files.append(i);
    return r;
}

// Indexes of the arguments that name pictures.
QList<qsizetype> fileIndexes(const QStringList &args)
{
    return read(args).files;
}

// Why the value of "--settings" stages nothing, as the line that says so; nothing when it stages
// a window. Staging reads every other value: a name that is no section shows Shortcuts, a word
// it does not know is left out, and "--welcome" takes any word. Only a value without a section
// at all ("", "+") would open no window, which is a slip of the hand.
std::optional<QString> unknownValue(const LaunchOptions &o)
{
    if (o.settings && o.settingsSections().isEmpty())
        return QStringLiteral("--settings \"%1\" names no section").arg(*o.settings);
    return std::nullopt;
}

// A slip of the hand in the command line, as the line that says so: an empty argument (an option's
// value aside: staging reads those), "--" with no picture after it, or an option without the
// value it needs. Each would start Quillet™ as if nothing had been given, which is not what was
// asked.
std::optional<QString> slip(const LaunchOptions &o, const Reading &r)
{
    const QStringList &args = o.arguments;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i).isEmpty())
            return QStringLiteral("an empty argument names nothing");
        if (i < r.optionsEnd && valueFollows(args.at(i)))
            ++i;
    }
    if (r.optionsEnd == args.size() - 1)
        return QStringLiteral("-- is followed by no picture");
    for (const char *word : {"--welcome", "--settings", "--autopilot", "--report-check", "--talk-check", "--columns"}) {
        const QString w = QLatin1String(word);
        if (o.has(w) && !o.valueAfter(w))
            return QStringLiteral("%1 needs a value").arg(w);
    }
    return std::nullopt;
}

// The first picture named that is not there to open, as the line that says so. Other addresses
// than files are left to the opening.
std::optional<QString> notThere(const QStringList &pictures)
{
    for (const QString &picture : pictures) {
        const QUrl url(picture);
        const bool isUrl = picture.contains(QStringLiteral("://"));
        if (isUrl && !url.isLocalFile())
            continue;
        const QFileInfo file(isUrl ? url.toLocalFile() : picture);
        if (!file.exists())
            return QStringLiteral("cannot open %1: there is no such file").arg(picture);
        if (file.isDir())
            return QStringLiteral("cannot open %1: it is a folder, not a picture").arg(picture);
    }
    return std::nullopt;
}
} // namespace

std::optional<LaunchOptions::Answer> LaunchOptions::answerAlone(const QStringList &args, bool releaseBuild,
                                                                const QString &versionLine)
{
    // "--check-args" first: the rest is only checked. A refusal is answered as it would be, and
    // anything else (a start, the help, the version) with status 0 and nothing printed.
    if (args.size() > 1 && args.at(1) == checkWord) {
        QStringList rest = args;
        rest.removeAt(1);
        const std::optional<Answer> answer = answerAlone(rest, releaseBuild, versionLine);
        return answer && answer->status != 0 ? *answer : Answer{};
    }
    // The self-check words a release build drops are no unknown options there either.
    const LaunchOptions parsed = parse(args, releaseBuild);
    const QStringList &kept = parsed.arguments;
    const Reading r = read(kept);
    const QStringList options = kept.mid(0, r.optionsEnd);
    const QString program = args.isEmpty() ? QStringLiteral("quillet") : args.first().section(QLatin1Char('/'), -1);
    if (r.unknown)
        return Answer{2, QString(),
                      QStringLiteral("%1: unknown option %2 (see %1 --help)\n").arg(program, *r.unknown)};
    if (const std::optional<QString> unknown = unknownValue(parsed))
        return Answer{2, QString(), QStringLiteral("%1: %2 (see %1 --help)\n").arg(program, *unknown)};
    if (const std::optional<QString> slipped = slip(parsed, r))
        return Answer{2, QString(), QStringLiteral("%1: %2 (see %1 --help)\n").arg(program, *slipped)};
    // "--help" and "--version" count as options only where they are no other option's value.
    const auto given = [&](const QString &word) {
        for (qsizetype i = 1; i < options.size(); ++i) {
            if (options.at(i) == word)
                return true;
            if (valueFollows(options.at(i)))
                ++i;
        }
        return false;
    };
    if (given(QStringLiteral("--help")) || given(QStringLiteral("-h")))
        return Answer{0, helpText(releaseBuild), QString()};
    if (given(QStringLiteral("--version")))
        return Answer{0, versionLine + QLatin1Char('\n'), QString()};
    return std::nullopt;
}

std::optional<LaunchOptions::Answer> LaunchOptions::missingPicture(const QStringList &args, bool releaseBuild)
{
    QStringList asked = args;
    if (asked.size() > 1 && asked.at(1) == checkWord)
        asked.removeAt(1);
    // The help, the version and a refusal of another kind are answered as they stand.
    if (answerAlone(asked, releaseBuild, QString()))
        return std::nullopt;
    const std::optional<QString> missing = notThere(files(parse(asked, releaseBuild).arguments));
    if (!missing)
        return std::nullopt;
    const QString program = args.isEmpty() ? QStringLiteral("quillet") : args.first().section(QLatin1Char('/'), -1);
    return Answer{2, QString(), QStringLiteral("%1: %2\n").arg(program, *missing)};
}

QString LaunchOptions::helpText(bool releaseBuild)
{
    QString text = QStringLiteral(
        "Usage: quillet [OPTION]... [--] [PICTURE]...\n"
        "Quillet\u2122 waits in the tray for its capture shortcuts. A start while it runs hands the\n"
        "arguments to the running copy. Each PICTURE (a path or a file:// URL) opens on a canvas;\n"
        "name pictures after -- when a name starts with \"-\".\n"
        "\n"
        "Options:\n"
        "  --demo                   capture a made-up sample screen instead of the displays\n"
        "  --reopen                 reopen the newest capture of the history on a canvas\n"
        "  --welcome STAGE          open the welcome window staged at fresh, access, done,\n"
        "                           shortcut or recording (any other word: all allowed),\n"
        "                           optionally with :0 to :9 (icon stage)\n"
        "  --settings SECTIONS      open one settings window per section, joined by \"+\" (shortcuts,\n"
        "                           canvas, general, permissions, reports, contact, legal, about;\n"
        "                           any other name shows shortcuts), each optionally followed by\n"
        "                           \":\" and comma-separated words (%1;\n"
        "                           others are ignored)\n"
        "  --unseen                 with --settings: keep those windows below every other window\n"
        "                           (on an empty desktop they are still in plain view)\n"
        "  --quit                   ask the copy running on this display to quit (as Quit does)\n"
        "                           and wait until it has ended; start nothing\n"
        "  --check-args ARGUMENT... only check the arguments after it: exit 2 with the line that\n"
        "                           refuses one (an unknown option or value, a picture that is\n"
        "                           not there), else 0, starting nothing and printing nothing\n"
        "  -h, --help               print this help and exit\n"
        "  --version                print the version line and exit\n"
        "\n"
        "Qt's own options (-platform NAME, -display DISPLAY, -style NAME, -reverse and the others a\n"
        "Qt program takes) go to the toolkit of the process that starts.\n")
        .arg(SettingsSections::stagingWords().join(QStringLiteral(", ")));
    if (!releaseBuild)
        text += QStringLiteral(
            "\n"
            "Self-check options:\n"
            "  --autopilot OUT          run the self-check, writing its pictures into the folder OUT\n"
            "  --bench-pages N          time page switches on a canvas of N pages (12 by default)\n"
            "  --columns N              with --bench-pages: a page rail N columns wide\n"
            "  --report-check FOLDER    check the problem-report pipeline, writing into FOLDER\n"
            "  --report-send-test       send one test problem report and exit\n"
            "  --talk-check FILE        recognise the spoken words of the sound FILE\n"
            "  --stats-send-test [URL]  send the usage statistics once (to URL when given)\n"
            "  --crash-test             crash 3 seconds after the start, to test crash reports\n");
    return text;
}

QString LaunchOptions::describe(const QStringList &args)
{
    QStringList out = args.mid(1);
    for (qsizetype i : fileIndexes(args))
        out[i - 1] = ActivityLog::fileWords(args.at(i));
    return out.join(QLatin1Char(' '));
}

QStringList LaunchOptions::files(const QStringList &args)
{
    QStringList out;
    for (qsizetype i : fileIndexes(args))
        out.append(args.at(i));
    return out;
}

QStringList LaunchOptions::withoutToolkitOptions(const QStringList &args)
{
    const qsizetype end = read(args).optionsEnd;
    QStringList out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const Toolkit t = i > 0 && i < end ? toolkitOption(args.at(i)) : Toolkit::none;
        if (t == Toolkit::withValue)
            ++i;
        else if (t == Toolkit::none)
            out.append(args.at(i));
    }
    return out;
}

QStringList LaunchOptions::withAbsolutePaths(const QStringList &args, const QString &folder)
{
    QStringList out = args;
    const QDir base(folder);
    for (qsizetype i : fileIndexes(args)) {
        const QString &a = args.at(i);
        if (a.contains(QStringLiteral("://")))
            continue;
        out[i] = QDir::cleanPath(base.absoluteFilePath(a));
    }
    return out;
}

const QStringList &LaunchOptions::selfCheckWords()
{
    static const QStringList words = {
        QStringLiteral("--autopilot"),   QStringLiteral("--bench-pages"),
        QStringLiteral("--report-check"), QStringLiteral("--report-send-test"),
        QStringLiteral("--talk-check"),   QStringLiteral("--stats-send-test"),
        QStringLiteral("--crash-test"),
    };
    return words;
}

qsizetype LaunchOptions::optionsEnd() const
{
    return read(arguments).optionsEnd;
}

bool LaunchOptions::has(const QString &word) const
{
    const qsizetype at = arguments.indexOf(word);
    return at >= 0 && at < optionsEnd();
}

std::optional<QString> LaunchOptions::valueAfter(const QString &word) const
{
    const qsizetype end = optionsEnd();
    const qsizetype at = arguments.indexOf(word);
    if (at < 0 || at >= end || at + 1 >= end)
        return std::nullopt;
    return arguments.at(at + 1);
}

QStringList LaunchOptions::settingsSections() const
{
    if (!settings)
        return {};
    return settings->split(QLatin1Char('+'), Qt::SkipEmptyParts);
}

LaunchOptions LaunchOptions::parse(const QStringList &args, bool releaseBuild)
{
    LaunchOptions o;
    o.arguments = args;
    if (releaseBuild) {
        const qsizetype end = read(args).optionsEnd;
        QStringList kept;
        for (qsizetype i = 0; i < args.size(); ++i)
            if (i >= end || !selfCheckWords().contains(args.at(i)))
                kept.append(args.at(i));
        o.arguments = kept;
    }

    // Self-check options in their order; the first that applies wins.
    if (const auto v = o.valueAfter(QStringLiteral("--autopilot"))) {
        o.selfCheck = SelfCheck::autopilot;
        o.selfCheckValue = *v;
    } else if (o.has(QStringLiteral("--bench-pages"))) {
        o.selfCheck = SelfCheck::benchPages;
        bool ok = false;
        const int n = o.valueAfter(QStringLiteral("--bench-pages")).value_or(QString()).toInt(&ok, 10);
        o.benchPages = ok ? n : 12;
    } else if (const auto v = o.valueAfter(QStringLiteral("--report-check"))) {
        o.selfCheck = SelfCheck::reportCheck;
        o.selfCheckValue = *v;
    } else if (o.has(QStringLiteral("--report-send-test"))) {
        o.selfCheck = SelfCheck::reportSendTest;
    } else if (const auto v = o.valueAfter(QStringLiteral("--talk-check"))) {
        o.selfCheck = SelfCheck::talkCheck;
        o.selfCheckValue = *v;
    } else if (o.has(QStringLiteral("--stats-send-test"))) {
        o.selfCheck = SelfCheck::statsSendTest;
        o.selfCheckValue = o.valueAfter(QStringLiteral("--stats-send-test")).value_or(QString());
    }

    o.demo = o.has(QStringLiteral("--demo"));
    o.reopen = o.has(QStringLiteral("--reopen"));
    o.unseen = o.has(QStringLiteral("--unseen"));
    o.crashTest = o.has(QStringLiteral("--crash-test"));
    o.quit = o.has(QStringLiteral("--quit"));
    o.welcome = o.valueAfter(QStringLiteral("--welcome"));
    o.settings = o.valueAfter(QStringLiteral("--settings"));
    return o;
}
