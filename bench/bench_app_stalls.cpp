// The running application's longest main-thread stall, seen from outside as a window manager sees
// it: a probe pings one of its windows every 5 ms (_NET_WM_PING, answered from the main thread's
// event loop) and the stall is the longest wait of a ping sent in the stretch timed:
//  - a capture into a canvas: from the press of "Capture area" (Ctrl+Shift+2) over a backdrop of
//    the bench's own, through the drag, until 1.5 s after the shot shows in the canvas; Escape
//    closes it afterwards (untimed);
//  - Settings asked for by a later start ("--settings general" handed to the running copy): from
//    the later start until 1.5 s after the copy logged that it took it (a fresh copy each round,
//    so that each is its first Settings).
// With --busy N, N processes that keep a processor busy each run beside it all.
// Usage: bench_app_stalls [--rounds N] [--busy N] [path to quillet]   (run under scripts/bench)
#include "BenchApp.h"
#include "BenchSupport.h"
#include "BusyLoad.h"
#include "PingProbe.h"
#include "ShotBackdrop.h"
#include "XTestInput.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <cstdio>

namespace {
void waitMs(int ms)
{
    QThread::msleep(ms);
}

QList<double> captureStalls(const QString &quillet, int rounds, XTestInput &input, ShotBackdrop &backdrop)
{
    QList<double> stalls;
    BenchApp app(quillet);
    markNoTrayNoticeSaid(app);
    if (!app.start(30000)) {
        std::fprintf(stderr, "quillet did not start\n");
        return stalls;
    }
    waitMs(3000); // its windows made ahead, its views compiled
    PingProbe probe(app.pid());
    if (!probe.isValid()) {
        std::fprintf(stderr, "no window of quillet takes pings\n");
        return stalls;
    }
    for (int r = 0; r < rounds; ++r) {
        backdrop.repaint();
        waitMs(500);
        const double from = probe.nowMs();
        if (shortcutToOverlay(input, backdrop) < 0) {
            std::fprintf(stderr, "round %d: no overlay\n", r + 1);
            continue;
        }
        waitMs(200);
        pressAndDragAcross(input, backdrop.block());
        input.setPace(0);
        input.buttonUp();
        if (ShotBackdrop::waitFor([&] { return backdrop.canvasShowsShot(); }, 10000) < 0)
            std::fprintf(stderr, "round %d: no canvas\n", r + 1);
        waitMs(1500);
        stalls << probe.longestSince(from);
        std::fprintf(stderr, "capture, round %d: %.0f ms\n", r + 1, stalls.last());
        backdrop.escapeCanvas(input);
        waitMs(1000);
    }
    app.stop();
    return stalls;
}

QList<double> settingsStalls(const QString &quillet, int rounds)
{
    QList<double> stalls;
    for (int r = 0; r < rounds; ++r) {
        BenchApp app(quillet);
        markNoTrayNoticeSaid(app);
        if (!app.start(30000)) {
            std::fprintf(stderr, "quillet did not start\n");
            continue;
        }
        waitMs(3000);
        PingProbe probe(app.pid());
        if (!probe.isValid()) {
            std::fprintf(stderr, "no window of quillet takes pings\n");
            continue;
        }
        waitMs(300);
        const double from = probe.nowMs();
        if (!app.laterStart({QStringLiteral("--settings"), QStringLiteral("general")}, QDir::tempPath(), 20000)) {
            std::fprintf(stderr, "the later start did not end\n");
            continue;
        }
        ShotBackdrop::waitFor([&] { return app.log(QStringLiteral("app.log")).contains("a second start handed over"); },
                              10000);
        waitMs(1500);
        stalls << probe.longestSince(from);
        std::fprintf(stderr, "--settings, round %d: %.0f ms\n", r + 1, stalls.last());
        app.stop();
    }
    return stalls;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication core(argc, argv);
    QStringList args = core.arguments().mid(1);
    const int rounds = std::max(1, takeNumberOption(args, QStringLiteral("--rounds"), 5));
    const int busy = takeNumberOption(args, QStringLiteral("--busy"), 0);
    const QString quillet = quilletPath(args);
    XTestInput input;
    ShotBackdrop backdrop(ShotBackdrop::Look::block, ShotBackdrop::Redraw::onExpose);
    if (!input.isValid() || !backdrop.isValid()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const BusyLoad load(busy);
    QThread::msleep(busy > 0 ? 2000 : 0);
    std::printf("%d rounds, %d busy processes (load now %s)\n", rounds, load.count(), qPrintable(BenchFigures::load()));
    const QList<double> capture = captureStalls(quillet, rounds, input, backdrop);
    std::printf("  %-58s %s\n", "capture (shortcut -> 1.5 s after the canvas): longest stall",
                qPrintable(BenchFigures::spread(capture)));
    std::fflush(stdout);
    const QList<double> settings = settingsStalls(quillet, rounds);
    std::printf("  %-58s %s\n", "--settings general to a running copy: longest stall", qPrintable(BenchFigures::spread(settings)));
    return 0;
}
