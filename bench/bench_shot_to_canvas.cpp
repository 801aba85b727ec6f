// From the release of the selection drag to the shot shown in the canvas, timed from outside the
// application: a second X client gives the input by XTest and polls the screen. The application
// runs with a user's history: before the rounds it is started once and makes --history N entries
// (30 unless given) the way a user makes them (an area captured by the shortcut over a busy
// screen, an arrow drawn, Escape), and every round starts with that history put back. Each round
// then times the application with no history and with that one, in homes of their own: it starts
// quillet afresh over a backdrop of the bench's own (a green block on blue), presses "Capture
// area" (Ctrl+Shift+2) a second after the start, drags inside the green block and times the
// release until a managed window shows the green shot on the light canvas; the canvas is closed,
// the history put back as it was, and a second later the same is timed again. Prints, for each
// history size, min/median/max of: shortcut to the overlay for the first capture after a start
// and for the capture after a canvas closed, release to the shot in the canvas, and the figures
// the application logged, with the load beside them.
// With --peers, each round then does the same with the other screenshot tools that are installed
// (flameshot, ksnip), taking turns on the one display, and the ratios of their medians to ours
// (with the full history) are printed. They are asked for a capture by their command line, as
// they have no shortcut of their own here, so their "command -> overlay" includes what the
// command itself costs.
// Usage: bench_shot_to_canvas [--tray-notice] [--peers] [--rounds N] [--history N] [path to quillet]
// (run under scripts/bench)
#include "BenchApp.h"
#include "BenchSupport.h"
#include "PeerApp.h"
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
#include <memory>

