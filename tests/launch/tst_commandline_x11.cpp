// The real application's command line, run as a user runs it: the answers it gives by itself
// (help, version, an unknown option or staging value) and what a later start does with them while
// a copy runs. Qt's own options go to the toolkit, as in any Qt program.
#include "AppUnderTest.h"
#include "RealApp.h"
#include "ShellStart.h"
#include "TestEnv.h"

#include "app/Updates.h"
#include "platform/InstanceMark.h"

#include <QDirIterator>
#include <QImage>
#include <QProcess>

namespace {
QByteArray appLog() { return AppUnderTest::readFile(AppUnderTest::logDir() + "/app.log"); }

// Every socket below the test's home.
QStringList sockets()
{
    QStringList found;
    QDirIterator it(TestEnv::home(), QDir::System | QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (p.endsWith(".sock"))
            found << p;
    }
    return found;
}

using ShellStart::Run;
using ShellStart::run;

const QByteArray versionOut = Updates::versionLine().toUtf8() + '\n';
} // namespace

class TestCommandLineX11 : public QObject
{
    Q_OBJECT

    std::unique_ptr<QProcess> app;

    bool startApp()
    {
        app = std::make_unique<QProcess>();
        app->setProcessChannelMode(QProcess::ForwardedChannels);
        app->start(AppUnderTest::appPath(), {});
        return app->waitForStarted()
               && QTest::qWaitFor([] { return appLog().contains("launch: started"); }, 15000);
    }

    // Checks one start against its table row.
    static void compareRun(const Run &r, int status, const QByteArray &out, const QByteArray &err)
    {
        QCOMPARE(r.status, status);
        if (out.endsWith('\n'))
            QCOMPARE(r.out, out);
        else
            QVERIFY2(r.out.startsWith(out), r.out.constData());
        QCOMPARE(r.err, err);
    }

private slots:
    void init()
    {
        TestEnv::prepare();
        QVERIFY(RealApp::markWelcomed());
    }

    void cleanup()
    {
        if (app && app->state() != QProcess::NotRunning) {
            app->terminate();
            if (!app->waitForFinished(10000)) {
                app->kill();
                app->waitForFinished();
            }
        }
        app.reset();
    }

