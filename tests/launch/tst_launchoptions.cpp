/*
 * Checks how LaunchOptions reads a command line. parse turns the arguments and a release flag into
 * fields: the chosen self-check and its value, the bench page count, the stage flags and the kept
 * arguments. files and withAbsolutePaths find and rewrite the picture arguments, and
 * withoutToolkitOptions strips Qt's own options. answerAlone decides whether a start is answered
 * at once with a status and output instead of opening a window, and describe renders the arguments
 * for the log. Each _data slot fills named columns that its partner slot fetches in the same
 * order, and every argument list begins with the program name "q", which the error texts echo
 * back.
 */
#include "launch/LaunchOptions.h"

#include "TestEnv.h"

#include <QDir>

using SelfCheck = LaunchOptions::SelfCheck;
// Registering SelfCheck as a metatype is what lets QTest hold it in a column and fetch it;
// addColumn<SelfCheck> and QFETCH need it.
Q_DECLARE_METATYPE(SelfCheck)

class TestLaunchOptions : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives a command line, whether it is parsed as a release build, and the expected
    // selfCheck, selfCheckValue and benchPages; 12 is the page count whenever no plain number
    // follows "--bench-pages".
    void selfChecks_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("release");
        QTest::addColumn<SelfCheck>("check");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("pages");
        QTest::newRow("nothing") << QStringList{"q"} << false << SelfCheck::none << "" << 12;
        QTest::newRow("autopilot") << QStringList{"q", "--autopilot", "/tmp/a"} << false
                                   << SelfCheck::autopilot << "/tmp/a" << 12;
        // Qt's "-platform offscreen" pair is passed over, so "--autopilot" still finds "/tmp/a" as
        // its value.
        QTest::newRow("autopilot after Qt's platform option")
            << QStringList{"q", "-platform", "offscreen", "--autopilot", "/tmp/a"} << false << SelfCheck::autopilot
            << "/tmp/a" << 12;
        // An "--autopilot" with nothing after it is ignored, so the earlier "--bench-pages" stays
        // the self-check.
        QTest::newRow("autopilot last, bench before")
            << QStringList{"q", "--bench-pages", "--autopilot"} << false << SelfCheck::benchPages << "" << 12;
        QTest::newRow("bench alone") << QStringList{"q", "--bench-pages"} << false << SelfCheck::benchPages << "" << 12;
        // "many" is no number, so the page count keeps its 12; row "bench 5" shows that a number
        // replaces it.
        QTest::newRow("bench word") << QStringList{"q", "--bench-pages", "many"} << false
                                    << SelfCheck::benchPages << "" << 12;
        QTest::newRow("bench 5") << QStringList{"q", "--bench-pages", "5"} << false << SelfCheck::benchPages << "" << 5;
        QTest::newRow("talk check") << QStringList{"q", "--talk-check", "a.wav"} << false << SelfCheck::talkCheck
                                    << "a.wav" << 12;
        // A talk check without its file is no self-check at all, unlike a bench without its count.
        QTest::newRow("talk check last") << QStringList{"q", "--talk-check"} << false << SelfCheck::none << "" << 12;
        // The later self-check wins and takes none of the earlier one's value: "a.wav" belongs to
        // the talk check, so the value is empty.
        QTest::newRow("send test before talk check")
            << QStringList{"q", "--talk-check", "a.wav", "--report-send-test"} << false
            << SelfCheck::reportSendTest << "" << 12;
        QTest::newRow("stats without url") << QStringList{"q", "--stats-send-test"} << false
                                           << SelfCheck::statsSendTest << "" << 12;
        // In release the self-check word is dropped before parsing, so "/tmp/a" becomes a plain
        // argument and selfCheckValue stays empty.
        QTest::newRow("release drops the word, keeps the value")
            << QStringList{"q", "--autopilot", "/tmp/a", "--demo"} << true << SelfCheck::none << "" << 12;
    }
    // Each field is compared on its own, so a failure names the field that differs.
    void selfChecks()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, release);
        QFETCH(SelfCheck, check);
        QFETCH(QString, value);
        QFETCH(int, pages);
        const LaunchOptions o = LaunchOptions::parse(args, release);
        QCOMPARE(o.selfCheck, check);
        QCOMPARE(o.selfCheckValue, value);
        QCOMPARE(o.benchPages, pages);
    }

    void releaseFilterKeepsOtherOptions()
    {
        // In release, "--autopilot" and "--crash-test" leave the arguments; "/tmp/a" and every
        // other option stay with their values, and crashTest stays false.
        const LaunchOptions o = LaunchOptions::parse(
            {"q", "--autopilot", "/tmp/a", "--demo", "--reopen", "--welcome", "done", "--settings",
             "shortcuts+about", "--unseen", "--crash-test"},
            true);
        QCOMPARE(o.arguments, (QStringList{"q", "/tmp/a", "--demo", "--reopen", "--welcome", "done",
                                           "--settings", "shortcuts+about", "--unseen"}));
        QVERIFY(o.demo && o.reopen && o.unseen);
        QVERIFY(!o.crashTest);
        QCOMPARE(o.welcome, std::optional<QString>("done"));
        // settingsSections splits the "--settings" value on '+': "shortcuts+about" gives two
        // sections.
        QCOMPARE(o.settingsSections(), (QStringList{"shortcuts", "about"}));
    }

    void settingsWithoutValue()
    {
        const LaunchOptions o = LaunchOptions::parse({"q", "--settings"}, false);
        QVERIFY(!o.settings);
        QVERIFY(o.settingsSections().isEmpty());
        // Empty pieces are dropped, so "+a++b+" gives only a and b.
        QCOMPARE(LaunchOptions::parse({"q", "--settings", "+a++b+"}, false).settingsSections(),
                 (QStringList{"a", "b"}));
    }

    // After "--" every argument names a picture, even one that looks like an option; option
    // values are no pictures.
    void picturesAfterDoubleDash()
    {
        const QStringList args{"q", "--columns", "3", "a.png", "--welcome", "done", "--", "-b.png", "--demo", "--"};
        // The values "3" and "done" are skipped as option values while "a.png" counts; after the
        // first "--" every word is a picture, a second "--" included.
        QCOMPARE(LaunchOptions::files(args), (QStringList{"a.png", "-b.png", "--demo", "--"}));
        const LaunchOptions o = LaunchOptions::parse(args, true);
        // "--demo" lies after "--", so it is a picture and sets no flag, while "--welcome" before
        // it still takes "done".
        QVERIFY(!o.demo);
        QCOMPARE(o.welcome, std::optional<QString>("done"));
        // Only picture arguments gain the folder prefix; options, their values and the "--" itself
        // stay as given.
        QCOMPARE(LaunchOptions::withAbsolutePaths(args, "/home/u"),
                 (QStringList{"q", "--columns", "3", "/home/u/a.png", "--welcome", "done", "--", "/home/u/-b.png",
                              "/home/u/--demo", "/home/u/--"}));
        // A release build drops self-check words before "--" only.
        QCOMPARE(LaunchOptions::parse({"q", "--crash-test", "--", "--crash-test"}, true).arguments,
                 (QStringList{"q", "--", "--crash-test"}));
    }

    // In a release build the dropped self-check words are no unknown options, and the help
    // leaves them out.
    void releaseBuildAnswers()
    {
        // An absent answer means the start goes on normally; in release "--autopilot" is dropped,
        // not refused as unknown.
        QVERIFY(!LaunchOptions::answerAlone({"q", "--autopilot", "/tmp/a"}, true, "v"));
        QVERIFY(!LaunchOptions::helpText(true).contains("--autopilot"));
        QVERIFY(LaunchOptions::helpText(false).contains("--autopilot"));
        // "--help" as the value of "--welcome" is no request for the help: it is the stage's word.
        QVERIFY(!LaunchOptions::answerAlone({"q", "--welcome", "--help"}, false, "v"));
        // "-h" is answered alone in release too, with status 0 and the release help on out.
        const auto h = LaunchOptions::answerAlone({"q", "-h"}, true, "v");
        QVERIFY(h && h->status == 0 && h->out == LaunchOptions::helpText(true));
    }

    // "--check-args" first only checks the rest: a refusal is answered as it would be, anything
    // else with 0 and nothing printed, the help and the version included.
    void checkArguments_data()
    {
        // rest follows "q --check-args"; status and err are expected, and out must stay empty in
        // every row.
        QTest::addColumn<QStringList>("rest");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("err");
        QTest::newRow("a start") << QStringList{"--reopen", "a.png"} << 0 << "";
        QTest::newRow("nothing") << QStringList{} << 0 << "";
        QTest::newRow("the help") << QStringList{"--help"} << 0 << "";
        QTest::newRow("the version") << QStringList{"--version"} << 0 << "";
        QTest::newRow("an unknown option") << QStringList{"--bogus"} << 2
                                           << "q: unknown option --bogus (see q --help)\n";
        // An unknown section name is accepted here; only a value with no section at all is
        // refused.
        QTest::newRow("a section staging reads as Shortcuts") << QStringList{"--settings", "nope"} << 0 << "";
        QTest::newRow("no section") << QStringList{"--settings", "+"} << 2
                                    << "q: --settings \"+\" names no section (see q --help)\n";
        // "--check-args" counts only as the first argument; anywhere else it is an unknown option.
        QTest::newRow("not first: unknown") << QStringList{"--demo", "--check-args"} << 2
                                            << "q: unknown option --check-args (see q --help)\n";
        // Slips that would start Quillet™ as if nothing had been given.
        QTest::newRow("an empty argument") << QStringList{"--reopen", ""} << 2
                                           << "q: an empty argument names nothing (see q --help)\n";
        QTest::newRow("-- and no picture") << QStringList{"--reopen", "--"} << 2
                                           << "q: -- is followed by no picture (see q --help)\n";
        QTest::newRow("-- and a picture") << QStringList{"--", "a.png"} << 0 << "";
        QTest::newRow("an empty picture after --") << QStringList{"--", "a.png", ""} << 2
                                                   << "q: an empty argument names nothing (see q --help)\n";
        // An empty value of "--welcome" is accepted, while an empty picture or an empty bare
        // argument is refused.
        QTest::newRow("an empty value: staging reads it") << QStringList{"--welcome", ""} << 0 << "";
        QTest::newRow("a stage without its value") << QStringList{"--welcome"} << 2
                                                   << "q: --welcome needs a value (see q --help)\n";
        QTest::newRow("a self-check without its folder") << QStringList{"--autopilot"} << 2
                                                         << "q: --autopilot needs a value (see q --help)\n";
        // A bench without its count is accepted, matching the default of 12 in selfChecks.
        QTest::newRow("a bench without its count") << QStringList{"--bench-pages"} << 0 << "";
    }
    void checkArguments()
    {
        QFETCH(QStringList, rest);
        QFETCH(int, status);
        QFETCH(QString, err);
        // Every row must get an answer, even an accepted start, because checking always answers
        // instead of starting.
        const auto answer = LaunchOptions::answerAlone(QStringList{"q", "--check-args"} + rest, false, "v");
        QVERIFY(answer);
        QCOMPARE(answer->status, status);
        QCOMPARE(answer->out, QString());
        QCOMPARE(answer->err, err);
    }

    // Qt's own options go to the toolkit: no unknown options, no pictures, not handed over.
    void toolkitOptions_data()
    {
        // files lists the expected pictures; handed is what withoutToolkitOptions leaves for the
        // application.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("handed");
        QTest::newRow("the platform before a self-check")
            << QStringList{"q", "-platform", "offscreen", "--autopilot", "/tmp/out"} << QStringList{}
            << QStringList{"q", "--autopilot", "/tmp/out"};
        // Qt's options are known with one dash or two, and those taking a value ("-platform",
        // "-display", "-qwindowtitle") take the next argument with them.
        QTest::newRow("two dashes, a display and a title")
            << QStringList{"q", "--platform", "xcb", "-display", ":3", "-qwindowtitle", "T", "a.png"}
            << QStringList{"a.png"} << QStringList{"q", "a.png"};
        // "-reverse" and "--nograb" stand alone and "-style=fusion" carries its value, so "a.png"
        // is the one picture.
        QTest::newRow("options alone and joined to their value")
            << QStringList{"q", "-reverse", "-style=fusion", "--nograb", "a.png"} << QStringList{"a.png"}
            << QStringList{"q", "a.png"};
        // "-style fusion" goes as a pair, but after "--" the word "-reverse" is a picture and is
        // handed over with the "--".
        QTest::newRow("after -- a picture named like one")
            << QStringList{"q", "-style", "fusion", "--", "-reverse"} << QStringList{"-reverse"}
            << QStringList{"q", "--", "-reverse"};
    }
    void toolkitOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, files);
        QFETCH(QStringList, handed);
        // None of these lines is answered alone: toolkit options are no unknown options.
        QVERIFY(!LaunchOptions::answerAlone(args, false, "v"));
        QCOMPARE(LaunchOptions::files(args), files);
        QCOMPARE(LaunchOptions::withoutToolkitOptions(args), handed);
    }

    // Staging reads every value of "--welcome" and every one of "--settings" that has a section:
    // a word it does not know stages everything allowed, a stage out of 0…9 leaves the icon's
    // stage, a name that is no section shows Shortcuts and a word it does not know is left out.
    // Only a "--settings" value without any section, which would open no window, is refused.
    void stagingValues_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("err"); // empty: accepted
        QTest::newRow("a welcome stage") << QStringList{"q", "--welcome", "access:7"} << "";
        QTest::newRow("recording") << QStringList{"q", "--welcome", "recording"} << "";
        QTest::newRow("an icon stage out of range") << QStringList{"q", "--welcome", "fresh:12"} << "";
        QTest::newRow("only a number") << QStringList{"q", "--welcome", ":5"} << "";
        QTest::newRow("another word") << QStringList{"q", "--welcome", "foo"} << "";
        QTest::newRow("no word") << QStringList{"q", "--welcome", ""} << "";
        QTest::newRow("sections and words")
            << QStringList{"q", "--settings", "shortcuts+general:melt,problems+contact:sent"} << "";
        QTest::newRow("a name that is no section") << QStringList{"q", "--settings", "Canvas:missing"} << "";
        QTest::newRow("a word staging leaves out") << QStringList{"q", "--settings", "canvas:bogusword"} << "";
        QTest::newRow("install") << QStringList{"q", "--settings", "general:install"} << "";
        QTest::newRow("empty pieces dropped") << QStringList{"q", "--settings", "about++legal+"} << "";
        QTest::newRow("no name before the words") << QStringList{"q", "--settings", ":melt"} << "";
        QTest::newRow("no value") << QStringList{"q", "--settings"} << "q: --settings needs a value (see q --help)\n";
        // "", "+" and "++" all hold no section once empty pieces are dropped, so each is refused
        // with its value quoted.
        for (const QString v : {"", "+", "++"})
            QTest::newRow(qPrintable("--settings \"" + v + '"'))
                << QStringList{"q", "--settings", v}
                << "q: --settings \"" + v + "\" names no section (see q --help)\n";
    }
    void stagingValues()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, err);
        const auto answer = LaunchOptions::answerAlone(args, false, "v");
        // For an accepted line any answer is a failure, and its err text is printed; the check on
        // answer guards the dereference.
        if (err.isEmpty()) {
            QVERIFY2(!answer, answer ? qPrintable(answer->err) : "");
            return;
        }
        QVERIFY(answer);
        // A refusal ends with status 2 and writes only to err.
        QCOMPARE(answer->status, 2);
        QCOMPARE(answer->out, QString());
        QCOMPARE(answer->err, err);
    }

    // What the log says of a start's arguments: options as given, pictures by kind and place.
    void describedForTheLog()
    {
        const QString home = QDir::homePath();
        // Options and their values appear as given, but each picture becomes "a picture in" its
        // top folder: under home only "~" shows, and "/tmp/x" shows as "/tmp". The home path comes
        // from QDir::homePath so the expectation follows the test's environment.
        QCOMPARE(LaunchOptions::describe({"q", "--settings", "about", home + "/Secret/a.png", "--", "/tmp/x/-b.jpg"}),
                 QStringLiteral("--settings about a picture in ~ -- a picture in /tmp"));
    }
};

QUILLET_TEST_MAIN_CORE(TestLaunchOptions)
#include "tst_launchoptions.moc"
