// From the release of the selection drag to the shot shown in the canvas, timed from outside the
// application: a second X client gives the input by XTest and polls the screen. Each of the 10
// rounds starts quillet afresh over a backdrop of the bench's own (a green block on blue), presses
// "Capture area" (Ctrl+Shift+2) a second after the start, drags inside the green block and times
// the release until a managed window shows the green shot on the light canvas; the canvas is
// closed, and a second later the same is timed again. Prints min/median/max of: shortcut to the
// overlay for the first capture after a start and for the capture after a canvas closed, release
// to the shot in the canvas, and the figures the application logged, with the load beside them.
// Usage: bench_shot_to_canvas [--tray-notice] [--rounds N] [path to quillet]   (run under scripts/bench)
#include "BenchApp.h"
#include "ShotBackdrop.h"
#include "XTestInput.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {
constexpr uint32_t XK_Shift_L = 0xffe1, XK_Control_L = 0xffe3, XK_2 = 0x32;
constexpr int defaultRounds = 10;

// The time from the press of "2" (Ctrl and Shift held) to the dimmed backdrop, or -1.
double shortcutToOverlay(XTestInput &input, ShotBackdrop &backdrop)
{
    // Windows closed over the backdrop left its own blue where the block was.
    backdrop.repaint();
    input.setPace(30);
    input.keyDown(XK_Control_L);
    input.keyDown(XK_Shift_L);
    input.setPace(0);
    QElapsedTimer t;
    t.start();
    input.keyDown(XK_2);
    const double up = ShotBackdrop::waitFor([&] { return backdrop.dimmed(); }, 8000);
    input.setPace(30);
    input.keyUp(XK_2);
    input.keyUp(XK_Shift_L);
    input.keyUp(XK_Control_L);
    return up;
}

// Drags across the middle of the green block and times the release until the canvas shows the
// shot, or -1.
double releaseToCanvas(XTestInput &input, ShotBackdrop &backdrop)
{
    const QRect b = backdrop.block();
    const QPoint from(b.x() + b.width() / 4, b.y() + b.height() / 4), to(b.x() + b.width() * 3 / 4, b.y() + b.height() * 3 / 4);
    input.setPace(20);
    input.moveTo(from);
    input.buttonDown();
    for (int i = 1; i <= 10; ++i)
        input.moveTo(from + (to - from) * i / 10);
    QThread::msleep(150);
    input.setPace(0);
    QElapsedTimer t;
    t.start();
    input.buttonUp();
    const double shown = ShotBackdrop::waitFor([&] { return backdrop.canvasShowsShot(); }, 8000);
    return shown < 0 ? -1 : double(t.nsecsElapsed()) / 1e6;
}

// Without a tray host the application shows a notice for 4 s after its first start in a desktop
// session, and a capture while it shows waits 120 ms for the windows beneath to draw themselves
// again. A desktop with a tray, or a later start, shows none: the rounds start as those do, unless
// --tray-notice is given.
void markNoTrayNoticeSaid(const BenchApp &app)
{
    const QString runtime = QDir(app.logDir() + QStringLiteral("/../../XDG_RUNTIME_DIR")).absolutePath();
    QFile mark(runtime + QStringLiteral("/quillet-no-tray-") + qEnvironmentVariable("DISPLAY").remove(QLatin1Char('/')));
    if (mark.open(QIODevice::WriteOnly))
        mark.close();
}

void add(QList<double> &to, double value)
{
    if (value >= 0)
        to.append(value);
}

// The steps the application logged for each canvas it opened ("canvas open: window 3.1, ..."):
// per canvas of a round (the first after the start, the next), each step's times in order.
using Steps = QList<QPair<QString, QList<double>>>;

void addSteps(Steps &steps, const QByteArray &log, int canvas)
{
    int seen = 0;
    for (const QByteArray &line : log.split('\n')) {
        const int at = line.indexOf("canvas open: ");
        if (at < 0 || seen++ != canvas)
            continue;
        for (const QByteArray &part : line.mid(at + 13).split(',')) {
            const QList<QByteArray> words = part.trimmed().split(' ');
            if (words.size() < 2)
                continue;
            const QString name = QString::fromUtf8(words.mid(0, words.size() - 1).join(' '));
            auto it = std::find_if(steps.begin(), steps.end(), [&](const auto &s) { return s.first == name; });
            if (it == steps.end())
                it = steps.insert(steps.end(), {name, {}});
            it->second << words.last().toDouble();
        }
    }
}

