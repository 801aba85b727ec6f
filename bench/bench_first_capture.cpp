// The first capture after a start against the ones after it, timed from outside the application:
// each round starts quillet afresh, and 3 s later a second X client presses "Capture area"
// (Ctrl+Shift+2) and times the press until the overlay has dimmed the screen; Escape ends the
// capture, and two more captures follow a second apart. Rounds are run as a user who has been
// welcomed starts the application, and as a first start with the welcome window open, over a bare
// desktop (the root window's background) and over another program's window filling the screen
// (the bench's backdrop, which draws itself again where the welcome window was, as a program does,
// and which the freeze waits for). Prints min/median/max of shortcut -> overlay for the first
// capture and for the later ones, and the application's logged "frozen in" and "overlay up in",
// with the load. With --busy N, N processes that keep a processor busy each run beside it.
// Usage: bench_first_capture [--rounds N] [--delay MS] [--busy N] [path to quillet]
// (run under scripts/bench, which runs it at 1920x1080 and 3840x2160)
#include "BenchApp.h"
#include "BenchSupport.h"
#include "BusyLoad.h"
#include "ShotBackdrop.h"
#include "XTestInput.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>

namespace {
constexpr uint32_t XK_Escape = 0xff1b;
constexpr int laterCaptures = 2;

void endCapture(XTestInput &input, ShotBackdrop &backdrop)
{
    for (int i = 0; i < 3 && backdrop.dimmed(); ++i) {
        input.chord({}, XK_Escape);
        ShotBackdrop::waitFor([&] { return !backdrop.dimmed(); }, 1500);
    }
}

struct Figures {
    QList<double> first, later, frozenFirst, frozenLater, upFirst, upLater;
    QStringList loads;
};

void round(Figures &f, const QString &quillet, bool welcome, int delayMs, XTestInput &input, ShotBackdrop &backdrop)
{
    BenchApp app(quillet, welcome ? QByteArray("{}") : QByteArray(R"({"onboarding.done": true})"));
    markNoTrayNoticeSaid(app);
    if (!app.start()) {
        std::fprintf(stderr, "quillet did not start\n");
        return;
    }
    f.loads << BenchFigures::load();
    QThread::msleep(delayMs);
    for (int capture = 0; capture <= laterCaptures; ++capture) {
        const double ms = shortcutToOverlay(input, backdrop);
        if (ms >= 0)
            (capture == 0 ? f.first : f.later) << ms;
        else
            std::fprintf(stderr, "capture %d showed no overlay\n", capture + 1);
        QThread::msleep(300);
        endCapture(input, backdrop);
        QThread::msleep(1000);
    }
    const QList<QList<double>> logged = app.capturedFigures(QStringLiteral("frozen in (\\d+) ms, overlay up in (\\d+) ms"));
    for (qsizetype i = 0; i < logged[0].size(); ++i) {
        (i == 0 ? f.frozenFirst : f.frozenLater) << logged[0][i];
        (i == 0 ? f.upFirst : f.upLater) << logged[1][i];
    }
    app.stop();
}

void print(const char *title, const Figures &f)
{
    std::printf("%s (load at each start: %s)\n", title, qPrintable(f.loads.join(QStringLiteral(" | "))));
    std::printf("  shortcut -> overlay, the first capture: %s\n", qPrintable(BenchFigures::spread(f.first)));
    std::printf("  shortcut -> overlay, the later ones:    %s\n", qPrintable(BenchFigures::spread(f.later)));
    std::printf("  logged overlay up: first %s; later %s\n", qPrintable(BenchFigures::spread(f.upFirst)),
                qPrintable(BenchFigures::spread(f.upLater)));
    std::printf("  logged frozen: first %s; later %s\n", qPrintable(BenchFigures::spread(f.frozenFirst)),
                qPrintable(BenchFigures::spread(f.frozenLater)));
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication core(argc, argv);
    QStringList args = core.arguments().mid(1);
    const int rounds = std::max(1, takeNumberOption(args, QStringLiteral("--rounds"), 5));
    const int delayMs = takeNumberOption(args, QStringLiteral("--delay"), 3000);
    const BusyLoad load(takeNumberOption(args, QStringLiteral("--busy"), 0));
    const QString quillet = quilletPath(args);
    XTestInput input;
    if (!input.isValid()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    bool timed = false;
    QSize screen;
    for (const ShotBackdrop::Look look : {ShotBackdrop::Look::desktop, ShotBackdrop::Look::block}) {
        ShotBackdrop backdrop(look, ShotBackdrop::Redraw::onExpose);
        if (!backdrop.isValid()) {
            std::fprintf(stderr, "no X display\n");
            return 1;
        }
        screen = backdrop.screenSize();
        Figures welcomed, firstStart;
        for (int r = 0; r < rounds; ++r) {
            round(welcomed, quillet, false, delayMs, input, backdrop);
            round(firstStart, quillet, true, delayMs, input, backdrop);
        }
        const bool bare = look == ShotBackdrop::Look::desktop;
        std::printf("screen %dx%d, %d rounds, the first capture %d ms after the start, over %s, %d busy processes "
                    "(load now %s)\n",
                    screen.width(), screen.height(), rounds, delayMs,
                    bare ? "a bare desktop" : "another program's window", load.count(), qPrintable(BenchFigures::load()));
        print("a welcomed user's start", welcomed);
        print("a first start, the welcome window open", firstStart);
        timed = timed || !welcomed.first.isEmpty() || !firstStart.first.isEmpty();
    }
    return timed ? 0 : 1;
}
