// `quillet --settings general` started while the application runs: the running copy (launched in
// this process with its single-instance socket, as the real start does) is handed the arguments
// by a real second process of the built program, and shows its Settings window. Measured in the
// running copy: its main thread's longest stall (the longest time between two turns of its event
// loop) from the second start until a second after the window is shown, and the time from the
// second start until the window is exposed. The first round makes the window; later rounds show it
// again after it was closed, as a user reopens it.
// Run on an X server with a window manager, e.g.
//   source scripts/xserver.sh; xserver_start 1920x1080; ./bench_handover [--rounds 9] [--busy 4]
#include "launch/AppDelegate.h"
#include "launch/SingleInstance.h"
#include "platform/Preferences.h"

#include "BenchApp.h"
#include "BenchSupport.h"
#include "BusyLoad.h"
#include "StallMeter.h"

#include <QApplication>
#include <QProcess>
#include <QQuickWindow>

#include <cstdio>

namespace {
void settle(double ms)
{
    StallMeter().runUntil([] { return true; }, ms);
}

QQuickWindow *shownSettings()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *w : windows) {
        if (auto *quick = qobject_cast<QQuickWindow *>(w); quick && quick->isExposed())
            return quick;
    }
    return nullptr;
}
} // namespace

int main(int argc, char **argv)
{
    usePrivateHome(); // the second start inherits the same places, and so finds this copy
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const StallRun run(args, 9, 2);
    const int rounds = run.rounds;
    const QString program = QStringLiteral(QUILLET_BUILD_DIR "/src/quillet");

    Preferences::shared().setValue(QStringLiteral("onboarding.done"), true);
    Preferences::shared().setValue(QStringLiteral("onboarding.permissionsSeen"), true);
    SingleInstance instance;
    instance.setReady(false);
    if (instance.claim({QStringLiteral("quillet")}) != SingleInstance::Claim::first) {
        std::printf("another copy runs on this display: %s\n", qPrintable(instance.problem()));
        return 1;
    }
    auto delegate = std::make_unique<AppDelegate>(QStringList{QStringLiteral("quillet")});
    delegate->trayAvailable = [] { return true; };
    QObject::connect(&instance, &SingleInstance::argumentsReceived, delegate.get(), &AppDelegate::handleArguments);
    delegate->applicationDidFinishLaunching();
    instance.setReady(true);
    delegate->warmCapture();
    settle(3000); // the launch's own work done, as a later start comes a while after

    QList<double> stalls, shown, firstStall, firstShown;
    for (int r = 0; r < rounds; ++r) {
        settle(1500);
        StallMeter meter;
        QProcess later;
        later.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        later.setStandardOutputFile(QProcess::nullDevice());
        later.start(program, {QStringLiteral("--settings"), QStringLiteral("general")});
        double until = -1;
        const bool up = meter.runUntil([&] {
            if (until < 0 && shownSettings())
                until = meter.elapsedMs();
            return until >= 0;
        }, 1000, 30000);
        if (later.state() != QProcess::NotRunning)
            later.waitForFinished(10000);
        if (!up) {
            std::printf("  round %d: no Settings window within 30 s (second start's status %d)\n", r + 1,
                        later.exitCode());
            continue;
        }
        (r == 0 ? firstStall : stalls) << meter.longestMs();
        (r == 0 ? firstShown : shown) << until;
        if (QQuickWindow *w = shownSettings())
            w->close();
        StallMeter().runUntil([] { return !shownSettings(); }, 0, 10000);
    }
    std::printf("--settings general handed to the running copy (ms):\n");
    std::printf("  %-58s %s\n", "first: longest stall, until a second after it is shown",
                qPrintable(BenchFigures::spread(firstStall)));
    std::printf("  %-58s %s\n", "first: until the window is shown", qPrintable(BenchFigures::spread(firstShown)));
    std::printf("  %-58s %s\n", "again: longest stall, until a second after it is shown",
                qPrintable(BenchFigures::spread(stalls)));
    std::printf("  %-58s %s\n", "again: until the window is shown", qPrintable(BenchFigures::spread(shown)));
    std::fflush(stdout);
    delegate.reset();
    instance.stop();
    return 0;
}
