// The capture shortcut pressed while one of the application's Qt Quick windows comes up, timed
// from outside from the press until the overlay has dimmed the screen (a backdrop window of the
// bench's own, with a second X client reading a probe pixel):
//  - a first start: pressed as soon as the log says "launch: started" while the welcome window
//    comes up, against a welcomed user's start pressed at the same moment (no window comes up);
//  - the first Settings: a later start with --settings hands over to the running application
//    (started 2 s before), and the shortcut is pressed as soon as that start has ended, against
//    the same press with no later start.
// Each round starts quillet afresh; Escape ends each capture. Prints min/median/max of each.
// Usage: bench_shortcut_window_opens [--rounds N] [path to quillet]   (run under scripts/bench)
#include "BenchApp.h"
#include "BenchSupport.h"
#include "ShotBackdrop.h"
#include "XTestInput.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <cstdio>

namespace {
constexpr uint32_t XK_Escape = 0xff1b;

void endCapture(XTestInput &input, ShotBackdrop &backdrop)
{
    for (int i = 0; i < 3 && backdrop.dimmed(); ++i) {
        input.chord({}, XK_Escape);
        ShotBackdrop::waitFor([&] { return !backdrop.dimmed(); }, 1500);
    }
}

// One round: a start (welcomed or not), then with `settled` 2 s later a press, with settings after
// a later start that asks for Settings; else a press at once. The press to overlay in ms, -1 when
// no overlay came.
double round(const QString &quillet, bool welcomed, bool settled, bool settings, XTestInput &input,
             ShotBackdrop &backdrop, QStringList &loads)
{
    BenchApp app(quillet, welcomed ? QByteArray(R"({"onboarding.done": true})") : QByteArray("{}"));
    markNoTrayNoticeSaid(app);
    backdrop.repaint();
    loads << BenchFigures::load();
    if (!app.start(30000)) {
        std::fprintf(stderr, "quillet did not start\n");
        return -1;
    }
    if (settled)
        QThread::msleep(2000);
    if (settings && !app.laterStart({QStringLiteral("--settings")}, QDir::tempPath())) {
        std::fprintf(stderr, "the later start did not end\n");
        return -1;
    }
    const double ms = shortcutToOverlay(input, backdrop);
    QThread::msleep(300);
    endCapture(input, backdrop);
    app.stop();
    return ms;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication core(argc, argv);
    QStringList args = core.arguments().mid(1);
    const int rounds = std::max(1, takeNumberOption(args, QStringLiteral("--rounds"), 5));
    const QString quillet = quilletPath(args);
    XTestInput input;
    ShotBackdrop backdrop(ShotBackdrop::Look::block, ShotBackdrop::Redraw::onExpose);
    if (!input.isValid() || !backdrop.isValid()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    struct Case {
        const char *title;
        bool welcomed, settled, settings;
        QList<double> times;
    };
    Case cases[] = {{"a first start, the welcome window coming up", false, false, false, {}},
                    {"a welcomed user's start, no window coming up", true, false, false, {}},
                    {"the first Settings coming up (a later start's --settings)", true, true, true, {}},
                    {"no window coming up (2 s after the start)", true, true, false, {}}};
    QStringList loads;
    for (int r = 0; r < rounds; ++r) {
        for (Case &c : cases) {
            const double ms = round(quillet, c.welcomed, c.settled, c.settings, input, backdrop, loads);
            if (ms >= 0)
                c.times << ms;
            else
                std::fprintf(stderr, "%s: no overlay\n", c.title);
        }
    }
    std::printf("shortcut -> overlay, %d rounds (load at the starts: %s)\n", rounds,
                qPrintable(loads.join(QStringLiteral(" | "))));
    for (const Case &c : cases)
        std::printf("  %-60s %s\n", c.title, qPrintable(BenchFigures::spread(c.times)));
    return 0;
}
