// The main thread's longest stall (the longest time between two turns of its event loop) for a
// capture, from the shortcut's action to the canvas shown with the shot, in the application as it
// runs all day: launched in this process with its tray and history, another capture or two
// before. Each round asks for "Capture screen to canvas" as its shortcut does, waits until the
// canvas window is exposed and a second more, then closes the canvas (unmeasured).
// Run on an X server with a window manager, e.g.
//   source scripts/xserver.sh; xserver_start 1920x1080; ./bench_capture_stalls [--rounds 9] [--busy 4]
#include "app/CaptureAction.h"
#include "capture/CaptureSession.h"
#include "capture/OverlayWindow.h"
#include "history/Recents.h"
#include "launch/AppDelegate.h"
#include "platform/Preferences.h"

#include "BenchApp.h"
#include "BenchSupport.h"
#include "BusyLoad.h"
#include "StallMeter.h"

#include <QApplication>
#include <QWindow>

#include <cstdio>

namespace {
void settle(double ms)
{
    StallMeter().runUntil([] { return true; }, ms);
}

bool canvasShown()
{
    CaptureSession *session = CaptureSession::currentSession();
    OverlayWindow *window = session ? session->canvasWindow() : nullptr;
    return window && window->windowHandle() && window->windowHandle()->isExposed();
}

// Ends the canvas and waits until the history has it, unmeasured.
void closeCanvas()
{
    if (CaptureSession *session = CaptureSession::currentSession())
        session->end(false);
    StallMeter().runUntil([] { return !CaptureSession::currentSession(); }, 0, 10000);
    Recents::queue().sync([] {});
}
} // namespace

int main(int argc, char **argv)
{
    usePrivateHome();
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const StallRun run(args, 9, 1);
    const int rounds = run.rounds;

    Preferences::shared().setValue(QStringLiteral("onboarding.done"), true);
    Preferences::shared().setValue(QStringLiteral("onboarding.permissionsSeen"), true);
    auto delegate = std::make_unique<AppDelegate>(QStringList{QStringLiteral("quillet")});
    delegate->clipboardPicture = [] { return false; };
    delegate->trayAvailable = [] { return true; };
    delegate->applicationDidFinishLaunching();
    settle(3000); // the launch's own work done, as a user's first capture comes a while after
    // Two captures before the measured ones: the history is not empty and the first canvas's
    // one-off costs are paid, as all day.
    for (int i = 0; i < 2; ++i) {
        delegate->capture(CaptureAction::fullScreenToCanvas);
        StallMeter().runUntil(canvasShown, 500, 20000);
        closeCanvas();
        settle(1000);
    }

    QList<double> stalls;
    QList<double> shown;
    for (int r = 0; r < rounds; ++r) {
        settle(1500);
        StallMeter meter;
        delegate->capture(CaptureAction::fullScreenToCanvas);
        double until = -1;
        const bool up = meter.runUntil([&] {
            if (canvasShown() && until < 0)
                until = meter.elapsedMs();
            return until >= 0;
        }, 1000, 20000);
        if (!up) {
            std::printf("  round %d: no canvas within 20 s\n", r + 1);
            closeCanvas();
            continue;
        }
        stalls << meter.longestMs();
        shown << until;
        closeCanvas();
    }
    std::printf("a capture, shortcut -> canvas (ms):\n");
    std::printf("  %-58s %s\n", "longest stall, until a second after the canvas is shown",
                qPrintable(BenchFigures::spread(stalls)));
    std::printf("  %-58s %s\n", "until the canvas is shown", qPrintable(BenchFigures::spread(shown)));
    std::fflush(stdout);
    if (CaptureSession *session = CaptureSession::currentSession())
        session->end(false);
    Recents::queue().sync([] {});
    delegate.reset();
    Recents::queue().sync([] {});
    return 0;
}
