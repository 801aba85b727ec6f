// F -> overlay gone for a whole-display clipboard capture, timed from outside the application: a
// second X client presses the shortcut of "Capture area to the clipboard" (Super+Ctrl+Shift+2)
// over a backdrop of the bench's own, waits until the overlay has dimmed it, then presses F (the
// whole display) and times the press until the backdrop shows again undimmed. The application runs
// once with no history and once with --history N entries (30 unless given) made the way a user
// makes them; each run times --rounds N captures (7 unless given), a second apart, and checks
// that each put the whole display on the clipboard. Prints min/median/max with the load.
// Usage: bench_clipboard_capture [--rounds N] [--history N] [path to quillet]
// (run under scripts/bench, which runs it at 1920x1080 and 3840x2160)
#include "BenchApp.h"
#include "BenchSupport.h"
#include "ShotBackdrop.h"
#include "UserHistory.h"
#include "XTestInput.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {
constexpr uint32_t XK_Super_L = 0xffeb, XK_Shift_L = 0xffe1, XK_Control_L = 0xffe3, XK_2 = 0x32, XK_f = 0x66;


// One capture: the shortcut, the overlay, then F timed until the overlay is gone; -1 when the
// overlay did not come or did not go.
double fToGone(XTestInput &input, ShotBackdrop &backdrop)
{
    backdrop.repaint();
    input.setPace(30);
    input.chord({XK_Super_L, XK_Control_L, XK_Shift_L}, XK_2);
    if (ShotBackdrop::waitFor([&] { return backdrop.dimmed(); }, 8000) < 0)
        return -1;
    // The overlay's dim fades in: F comes once it is up, as a user's would.
    QThread::msleep(400);
    input.setPace(0);
    QElapsedTimer t;
    t.start();
    input.keyDown(XK_f);
    const double gone = ShotBackdrop::waitFor([&] { return !backdrop.dimmed(); }, 5000);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    input.setPace(30);
    input.keyUp(XK_f);
    return gone < 0 ? -1 : ms;
}

// How many whole-display pictures the application says it put on the clipboard.
int wholeDisplayCopies(const BenchApp &app, QSize screen)
{
    const QByteArray wanted = QStringLiteral("export: clipboard %1x%2").arg(screen.width()).arg(screen.height()).toUtf8();
    return int(app.log(QStringLiteral("app.log")).count(wanted));
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication core(argc, argv);
    QStringList args = core.arguments().mid(1);
    const int rounds = std::max(1, takeNumberOption(args, QStringLiteral("--rounds"), 7));
    const int entries = takeNumberOption(args, QStringLiteral("--history"), 30);
    const QString quillet = quilletPath(args);
    XTestInput input;
    if (!input.isValid()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    QList<int> sizes{0};
    if (entries > 0)
        sizes << entries;
    bool timed = false;
    for (int size : sizes) {
        BenchApp app(quillet);
        UserHistory history(app);
        if (!app.start()) {
            std::fprintf(stderr, "quillet did not start\n");
            return 1;
        }
        if (!history.fill(size, input)) {
            std::fprintf(stderr, "the history of %d entries could not be made\n", size);
            return 1;
        }
        ShotBackdrop backdrop;
        const QSize screen = backdrop.screenSize();
        QThread::msleep(1000);
        const QString loadBefore = BenchFigures::load();
        QList<double> times;
        for (int round = 0; round < rounds; ++round) {
            const double ms = fToGone(input, backdrop);
            if (ms < 0)
                std::fprintf(stderr, "round %d: the overlay did not come or go\n", round + 1);
            else
                times << ms;
            QThread::msleep(1000);
        }
        std::printf("screen %dx%d, %d entries in the history, %d rounds (load before %s, after %s)\n", screen.width(),
                    screen.height(), history.size(), rounds, qPrintable(loadBefore), qPrintable(BenchFigures::load()));
        std::printf("  F -> overlay gone: %s\n", qPrintable(BenchFigures::spread(times)));
        std::printf("  whole-display pictures put on the clipboard: %d of %d\n", wholeDisplayCopies(app, screen), rounds);
        app.stop();
        timed = timed || !times.isEmpty();
    }
    return timed ? 0 : 1;
}