void printSteps(const char *title, const Steps &steps)
{
    std::printf("  logged steps, %s (median ms since the release):", title);
    for (const auto &[name, times] : steps)
        std::printf(" %s %.1f,", qPrintable(name), BenchFigures::median(times));
    std::printf("\n");
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool sayNoTrayNotice = args.removeAll(QStringLiteral("--tray-notice")) > 0;
    int rounds = defaultRounds;
    if (const qsizetype at = args.indexOf(QStringLiteral("--rounds")); at >= 0 && at + 1 < args.size()) {
        rounds = std::max(1, args.at(at + 1).toInt());
        args.remove(at, 2);
    }
    const QString quillet = !args.isEmpty() ? args.first()
                                            : QCoreApplication::applicationDirPath() + QStringLiteral("/../src/quillet");
    ShotBackdrop backdrop;
    XTestInput input;
    if (!backdrop.isValid() || !input.isValid()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const QSize screen = backdrop.screenSize();
    QList<double> first, afterClose, release, releaseFirst, releaseLater, loggedFirst, loggedAfter, frozenFirst, frozenAfter;
    Steps firstSteps, laterSteps;
    QStringList loads;
    for (int round = 0; round < rounds; ++round) {
        BenchApp quilletApp(quillet);
        if (!sayNoTrayNotice)
            markNoTrayNoticeSaid(quilletApp);
        if (!quilletApp.start()) {
            std::fprintf(stderr, "round %d: quillet did not start\n", round + 1);
            continue;
        }
        loads << BenchFigures::load();
        // A user's first shortcut a second after the start.
        QThread::msleep(1000);
        add(first, shortcutToOverlay(input, backdrop));
        QThread::msleep(200);
        add(releaseFirst, releaseToCanvas(input, backdrop));
        if (!backdrop.escapeCanvas(input))
            std::fprintf(stderr, "round %d: the canvas did not close\n", round + 1);
        QThread::msleep(1000);
        add(afterClose, shortcutToOverlay(input, backdrop));
        QThread::msleep(200);
        add(releaseLater, releaseToCanvas(input, backdrop));
        if (!backdrop.escapeCanvas(input))
            std::fprintf(stderr, "round %d: the second canvas did not close\n", round + 1);
        const QList<QList<double>> logged =
            quilletApp.capturedFigures(QStringLiteral("frozen in (\\d+) ms, overlay up in (\\d+) ms"));
        if (logged[1].size() >= 2) {
            loggedFirst << logged[1][0];
            loggedAfter << logged[1][1];
            frozenFirst << logged[0][0];
            frozenAfter << logged[0][1];
        }
        addSteps(firstSteps, quilletApp.log(QStringLiteral("app.log")), 0);
        addSteps(laterSteps, quilletApp.log(QStringLiteral("app.log")), 1);
        quilletApp.stop();
    }
    std::printf("screen %dx%d, %d rounds (load at each start: %s; now %s)\n", screen.width(), screen.height(), rounds,
                qPrintable(loads.join(QStringLiteral(" | "))), qPrintable(BenchFigures::load()));
    release = releaseFirst + releaseLater;
    std::printf("  release -> shot in the canvas:            %s\n", qPrintable(BenchFigures::spread(release)));
    std::printf("    the first canvas after a start:         %s\n", qPrintable(BenchFigures::spread(releaseFirst)));
    std::printf("    the second canvas:                      %s\n", qPrintable(BenchFigures::spread(releaseLater)));
    std::printf("  shortcut -> overlay, first after a start: %s\n", qPrintable(BenchFigures::spread(first)));
    std::printf("  shortcut -> overlay, after a canvas:      %s\n", qPrintable(BenchFigures::spread(afterClose)));
    std::printf("  logged overlay up: first %s; after a canvas %s\n", qPrintable(BenchFigures::spread(loggedFirst)),
                qPrintable(BenchFigures::spread(loggedAfter)));
    std::printf("  logged frozen: first %s; after a canvas %s\n", qPrintable(BenchFigures::spread(frozenFirst)),
                qPrintable(BenchFigures::spread(frozenAfter)));
    printSteps("first canvas", firstSteps);
    printSteps("second canvas", laterSteps);
    return release.isEmpty() ? 1 : 0;
}
