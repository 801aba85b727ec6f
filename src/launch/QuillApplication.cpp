#include "QuillApplication.h"

#include "launch/AppDelegate.h"
#include "launch/LaunchOptions.h"
#include "launch/RunningCopy.h"
#include "launch/SingleInstance.h"
#include "launch/ToolkitPlatform.h"
#include "launch/XConnectionLoss.h"

#include "app/ActivityLog.h"
#include "app/PreferenceReaders.h"
#include "platform/AppRegistry.h"
#include "platform/BuildInfo.h"
#include "platform/CommandLinePaths.h"
#include "platform/DisplayReach.h"
#include "platform/FileWrites.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/WorkerPriority.h"
#include "reports/CrashCapture.h"
#include "reports/Reports.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

QuillApplication::QuillApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Quillet"));
    setOrganizationName(QStringLiteral("Quillet"));
    setQuitOnLastWindowClosed(false);
}

bool QuillApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Logged and kept for the next problem report; the event loop goes on.
        Reports::recordCurrentException(false);
    }
    return false;
}

namespace {
// A later start ends once another instance has its arguments (or did not take them in time, or
// cannot be reached: problem says why): the exit status.
std::optional<int> laterStartEnds(SingleInstance::Claim claim, const QString &problem)
{
    using Claim = SingleInstance::Claim;
    QString logged, said;
    switch (claim) {
    case Claim::handedOver:
        activityLog(QStringLiteral("launch: handed over to the running instance"));
        return 0;
    case Claim::notAnswered:
        // The running copy drops what it did not take in time: nothing of this start happens
        // later, so trying again does it once.
        logged = QStringLiteral("the running instance did not answer");
        said = QStringLiteral("Quillet™ is running but did not answer within %1 seconds (busy or stopped); this start "
                              "was not handed over and will not be carried out: try again in a moment.")
                   .arg(SingleInstance::answerTimeoutMs / 1000);
        break;
    case Claim::stillQuitting:
        logged = QStringLiteral("the running instance was quitting and has not ended");
        said = QStringLiteral("Quillet™ was quitting and has not ended within %1 seconds; this start was not handed "
                              "over and will not be carried out: start it again once Quillet™ has quit.")
                   .arg(SingleInstance::quitWaitMs / 1000);
        break;
    case Claim::unreachable:
        logged = QStringLiteral("the running instance holds the display but cannot be reached");
        said = problem;
        break;
    case Claim::first:
    case Claim::impossible:
        return std::nullopt;
    }
    activityLog(QStringLiteral("launch: ") + logged);
    std::fprintf(stderr, "%s\n", qPrintable(said));
    return 1;
}

QtMessageHandler messagesBefore = nullptr;

// Tests: the main thread held when the first later start arrives, as a busy machine may hold it.
void holdMainThreadForTests(SingleInstance &instance)
{
    const int holdMs = qEnvironmentVariableIntValue("QUILLET_TEST_HOLD_MAIN_MS");
    if (holdMs <= 0)
        return;
    instance.onArrival = [holdMs, held = false]() mutable {
        if (std::exchange(held, true))
            return;
        activityLog(QStringLiteral("test: the main thread is held for %1 ms").arg(holdMs));
        QThread::msleep(ulong(holdMs));
        activityLog(QStringLiteral("test: the main thread is free again"));
    };
}

// Tests: the quit slowed from its start, as the save of a large canvas slows it.
void slowQuitForTests()
{
    static bool slowed = false;
    const int slowMs = qEnvironmentVariableIntValue("QUILLET_TEST_SLOW_QUIT_MS");
    if (slowMs <= 0 || std::exchange(slowed, true))
        return;
    activityLog(QStringLiteral("test: the quit is slowed by %1 ms").arg(slowMs));
    QThread::msleep(ulong(slowMs));
}

// Words of the toolkit that read like an error in the terminal and are none. Qt says the first on
// every start without XDG_RUNTIME_DIR (a root shell, a bare session); it then picks a folder of its
// own, and nothing of ours lies there (the socket has its own place, Paths::runtimeDir; the folder
// goes at the end, Paths::tidyRuntimeDir). Every other message goes on as before.
void withoutNeedlessWords(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    // The sound library's word on a machine without a sound server, said each time the settings
    // look for a microphone: the Permissions pane tells the user there is none, and the log why.
    if (type == QtWarningMsg && message.startsWith(QLatin1String("PulseAudioService: pa_context_connect() failed"))) {
        static std::atomic<bool> logged{false};
        if (!logged.exchange(true))
            activityLog(QStringLiteral("audio: no sound server answers (%1); no microphone can be used").arg(message));
        return;
    }
    if (messagesBefore)
        messagesBefore(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

bool releaseBuild()
{
    return !BuildInfo::feedUrl().isEmpty();
}

bool platformGiven()
{
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

// The staged screen of a self-check without a display of its own: one 1920 × 1080 screen of the
// offscreen platform, described in a file the platform reads as the application starts. The
// first stages stage their own 1440 × 900 screen on it; the later ones take the whole screen,
// which leaves their canvases room for every check.
QString writeStagedScreen()
{
    const QString path = QDir::temp().filePath(
        QStringLiteral("quillet-selfcheck-screen-%1.json").arg(QCoreApplication::applicationPid()));
    const bool written = FileWrites::replaceAtomically(
        path, R"({"screens": [{"name": "Staged", "x": 0, "y": 0, "width": 1920, "height": 1080,
                  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    return written ? path : QString();
}

// A test option runs in the process that was started, whether or not Quillet runs: it never hands
// its arguments to a running copy and never takes over its place.
// The self-checks (--autopilot, --bench-pages, --talk-check, --report-check) write their log lines
// into a folder of their own; all but the talk check keep their preferences in memory, and they
// run on the display they were started on, or on the staged screen without one or with the plain
// offscreen platform named (ToolkitPlatform::selfCheckScreen), with Qt Quick drawn in software. The talk check reads the user's talk settings (its key and
// language) and writes none.
// The send tests (--report-send-test, --stats-send-test) go through the real preferences, report
// folders and log, on the display when there is one.
int runTestOption(int argc, char **argv, LaunchOptions::SelfCheck check)
{
    using Check = LaunchOptions::SelfCheck;
    const bool sendTest = check == Check::reportSendTest || check == Check::statsSendTest;
    QString screenFile;
    bool staged = false;
    if (sendTest) {
        if (!platformGiven() && DisplayReach::problem())
            qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        ActivityLog::useFolder(ActivityLog::folder() + QStringLiteral("/self-check"));
        if (check != Check::talkCheck)
            Preferences::shared().useMemoryScope();
        // On the display it was started on, as the application runs there; on the staged screen
        // without one, or with the plain offscreen platform named.
        const QString asked = qEnvironmentVariable("QT_QPA_PLATFORM");
        std::optional<QString> noDisplay;
        if (ToolkitPlatform::needsDisplay(asked))
            noDisplay = DisplayReach::problem();
        switch (ToolkitPlatform::selfCheckScreen(asked, !noDisplay)) {
        case ToolkitPlatform::SelfCheckScreen::noDisplay:
            std::fprintf(stderr, "Quillet™ does not start: %s.\n", qPrintable(*noDisplay));
            return 1;
        case ToolkitPlatform::SelfCheckScreen::staged: {
            staged = true;
            screenFile = writeStagedScreen();
            QByteArray platform = asked.isEmpty() ? QByteArray("offscreen") : asked.toLocal8Bit();
            if (!screenFile.isEmpty())
                platform += ":configfile=" + QFile::encodeName(screenFile);
            qputenv("QT_QPA_PLATFORM", platform);
            break;
        }
        case ToolkitPlatform::SelfCheckScreen::asked:
            break;
        }
        if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
            qputenv("QT_QUICK_BACKEND", "software");
    }
    // The toolkit's own folder in the temporary folder goes again at the end when made by it.
    Paths::noteToolkitRuntimeDir();
    QuillApplication app(argc, argv);
    if (!sendTest)
        activityLog(QStringLiteral("self-check: on the platform %1%2")
                        .arg(QGuiApplication::platformName(),
                             staged ? QStringLiteral(", on the staged screen") : QString()));
    if (!screenFile.isEmpty())
        QFile::remove(screenFile);
    AppDelegate delegate(QCoreApplication::arguments());
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });
    return WorkerPriority::exitCode(app.exec());
}

// "--crash-test" while Quillet runs: this process crashes on its own 3 s from now, recorded as any
// crash of Quillet is; the report is offered at Quillet's next start. The running copy is left alone.
int runCrashTestAlone(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Report::App facts = Reports::appInfo();
    if (!CrashCapture::install(Paths::crashesDir(), {facts.version, facts.build, facts.commit, facts.bundleID})) {
        std::fprintf(stderr, "Quillet™ cannot keep a crash record here, so the crash test does not run.\n");
        return 1;
    }
    std::printf("Quillet™ is running already: this process crashes by itself in 3 seconds; Quillet™ offers "
                "its crash report at its next start.\n");
    std::fflush(stdout);
    Reports::armCrashTest(3.0);
    return app.exec();
}
} // namespace

int QuillApplication::runMain(int argc, char **argv)
{
#ifdef __GLIBC__
    // One allocator arena for every thread. glibc hands a worker thread's own arena back to the
    // system only from its top once that passes a threshold that grows to 64 MB, and malloc_trim
    // leaves such tops alone: each worker that once held a screen-sized picture kept it resident
    // for the process's life (about 20 MB a worker at 4K). The main arena is trimmed.
    mallopt(M_ARENA_MAX, 1);
#endif
    // A file named on the command line in bytes that are not UTF-8 is opened by those bytes.
    CommandLinePaths::keep(argc, argv);
    ToolkitPlatform::optionsIntoEnvironment(argc, argv);
    messagesBefore = qInstallMessageHandler(withoutNeedlessWords);
    // A later start hands its arguments to the running instance before it sets up an application
    // of its own (connecting to the display and loading its plugins cost most of its time). The
    // running instance has a working folder of its own: relative paths are made absolute here,
    // and Qt's own options are for this process's toolkit only.
    const QStringList given = CommandLinePaths::arguments();
    const LaunchOptions options = LaunchOptions::parse(given, releaseBuild());
    if (options.quit)
        return RunningCopy::quit();
    if (options.selfCheck != LaunchOptions::SelfCheck::none)
        return runTestOption(argc, argv, options.selfCheck);
    const CopyOnDisplay copy = CopyOnDisplay::findEarly(SingleInstance::socketPath());
    if (copy.state != CopyOnDisplay::State::none) {
        if (options.crashTest)
            return runCrashTestAlone(argc, argv);
        if (options.demo) {
            std::fprintf(stderr, "Quillet™ is running already, and --demo takes effect only when it starts: "
                                 "quit Quillet™ first.\n");
            return 1;
        }
    }
    const QStringList handed =
        LaunchOptions::withAbsolutePaths(LaunchOptions::withoutToolkitOptions(given), QDir::currentPath());
    QString problem;
    if (const auto code = laterStartEnds(SingleInstance::handOverEarly(copy, handed, &problem), problem))
        return *code;
    // Without a display the toolkit would end the process with its plugin's own words.
    if (ToolkitPlatform::needsDisplay(qEnvironmentVariable("QT_QPA_PLATFORM"))) {
        if (const std::optional<QString> problem = DisplayReach::problem()) {
            std::fprintf(stderr, "Quillet™ does not start: %s.\n", qPrintable(*problem));
            return 1;
        }
    }

    Paths::noteToolkitRuntimeDir();
    QuillApplication app(argc, argv);
    // From here on preference problems go to the activity log, with any met before.
    Prefs::store();

    SingleInstance instance;
    // A later start is answered from the claim on; what it hands over waits for the launch.
    instance.setReady(false);
    const QStringList arguments =
        LaunchOptions::withAbsolutePaths(LaunchOptions::withoutToolkitOptions(given), QDir::currentPath());
    const SingleInstance::Claim claim = instance.claim(arguments);
    if (const auto code = laterStartEnds(claim, instance.problem()))
        return *code;
    if (claim == SingleInstance::Claim::impossible) {
        // Without the socket a second copy could run beside this one unnoticed: not starting is
        // the lesser harm, and the user is told why.
        const QString line = QStringLiteral("Quillet™ cannot make sure that only one copy runs, so it does not start. ")
            + instance.problem();
        activityLog(QStringLiteral("launch: ") + line);
        std::fprintf(stderr, "%s\n", qPrintable(line));
        return 1;
    }

    // Tests: a launch slowed down, as on a loaded machine, with the instance already claimed.
    if (const int slowMs = qEnvironmentVariableIntValue("QUILLET_TEST_SLOW_LAUNCH_MS"); slowMs > 0)
        QThread::msleep(ulong(slowMs));

    AppDelegate delegate(given);
    // The installed applications are read ahead on their workers, so that the first capture and
    // send menu find them read instead of waiting for them.
    AppRegistry::shared();
    // Edits are saved when the X server goes away under the process.
    XConnectionLoss::install();
    // From the moment a quit begins, a later start waits for this process to end and takes its
    // place; a quit called off (a canvas that could not be saved) takes them after all.
    delegate.quitStarts = [&instance] {
        instance.setQuitting(true);
        slowQuitForTests();
    };
    delegate.quitCalledOff = [&instance] { instance.setQuitting(false); };
    // What this process took but cannot do any more (it quits) is started again: that start waits
    // for this process to end.
    instance.passOn = [](const QStringList &handed) {
        if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), handed.mid(1)))
            activityLog(QStringLiteral("launch: what a second start handed over could not be started again"));
    };
    holdMainThreadForTests(instance);
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &delegate,
                     &AppDelegate::handleArguments);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::cleanUpForQuit);
    // "started" once the launch sequence has run: the signal handlers and shortcuts are in place.
    QTimer::singleShot(0, &delegate, [&delegate, &instance] {
        delegate.applicationDidFinishLaunching();
        activityLog(QStringLiteral("launch: started"));
        instance.setReady(true); // what later starts handed over meanwhile
        // What the first capture needs is made and written now, not at its shortcut.
        QTimer::singleShot(0, &delegate, [&delegate] { delegate.warmCapture(); });
    });
    return WorkerPriority::exitCode(app.exec());
}
