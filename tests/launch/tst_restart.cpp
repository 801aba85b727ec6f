#include "launch/AppDelegate.h"

#include "app/ActivityLog.h"
#include "app/ChromeViews.h"
#include "app/Toast.h"
#include "capture/CaptureSession.h"
#include "app/PreferenceReaders.h"
#include "platform/AskedWork.h"
#include "platform/Preferences.h"
#include "platform/WorkerPriority.h"
#include "platform/fake/FakeScreenSource.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

#include "FakeSessionCanvas.h"
#include "ProcessState.h"
#include "TestEnv.h"
#include "ToastText.h"

namespace {
QByteArray appLog()
{
    QFile f(ActivityLog::logPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestRestart : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeScreenSource> fake;
    decltype(AppDelegate::launchProcess) realLauncher = AppDelegate::launchProcess;
    QList<QStringList> launches;

    std::unique_ptr<AppDelegate> delegate(const QStringList &arguments)
    {
        fake = std::make_shared<FakeScreenSource>();
        fake->screenList = {{11, "A", QRect(0, 0, 800, 600), 1.0, QRect()}};
        return std::make_unique<AppDelegate>(arguments, fake);
    }

    // Each start of a new copy counted in STARTED, none made.
    static void countLaunches(int &started)
    {
        AppDelegate::launchProcess = [&started](const QString &, const QStringList &, QString *) {
            ++started;
            return true;
        };
    }

private slots:
    void cleanup()
    {
        AppDelegate::launchProcess = realLauncher;
        launches.clear();
        CaptureSession::setCurrentSession(nullptr);
        CaptureSession::canvasOf = nullptr;
        CaptureSession::openPictures = nullptr;
        Prefs::store().setValue(QStringLiteral("history.paused"), false);
    }

    void scriptText()
    {
        QCOMPARE(AppDelegate::restartScript(4242),
                 QStringLiteral("i=0; while kill -0 4242 2>/dev/null && [ $i -lt 100 ]; do s=; "
                                "{ read -r s </proc/4242/stat; } 2>/dev/null; case $s in *\") Z \"*) break;; esac; "
                                "/bin/sleep 0.1; i=$((i+1)); done; exec \"$0\" \"$@\""));
    }

    // A process that has ended but that its parent has not reaped (a launcher that does not wait
    // for its children) still answers kill -0: the script starts the program without waiting for
    // the reaping, which may never come (it gives up on its own only after 10 s).
    void scriptDoesNotWaitForTheReaping()
    {
        const pid_t ended = ::fork();
        if (ended == 0)
            ::_exit(0);
        QVERIFY(ended > 0);
        QTRY_COMPARE(processState(ended), 'Z');
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("ran"));
        QProcess script;
        script.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), AppDelegate::restartScript(ended),
                                                 QStringLiteral("/usr/bin/touch"), marker});
        QVERIFY(script.waitForStarted());
        const bool finished = script.waitForFinished(5000);
        QCOMPARE(processState(ended), 'Z');
        ::waitpid(ended, nullptr, 0);
        QVERIFY(finished);
        QVERIFY(QFile::exists(marker));
    }

    // The script waits for the old process to end, then starts the program with the arguments.
    void scriptWaitsForTheOldProcess()
    {
        QProcess old;
        old.start(QStringLiteral("/bin/sleep"), {QStringLiteral("0.4")});
        QVERIFY(old.waitForStarted());
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("ran"));
        QProcess script;
        QElapsedTimer clock;
        clock.start();
        script.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), AppDelegate::restartScript(old.processId()),
                                                 QStringLiteral("/usr/bin/touch"), marker});
        QVERIFY(script.waitForStarted());
        // The old process is reaped by QProcess once it exits; until then the script keeps waiting.
        QVERIFY(old.waitForFinished(5000));
        QVERIFY(script.waitForFinished(5000));
        QCOMPARE(script.exitCode(), 0);
        QVERIFY(QFile::exists(marker));
        QVERIFY(clock.elapsed() >= 300);
    }

    void argumentsAndLauncher()
    {
        auto d = delegate({QStringLiteral("quillet"), QStringLiteral("--demo")});
        AppDelegate::launchProcess = [this](const QString &program, const QStringList &args, QString *) {
            launches.append(QStringList{program} + args);
            return true;
        };
        d->restart();
        QCOMPARE(launches.size(), 1);
        const QStringList call = launches.first();
        QCOMPARE(call.value(0), QStringLiteral("/bin/sh"));
        QCOMPARE(call.value(1), QStringLiteral("-c"));
        QCOMPARE(call.value(2), AppDelegate::restartScript(QCoreApplication::applicationPid()));
        QCOMPARE(call.value(3), QCoreApplication::applicationFilePath());
        // No canvas is open: nothing to reopen.
        QCOMPARE(call.mid(4), QStringList{QStringLiteral("--demo")});
    }

    // The canvas is on disk before the helper starts (the helper stops waiting for this process
    // after 10 s, which a large canvas's saves can take), and the quit that follows does not save
    // it again. When the helper does not start, the application keeps running with its canvas.
    void canvasSavedBeforeTheHelperStarts_data()
    {
        QTest::addColumn<bool>("helperStarts");
        QTest::newRow("helper starts") << true;
        QTest::newRow("helper does not start") << false;
    }
    void canvasSavedBeforeTheHelperStarts()
    {
        QFETCH(bool, helperStarts);
        auto d = delegate({QStringLiteral("quillet")});
        FakeSessionCanvas canvas;
        CaptureSession::canvasOf = [&canvas](OverlayView *) { return &canvas; };
        CaptureSession::openPictures = [](CaptureSession &, OverlayView *, const Markup &, const ShotImages &,
                                          const std::optional<QString> &) {};
        QList<bool> saves; // sync or not, in order
        const auto realWritePages = CaptureSession::writePages;
        CaptureSession::writePages = [&saves](CaptureSession &, SessionCanvas &, bool sync) { saves << sync; };
        QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::darkCyan);
        d->openPictures({{image, 1, std::nullopt}}, 0);
        QVERIFY(CaptureSession::currentSession());
        QList<bool> savedAtLaunch;
        AppDelegate::launchProcess = [&](const QString &, const QStringList &, QString *error) {
            savedAtLaunch = saves;
            if (!helperStarts && error)
                *error = QStringLiteral("no shell");
            return helperStarts;
        };
        d->restart();
        QCOMPARE(savedAtLaunch, QList<bool>{true});
        // The quit (after the restart, or later by the user when it did not start).
        d->cleanUpForQuit();
        CaptureSession::writePages = realWritePages;
        const QList<bool> expected = helperStarts ? QList<bool>{true} : QList<bool>{true, true};
        QCOMPARE(saves, expected);
    }

    // The new process reopens the canvas only when one is open and the history keeps captures.
    void reopenOnlyAnOpenCanvasWithHistoryOn_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("canvasOpen");
        QTest::addColumn<bool>("historyPaused");
        QTest::addColumn<QStringList>("expected");
        const QStringList plain{QStringLiteral("quillet")};
        const QStringList demo{QStringLiteral("quillet"), QStringLiteral("--demo")};
        QTest::newRow("canvas, history on") << plain << true << false << QStringList{QStringLiteral("--reopen")};
        QTest::newRow("canvas, history paused") << plain << true << true << QStringList{};
        QTest::newRow("no canvas") << plain << false << false << QStringList{};
        QTest::newRow("demo with a canvas")
            << demo << true << false << QStringList{QStringLiteral("--demo"), QStringLiteral("--reopen")};
    }
    void reopenOnlyAnOpenCanvasWithHistoryOn()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, canvasOpen);
        QFETCH(bool, historyPaused);
        QFETCH(QStringList, expected);
        auto d = delegate(arguments);
        FakeSessionCanvas canvas;
        CaptureSession::canvasOf = [&canvas](OverlayView *) { return &canvas; };
        CaptureSession::openPictures = [](CaptureSession &, OverlayView *, const Markup &, const ShotImages &,
                                          const std::optional<QString> &) {};
        Prefs::store().setValue(QStringLiteral("history.paused"), historyPaused);
        if (canvasOpen) {
            QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::darkCyan);
            d->openPictures({{image, 1, std::nullopt}}, 0);
            QVERIFY(CaptureSession::currentSession());
        }
        AppDelegate::launchProcess = [this](const QString &program, const QStringList &args, QString *) {
            launches.append(QStringList{program} + args);
            return true;
        };
        d->restart();
        QCOMPARE(launches.size(), 1);
        QCOMPARE(launches.first().mid(4), expected);
        CaptureSession::setCurrentSession(nullptr);
    }

    // A picture the user asked for still being made (a copy, a save, a dragged file): the restart
    // waits for it, answering meanwhile (the same command again adds nothing), then goes on.
    void restartWaitsForAskedWork()
    {
        auto d = delegate({QStringLiteral("quillet")});
        int started = 0;
        countLaunches(started);
        AskedWork::Token drawing = AskedWork::begin();
        d->restart();
        d->restart();
        QTest::qWait(50);
        QCOMPARE(started, 0);
        QVERIFY(appLog().contains("restart: waiting for 1 picture(s) the user asked for"));
        drawing.reset();
        QTRY_COMPARE(started, 1);
        QTest::qWait(50);
        QCOMPARE(started, 1);
    }

    // A drawing that does not end: the restart waits as long as it lasts, the alert saying what
    // restarting now loses; the user goes on without it (the process then waits for none of it),
    // or calls the restart off (nothing starts, and the drawing still counts).
    void restartWaitsUntilTheUserChooses_data()
    {
        QTest::addColumn<bool>("now");
        QTest::newRow("Restart Now") << true;
        QTest::newRow("Don't Restart") << false;
    }
    void restartWaitsUntilTheUserChooses()
    {
        QFETCH(bool, now);
        auto d = delegate({QStringLiteral("quillet")});
        int started = 0;
        countLaunches(started);
        AskedWork::Token drawing = AskedWork::begin(QStringLiteral("the picture being saved to Shots"));
        d->restart();
        QVERIFY(d->quitWait());
        QVERIFY(d->quitWait()->alert());
        QVERIFY(d->quitWait()->alert()->informativeText().contains(QStringLiteral("the picture being saved to Shots")));
        QTest::qWait(50);
        QCOMPARE(started, 0);
        d->quitWait()->choose(now ? QuitWait::Answer::now : QuitWait::Answer::cancelled);
        QTRY_VERIFY(!d->quitWait());
        QCOMPARE(started, now ? 1 : 0);
        QCOMPARE(AskedWork::pending(), 1);
        WorkerPriority::letGoOfWaitedWork(false);
        drawing.reset();
        QTest::qWait(50);
        QCOMPARE(started, now ? 1 : 0);
    }

    void launcherFailureKeepsRunning()
    {
        auto d = delegate({QStringLiteral("quillet")});
        AppDelegate::launchProcess = [](const QString &, const QStringList &, QString *error) {
            *error = QStringLiteral("No such file or directory");
            return false;
        };
        bool quitAsked = false;
        connect(qApp, &QCoreApplication::aboutToQuit, this, [&] { quitAsked = true; });
        d->restart();
        QCoreApplication::processEvents();
        QVERIFY(!quitAsked);
        QCOMPARE(toastText(), QStringLiteral("Quillet™ could not restart itself. Quit it and open it again."));
        QVERIFY(appLog().contains("restart: the helper did not start, No such file or directory"));
    }
};

QUILLET_TEST_MAIN(TestRestart)
#include "tst_restart.moc"
