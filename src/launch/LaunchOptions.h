#pragma once
#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks of the launch: the release filter and the self-check option that
// runs instead of the normal start-up, if any.
struct LaunchOptions {
    enum class SelfCheck { none, autopilot, benchPages, reportCheck, reportSendTest, talkCheck, statsSendTest };

    QStringList arguments; // after the release filter, the program path first
    SelfCheck selfCheck = SelfCheck::none;
    QString selfCheckValue;   // folder, file or URL text of the self-check option
    int benchPages = 12;      // page count of "--bench-pages"
    bool demo = false;
    bool reopen = false;
    bool unseen = false;
    bool crashTest = false;
    bool quit = false; // "--quit": ask the running copy to quit, start nothing
    std::optional<QString> welcome;  // "--welcome" with its staging value
    std::optional<QString> settings; // "--settings" with its sections

    // The seven self-check options that a build with an update feed drops.
    static const QStringList &selfCheckWords();

    // Reads the arguments; releaseBuild removes the self-check option words (their values stay).
    static LaunchOptions parse(const QStringList &arguments, bool releaseBuild);

    // The settings sections of "--settings": the value split at "+", empty pieces dropped.
    QStringList settingsSections() const;

    // What the process answers by itself, before any hand-over to a running copy and before any
    // toolkit set-up: the help, the version line, or an option it does not know, a value of
    // "--settings" without any section ("", "+"), which would stage no window, or a slip (an
    // empty argument, "--" with no picture after it, an option without its value) (status 2).
    // Qt's own options ("-platform NAME" and the others) are no unknown options. None when the
    // start goes on. With "--check-args" as the first argument the others are only checked: a
    // refusal as above, else status 0 and nothing to print.
    struct Answer {
        int status = 0;
        QString out; // for standard output
        QString err; // for standard error
    };
    static std::optional<Answer> answerAlone(const QStringList &arguments, bool releaseBuild,
                                             const QString &versionLine);
    static QString helpText(bool releaseBuild);
    // A start (or, after "--check-args", a check) that names a picture that is not there to open,
    // a path or file:// URL of no file or of a folder, is refused: status 2 and the line that says
    // which. Asked before answerAlone, which answers the help, the version and every other refusal
    // first; nothing when the arguments leave it to that, or every picture named is there.
    // Relative paths are read against the working folder.
    static std::optional<Answer> missingPicture(const QStringList &arguments, bool releaseBuild);

    // The pictures named on the command line: every argument after the program path that is no
    // option ("-" first) and no option's value (Qt's own included), and every argument after "--", as a path or a
    // file:// URL.
    static QStringList files(const QStringList &arguments);
    // The arguments after the program path as the activity log writes them: each picture by its
    // kind and place ("a picture in ~"), never by its name.
    static QString describe(const QStringList &arguments);
    // The arguments without Qt's own options and their values: what a later start hands to the
    // running copy, whose toolkit is set up already.
    static QStringList withoutToolkitOptions(const QStringList &arguments);
    // The arguments with every relative picture path made absolute against folder, as a later
    // start hands them to the running instance (which has a working folder of its own).
    static QStringList withAbsolutePaths(const QStringList &arguments, const QString &folder);

    // Options are read up to the first "--"; what follows it names pictures only.
    bool has(const QString &word) const;
    // The argument right after the first one equal to word.
    std::optional<QString> valueAfter(const QString &word) const;

private:
    qsizetype optionsEnd() const;
};
