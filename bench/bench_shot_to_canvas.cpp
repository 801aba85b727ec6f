// From the release of the selection drag to the shot shown in the canvas, timed from outside the
// application: a second X client gives the input by XTest and polls the screen. Each of the 10
// rounds starts quillet afresh over a backdrop of the bench's own (a green block on blue), presses
// "Capture area" (Ctrl+Shift+2) a second after the start, drags inside the green block and times
// the release until a managed window shows the green shot on the light canvas; the canvas is
// closed, and a second later the same is timed again. Prints min/median/max of: shortcut to the
// overlay for the first capture after a start and for the capture after a canvas closed, release
// to the shot in the canvas, and the figures the application logged, with the load beside them.
// With --peers, each round then does the same with the other screenshot tools that are installed
// (flameshot, ksnip), taking turns on the one display, and the ratios of their medians to ours
// are printed. They are asked for a capture by their command line, as they have no shortcut of
// their own here, so their "command -> overlay" includes what the command itself costs.
// Usage: bench_shot_to_canvas [--tray-notice] [--peers] [--rounds N] [path to quillet]
// (run under scripts/bench)
#include "BenchApp.h"
#include "PeerApp.h"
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

// The time from a peer's capture command to its dimmed overlay, or -1.
double commandToOverlay(PeerApp &peer, ShotBackdrop &backdrop)
{
    backdrop.repaint();
    QElapsedTimer t;
    t.start();
    peer.capture();
    const double up = ShotBackdrop::waitFor([&] { return backdrop.dimmed(); }, 8000);
    return up < 0 ? -1 : double(t.nsecsElapsed()) / 1e6;
}

// Drags across the middle of the green block and times the release until the shot can be drawn
// on, or -1: until a managed window shows it on a light canvas, or, for a tool that draws on its
// overlay, until its controls come up around the selection while the shot shows in it.
double releaseToCanvas(XTestInput &input, ShotBackdrop &backdrop,
                       PeerApp::Shows shows = PeerApp::Shows::managedCanvas)
{
    const QRect b = backdrop.block();
    const QPoint from(b.x() + b.width() / 4, b.y() + b.height() / 4), to(b.x() + b.width() * 3 / 4, b.y() + b.height() * 3 / 4);
    input.setPace(20);
    input.moveTo(from);
    input.buttonDown();
    for (int i = 1; i <= 10; ++i)
        input.moveTo(from + (to - from) * i / 10);
    QThread::msleep(150);
    const QRect selection = QRect(from, to).normalized();
    const bool aroundSelection = shows == PeerApp::Shows::controlsAroundSelection;
    const QList<uint32_t> before = aroundSelection ? backdrop.around(selection) : QList<uint32_t>();
    const auto drawable = [&] {
        if (!aroundSelection)
            return backdrop.canvasShowsShot();
        return backdrop.changedAround(selection, before) >= 24 && backdrop.showsGreenAt(selection.center());
    };
    input.setPace(0);
    QElapsedTimer t;
    t.start();
    input.buttonUp();
    const double shown = ShotBackdrop::waitFor(drawable, 8000);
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

// A peer's figures over the rounds.
struct PeerFigures {
    QString name;
    QList<double> first, later, releaseFirst, releaseLater;
    QList<double> release() const { return releaseFirst + releaseLater; }
};

// One round of a peer, as the application's: a start, a capture a second later, another one a
// second after the first was closed.
void peerRound(PeerFigures &figures, XTestInput &input, ShotBackdrop &backdrop, int round)
{
    PeerApp peer(figures.name);
    if (!peer.start()) {
        std::fprintf(stderr, "round %d: %s did not start\n", round + 1, qPrintable(figures.name));
        return;
    }
    for (int capture = 0; capture < 2; ++capture) {
        QThread::msleep(1000);
        const double up = commandToOverlay(peer, backdrop);
        add(capture == 0 ? figures.first : figures.later, up);
        if (up < 0) {
            std::fprintf(stderr, "round %d: %s showed no overlay\n", round + 1, qPrintable(figures.name));
            peer.closeCapture(input);
            continue;
        }
        QThread::msleep(200);
        add(capture == 0 ? figures.releaseFirst : figures.releaseLater, releaseToCanvas(input, backdrop, peer.shows()));
        QThread::msleep(200);
        peer.closeCapture(input);
        if (ShotBackdrop::waitFor([&] { return !backdrop.dimmed() && !backdrop.canvasShowsShot(); }, 3000) < 0)
            std::fprintf(stderr, "round %d: %s's capture did not close\n", round + 1, qPrintable(figures.name));
    }
    peer.stop();
}

void printPeer(const PeerFigures &p, double ours)
{
    const double theirs = BenchFigures::median(p.release());
    std::printf("%s (release -> shot drawable: %s)\n", qPrintable(p.name),
                PeerApp(p.name).shows() == PeerApp::Shows::controlsAroundSelection
                    ? "its tool buttons around the selection on the overlay"
                    : "a managed window shows the shot on a light canvas");
    std::printf("  release -> shot drawable:                 %s\n", qPrintable(BenchFigures::spread(p.release())));
    std::printf("    the first capture after a start:        %s\n", qPrintable(BenchFigures::spread(p.releaseFirst)));
    std::printf("    the second capture:                     %s\n", qPrintable(BenchFigures::spread(p.releaseLater)));
    std::printf("  command -> overlay, first after a start:  %s\n", qPrintable(BenchFigures::spread(p.first)));
    std::printf("  command -> overlay, after a capture:      %s\n", qPrintable(BenchFigures::spread(p.later)));
    if (theirs > 0 && ours > 0)
        std::printf("  ratio of medians, release -> drawable: %s / quillet = %.2f\n", qPrintable(p.name), theirs / ours);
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
    const bool withPeers = args.removeAll(QStringLiteral("--peers")) > 0;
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
    QList<PeerFigures> peers;
    for (const QString &name : PeerApp::known()) {
        if (!withPeers)
            break;
        if (PeerApp(name).isValid())
            peers.append({name, {}, {}, {}, {}});
        else
            std::fprintf(stderr, "%s is not installed (or no dbus-daemon): left out\n", qPrintable(name));
    }
    // A program's very first start on a machine builds its caches (fonts, for one) and can take
    // seconds: each peer shows its overlay once, untimed, before the rounds, as the application
    // has been built and run before a benchmark.
    for (const PeerFigures &peer : std::as_const(peers)) {
        PeerApp warm(peer.name);
        if (warm.start()) {
            commandToOverlay(warm, backdrop);
            warm.closeCapture(input);
        }
    }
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
        for (PeerFigures &peer : peers)
            peerRound(peer, input, backdrop, round);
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
    for (const PeerFigures &peer : std::as_const(peers))
        printPeer(peer, BenchFigures::median(release));
    return release.isEmpty() ? 1 : 0;
}