namespace {
constexpr int defaultRounds = 10;
constexpr int defaultHistory = 30;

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

// The application's figures over the rounds, with a history of `entries`.
struct OurFigures {
    int entries = 0;
    std::shared_ptr<BenchApp> app;
    std::shared_ptr<UserHistory> history;
    QList<double> first, afterClose, releaseFirst, releaseLater, loggedFirst, loggedAfter, frozenFirst, frozenAfter;
    Steps firstSteps, laterSteps;
    QStringList loads;
    QList<double> release() const { return releaseFirst + releaseLater; }
};

// Closes the canvas and waits for the page it saved, then puts the history back as it was kept.
void closeCanvas(OurFigures &ours, XTestInput &input, ShotBackdrop &backdrop, int round, const char *which)
{
    const int before = ours.history->size();
    if (!backdrop.escapeCanvas(input))
        std::fprintf(stderr, "round %d: the %s canvas did not close\n", round + 1, which);
    ours.history->waitForMore(before);
    ours.history->restore();
}

// One round of the application: a start with the kept history, a capture a second later, another
// one a second after the first was closed.
void ourRound(OurFigures &ours, XTestInput &input, ShotBackdrop &backdrop, int round, bool sayNoTrayNotice)
{
    BenchApp &app = *ours.app;
    ours.history->restore();
    // The logs of this start alone.
    QFile::remove(app.logDir() + QStringLiteral("/app.log"));
    QFile::remove(app.logDir() + QStringLiteral("/capture.log"));
    if (!sayNoTrayNotice)
        markNoTrayNoticeSaid(app);
    if (!app.start()) {
        std::fprintf(stderr, "round %d: quillet did not start\n", round + 1);
        return;
    }
    ours.loads << BenchFigures::load();
    // A user's first shortcut a second after the start.
    QThread::msleep(1000);
    add(ours.first, shortcutToOverlay(input, backdrop));
    QThread::msleep(200);
    add(ours.releaseFirst, releaseToCanvas(input, backdrop));
    closeCanvas(ours, input, backdrop, round, "first");
    QThread::msleep(1000);
    add(ours.afterClose, shortcutToOverlay(input, backdrop));
    QThread::msleep(200);
    add(ours.releaseLater, releaseToCanvas(input, backdrop));
    closeCanvas(ours, input, backdrop, round, "second");
    const QList<QList<double>> logged = app.capturedFigures(QStringLiteral("frozen in (\\d+) ms, overlay up in (\\d+) ms"));
    if (logged[1].size() >= 2) {
        ours.loggedFirst << logged[1][0];
        ours.loggedAfter << logged[1][1];
        ours.frozenFirst << logged[0][0];
        ours.frozenAfter << logged[0][1];
    }
    addSteps(ours.firstSteps, app.log(QStringLiteral("app.log")), 0);
    addSteps(ours.laterSteps, app.log(QStringLiteral("app.log")), 1);
    app.stop();
}

void printOurs(const OurFigures &o)
{
    std::printf("quillet with %d entries in the history (load at each start: %s)\n", o.entries,
                qPrintable(o.loads.join(QStringLiteral(" | "))));
    std::printf("  release -> shot in the canvas:            %s\n", qPrintable(BenchFigures::spread(o.release())));
    std::printf("    the first canvas after a start:         %s\n", qPrintable(BenchFigures::spread(o.releaseFirst)));
    std::printf("    the second canvas:                      %s\n", qPrintable(BenchFigures::spread(o.releaseLater)));
    std::printf("  shortcut -> overlay, first after a start: %s\n", qPrintable(BenchFigures::spread(o.first)));
    std::printf("  shortcut -> overlay, after a canvas:      %s\n", qPrintable(BenchFigures::spread(o.afterClose)));
    std::printf("  logged overlay up: first %s; after a canvas %s\n", qPrintable(BenchFigures::spread(o.loggedFirst)),
                qPrintable(BenchFigures::spread(o.loggedAfter)));
    std::printf("  logged frozen: first %s; after a canvas %s\n", qPrintable(BenchFigures::spread(o.frozenFirst)),
                qPrintable(BenchFigures::spread(o.frozenAfter)));
    printSteps("first canvas", o.firstSteps);
    printSteps("second canvas", o.laterSteps);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool sayNoTrayNotice = args.removeAll(QStringLiteral("--tray-notice")) > 0;
    const bool withPeers = args.removeAll(QStringLiteral("--peers")) > 0;
    const int rounds = std::max(1, takeNumberOption(args, QStringLiteral("--rounds"), defaultRounds));
    const int entries = takeNumberOption(args, QStringLiteral("--history"), defaultHistory);
    const QString quillet = quilletPath(args);
    XTestInput input;
    if (!input.isValid()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    // The histories, made before the backdrop is up: a user's captures are of a busy screen.
    QList<OurFigures> ours;
    for (int size : {0, entries}) {
        if (!ours.isEmpty() && ours.last().entries == size)
            continue;
        OurFigures o;
        o.entries = size;
        o.app = std::make_shared<BenchApp>(quillet);
        o.history = std::make_shared<UserHistory>(*o.app);
        if (size > 0) {
            QElapsedTimer took;
            took.start();
            markNoTrayNoticeSaid(*o.app);
            const bool made = o.app->start() && o.history->fill(size, input);
            o.app->stop();
            if (!made) {
                std::fprintf(stderr, "the history of %d entries could not be made (%d made)\n", size, o.history->size());
                return 1;
            }
            std::printf("history of %d entries made by the application in %.1f s\n", o.history->size(),
                        double(took.elapsed()) / 1000);
        }
        o.history->keep();
        ours.append(std::move(o));
    }
    ShotBackdrop backdrop;
    if (!backdrop.isValid()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const QSize screen = backdrop.screenSize();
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
        for (OurFigures &o : ours)
            ourRound(o, input, backdrop, round, sayNoTrayNotice);
        for (PeerFigures &peer : peers)
            peerRound(peer, input, backdrop, round);
    }
    std::printf("screen %dx%d, %d rounds (load now %s)\n", screen.width(), screen.height(), rounds,
                qPrintable(BenchFigures::load()));
    for (const OurFigures &o : ours)
        printOurs(o);
    if (ours.size() > 1)
        std::printf("release -> shot in the canvas, median with %d entries minus with none: %+.1f ms\n",
                    ours.last().entries,
                    BenchFigures::median(ours.last().release()) - BenchFigures::median(ours.first().release()));
    for (const PeerFigures &peer : std::as_const(peers))
        printPeer(peer, BenchFigures::median(ours.last().release()));
    return ours.last().release().isEmpty() ? 1 : 0;
}
