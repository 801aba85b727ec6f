// The main thread's longest stall while another program holds the X server (a grab) across the
// release of the chosen area, from the release until the canvas has the keyboard, with the app in
// this process as a user has it (one display, a history of 30 captures). The hold is 5 s, the
// release sent by the program that holds the server. The figure to compare is the stall against
// the hold: a main thread that waits for the server stalls the whole hold.
// Run on an X server with a window manager, e.g.
//   source scripts/xserver.sh; xserver_start 1920x1080; ./bench_held_server [--rounds 5] [--busy 4]
#include "../tests/launch/InProcessApp.h"
#include "capture/OverlayView.h"
#include "capture/OverlayWindow.h"

#include "BusyLoad.h"
#include "CanvasHistory.h"
#include "StallMeter.h"
#include "X11ServerHeld.h"
#include "XTestInput.h"

#include <QApplication>
#include <QWindow>

#include <xcb/xtest.h>

#include <cstdio>

namespace {
constexpr int holdMs = 5000;

// One round: the longest stall in ms, and the time from the end of the hold until the canvas has
// the keyboard; nothing when the canvas did not open.
std::optional<std::pair<double, double>> round(AppDelegate &delegate)
{
    delegate.capture(CaptureAction::areaToCanvas);
    OverlayView *view = nullptr;
    StallMeter wait;
    if (!wait.runUntil([&] {
            CaptureSession *s = CaptureSession::currentSession();
            view = s && !s->views().isEmpty() ? s->views().first() : nullptr;
            return view && view->window()->isVisible() && view->window()->windowHandle()->isExposed();
        }, 300, 20000))
        return std::nullopt;
    CaptureSession *session = CaptureSession::currentSession();
    const QPoint from(300, 250), to(760, 560);
    XTestInput input;
    input.moveTo(from);
    input.buttonDown();
    for (int i = 1; i <= 5; ++i)
        input.moveTo(from + (to - from) * i / 5);
    input.sync();
    if (!StallMeter().runUntil([&] { return view->isDragging(); }, 0, 10000))
        return std::nullopt;

    StallMeter meter;
    {
        ServerHeld hold;
        xcb_test_fake_input(hold.c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, XCB_NONE, int16_t(to.x()), int16_t(to.y()), 0);
        xcb_test_fake_input(hold.c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(hold.c);
        meter.runUntil([] { return false; }, 0, holdMs);
    }
    const double letGo = meter.elapsedMs();
    const bool keyed = meter.runUntil([&] {
        OverlayWindow *canvas = session == CaptureSession::currentSession() ? session->canvasWindow() : nullptr;
        return canvas && canvas->isVisible() && QGuiApplication::focusWindow() == canvas->windowHandle();
    }, 0, letGo + 20000);
    const double stall = meter.longestMs();
    const double opened = meter.elapsedMs() - letGo;
    if (CaptureSession *s = CaptureSession::currentSession())
        s->end(false);
    StallMeter::idle(1500);
    Recents::queue().sync([] {});
    if (!keyed)
        return std::nullopt;
    return std::make_pair(stall, opened);
}
} // namespace

int main(int argc, char **argv)
{
    usePrivateHome();
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const StallRun run(args, 5, 1);
    for (int i = 0; i < 30; ++i) {
        if (!saveCanvasHistory(1, [i](int) {
                QImage shot(800, 500, QImage::Format_RGB32);
                shot.fill(QColor::fromHsv((i * 37) % 360, 120, 200));
                return shot;
            }, 1)) {
            std::fprintf(stderr, "the history could not be made\n");
            return 1;
        }
    }
    std::unique_ptr<AppDelegate> delegate = InProcessApp::launch();
    StallMeter::idle(2000);
    QList<double> stalls, openings;
    for (int r = 0; r < run.rounds; ++r) {
        const auto figures = round(*delegate);
        if (!figures) {
            std::fprintf(stderr, "round %d: the canvas did not open with the keyboard\n", r + 1);
            continue;
        }
        stalls << figures->first;
        openings << figures->second;
    }
    std::printf("server held %d ms across the release of the area:\n", holdMs);
    std::printf("  %-58s %s\n", "longest main-thread stall", qPrintable(BenchFigures::spread(stalls)));
    std::printf("  %-58s %s\n", "end of the hold to the canvas with the keyboard", qPrintable(BenchFigures::spread(openings)));
    InProcessApp::quit(delegate);
    return 0;
}