    void answeredAlone_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out"); // a whole output when it ends in a line break, else its start
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray("Usage: quillet [OPTION]... [--] [PICTURE]...")
                              << QByteArray();
        QTest::newRow("-h") << QStringList{"-h"} << 0 << QByteArray("Usage: quillet [OPTION]... [--] [PICTURE]...")
                            << QByteArray();
        QTest::newRow("version") << QStringList{"--version"} << 0 << versionOut << QByteArray();
        QTest::newRow("help wins over version") << QStringList{"--version", "--help"} << 0 << QByteArray("Usage:")
                                                << QByteArray();
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << QByteArray()
                                        << QByteArray("quillet: unknown option --bogus (see quillet --help)\n");
        QTest::newRow("unknown beside help") << QStringList{"--help", "-x"} << 2 << QByteArray()
                                             << QByteArray("quillet: unknown option -x (see quillet --help)\n");
        QTest::newRow("a picture named like an option, without --")
            << QStringList{"-shot.png"} << 2 << QByteArray()
            << QByteArray("quillet: unknown option -shot.png (see quillet --help)\n");
        QTest::newRow("help after -- is a picture's name, the unknown option before it counts")
            << QStringList{"--bogus", "--", "--help"} << 2 << QByteArray()
            << QByteArray("quillet: unknown option --bogus (see quillet --help)\n");
        QTest::newRow("Qt's options are no unknown options")
            << QStringList{"-platform", "offscreen", "-reverse", "--style=fusion", "--version"} << 0 << versionOut
            << QByteArray();
        QTest::newRow("settings without a section")
            << QStringList{"--settings", "+"} << 2 << QByteArray()
            << QByteArray("quillet: --settings \"+\" names no section (see quillet --help)\n");
        // Arguments that would start nothing of what was asked.
        QTest::newRow("an empty argument") << QStringList{""} << 2 << QByteArray()
                                           << QByteArray("quillet: an empty argument names nothing (see quillet --help)\n");
        QTest::newRow("-- and no picture") << QStringList{"--"} << 2 << QByteArray()
                                           << QByteArray("quillet: -- is followed by no picture (see quillet --help)\n");
        QTest::newRow("settings without a section") << QStringList{"--settings"} << 2 << QByteArray()
                                                    << QByteArray("quillet: --settings needs a value (see quillet --help)\n");
        QTest::newRow("a picture that is not there")
            << QStringList{"--reopen", "/nonexistent/shot.png"} << 2 << QByteArray()
            << QByteArray("quillet: cannot open /nonexistent/shot.png: there is no such file\n");
        QTest::newRow("a file URL that is not there")
            << QStringList{"file:///nonexistent/shot.png"} << 2 << QByteArray()
            << QByteArray("quillet: cannot open file:///nonexistent/shot.png: there is no such file\n");
        QTest::newRow("a folder") << QStringList{"--", "/"} << 2 << QByteArray()
                                  << QByteArray("quillet: cannot open /: it is a folder, not a picture\n");
        QTest::newRow("the help beside a picture that is not there")
            << QStringList{"--help", "/nonexistent/shot.png"} << 0 << QByteArray("Usage:") << QByteArray();
        // "--check-args" first: only the check, refusing what a start refuses.
        QTest::newRow("a check") << QStringList{"--check-args", "--settings", "general"} << 0 << QByteArray()
                                 << QByteArray();
        QTest::newRow("a check of a picture that is not there")
            << QStringList{"--check-args", "/nonexistent/shot.png"} << 2 << QByteArray()
            << QByteArray("quillet: cannot open /nonexistent/shot.png: there is no such file\n");
    }
    // Answered without a display: a start that set up the toolkit would fail on the missing
    // server, and one that claimed the single instance would leave its socket.
    void answeredAlone()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", ":65000");
        env.insert("QT_QPA_PLATFORM", "xcb");
        compareRun(run(args, env), status, out, err);
        QCOMPARE(sockets(), QStringList());
        QVERIFY(!appLog().contains("launch:"));
    }

    // Without a display a start says so in one line and fails, instead of the toolkit's abort.
    // So does "--quit", which cannot look for a copy there.
    void noDisplay_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("display"); // empty: DISPLAY not set
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("not set") << QStringList() << QString()
                                 << QByteArray("Quillet™ does not start: there is no X11 display (DISPLAY is not set).\n");
        QTest::newRow("no server") << QStringList() << ":65000"
                                   << QByteArray("Quillet™ does not start: the X11 display :65000 cannot be opened.\n");
        QTest::newRow("--quit, no server")
            << QStringList{"--quit"} << ":65000"
            << QByteArray("Quillet™ cannot be asked to quit: the X11 display :65000 cannot be opened.\n");
        QTest::newRow("--quit, not set")
            << QStringList{"--quit"} << QString()
            << QByteArray("Quillet™ cannot be asked to quit: there is no X11 display (DISPLAY is not set).\n");
    }
    void noDisplay()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, display);
        QFETCH(QByteArray, err);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        if (display.isEmpty())
            env.remove("DISPLAY");
        else
            env.insert("DISPLAY", display);
        compareRun(run(args, env), 1, QByteArray(), err);
        QCOMPARE(sockets(), QStringList());
    }

    void helpListsEveryOption()
    {
        const Run r = run({"--help"}, QProcessEnvironment::systemEnvironment());
        QCOMPARE(r.status, 0);
        for (const char *word : {"--demo", "--reopen", "--welcome", "--settings", "--unseen", "--version",
                                 "--autopilot OUT", "--bench-pages N", "--columns N", "--report-check",
                                 "--report-send-test", "--talk-check FILE", "--stats-send-test", "--crash-test"})
            QVERIFY2(r.out.contains(word), word);
    }

    // "-platform NAME" names the platform as QT_QPA_PLATFORM does: without a display, a self-check
    // runs on it, and so does the application, which a later start finds and "--quit" ends.
    void thePlatformOption()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        const Run check = run({"-platform", "offscreen", "--report-check", TestEnv::home() + "/reports"}, env);
        QCOMPARE(check.status, 0);
        QVERIFY2(check.out.endsWith("\nall checks passed\n"), check.out.constData());

        app = std::make_unique<QProcess>();
        app->setProcessEnvironment(env);
        app->setProcessChannelMode(QProcess::ForwardedChannels);
        app->start(AppUnderTest::appPath(), {"-platform", "offscreen"});
        QVERIFY(app->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(appLog().contains("launch: started"), 20000);
        compareRun(run({"-platform", "offscreen", "--demo"}, env), 1, QByteArray(),
                   "Quillet™ is running already, and --demo takes effect only when it starts: quit Quillet™ first.\n");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        compareRun(run({"--quit"}, env), 0, "Quillet™ is running on this display", QByteArray());
        QTRY_COMPARE_WITH_TIMEOUT(app->state(), QProcess::NotRunning, 15000);
        QCOMPARE(app->exitCode(), 0);
    }

    // "-display DISPLAY" names the display as DISPLAY does, for the copy a start finds there too.
    void theDisplayOption()
    {
        const QString display = qEnvironmentVariable("DISPLAY");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        app = std::make_unique<QProcess>();
        app->setProcessEnvironment(env);
        app->setProcessChannelMode(QProcess::ForwardedChannels);
        app->start(AppUnderTest::appPath(), {"-display", display});
        QVERIFY(app->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(appLog().contains("launch: started"), 20000);
        const std::optional<InstanceMark::Holder> holder = InstanceMark::holderOnDisplay();
        QVERIFY(holder);
        QCOMPARE(holder->pid, app->processId());
        compareRun(run({"--display", display, "--demo"}, env), 1, QByteArray(),
                   "Quillet™ is running already, and --demo takes effect only when it starts: quit Quillet™ first.\n");
        compareRun(run({"-display", display, "--quit"}, env), 0, "Quillet™ is running on this display", QByteArray());
        QTRY_COMPARE_WITH_TIMEOUT(app->state(), QProcess::NotRunning, 15000);
        QCOMPARE(app->exitCode(), 0);
    }

    // With a copy running, the answers are the same and nothing is handed to it; a picture whose
    // name starts with "-" is handed over after "--" and opened.
    void withACopyRunning()
    {
        QVERIFY(startApp());
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        compareRun(run({"--help"}, env), 0, "Usage: quillet", QByteArray());
        compareRun(run({"--version"}, env), 0, versionOut, QByteArray());
        compareRun(run({"--bogus"}, env), 2, QByteArray(),
                   "quillet: unknown option --bogus (see quillet --help)\n");
        // The running copy cannot become a demo: the start says so and fails.
        compareRun(run({"--demo"}, env), 1, QByteArray(),
                   "Quillet™ is running already, and --demo takes effect only when it starts: quit Quillet™ first.\n");
        QVERIFY(!appLog().contains("handed over"));

        const QString folder = TestEnv::home() + "/pictures";
        QVERIFY(QDir().mkpath(folder));
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(folder + "/-shot.png"));
        compareRun(run({"--", "-shot.png"}, env, folder), 0, QByteArray(), QByteArray());
        // The log names the picture by its kind and place only.
        QTRY_VERIFY2(appLog().contains("handed over -- a picture in ~\n"), appLog().right(400));
        QVERIFY(!appLog().contains("-shot.png"));
        QTRY_VERIFY2(appLog().contains("import: 1 file(s) opened, 1 picture(s), 0 unreadable"), appLog().right(400));
        QCOMPARE(app->state(), QProcess::Running);
        QCOMPARE(sockets().size(), 1);
    }
};

QUILLET_TEST_MAIN(TestCommandLineX11)
#include "tst_commandline_x11.moc"
