// From the release of the selection drag to the shot shown in the canvas, timed from outside the
// application, in a user's state: a second X client gives the input by XTest and polls the screen.
// The application is started once and left running, as a user leaves it all day: it first makes
// --history N entries (30 unless given) the way a user makes them (an area captured by the
// shortcut over a busy screen, an arrow drawn, Escape), and that history is put back after each
// canvas. Before each capture another program's window is made active, as a user is always in a
// browser, an editor or a chat: one with a desktop entry and a themed icon (FrontProgram), so the
// canvas names it and shows its icon as the application to paste into. Each round presses
// "Capture area" (Ctrl+Shift+2) over a backdrop of the bench's own (a green block on blue), times
// the shortcut until the overlay dims the screen, drags inside the green block and times the
// release until a managed window shows the green shot on the light canvas; Escape closes it.
// With --peers, the other screenshot tools that are installed (flameshot, ksnip) take their turns
// in each round on the same display, with the same program in front, and the ratios of their
// medians to ours are printed. They are asked for a capture by their command line, as they have
// no shortcut of their own here, so their "command -> overlay" includes what the command costs.
// With --busy N, N processes that keep a processor busy each run beside it all (a loaded machine).
// With --no-front, no other program's window is made active (the desktop is in front), to compare.
// Prints min/median/max of shortcut -> overlay and release -> canvas, the application's logged
// freeze and overlay times and its logged canvas steps, the peers' figures and the ratios, with
// the load.
// Usage: bench_shot_to_canvas [--tray-notice] [--peers] [--rounds N] [--history N] [--busy N]
//        [--no-front] [path to quillet]   (run under scripts/bench)
#include "BenchApp.h"
#include "BenchSupport.h"
#include "BusyLoad.h"
#include "FrontProgram.h"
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
// A user's pause between coming to the other program and pressing the shortcut.
constexpr int frontPauseMs = 600;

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
    const QRect selection = pressAndDragAcross(input, backdrop.block());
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

// The steps the application logged for each canvas it opened ("canvas open: window 3.1, ..."),
// each step's times in order, leaving out the first `skip` canvases (the history's).
using Steps = QList<QPair<QString, QList<double>>>;

Steps loggedSteps(const QByteArray &log, int skip)
{
    Steps steps;
    int seen = 0;
    for (const QByteArray &line : log.split('\n')) {
        const int at = line.indexOf("canvas open: ");
        if (at < 0 || seen++ < skip)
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
    return steps;
}

int canvasesLogged(const QByteArray &log)
{
    return int(log.count("canvas open: "));
}

// One program's figures over the rounds.
struct Figures {
    QString name;
    QList<double> overlay, release;
};

// The user comes to the other program (when there is one) and pauses before the capture.
void comeToTheFront(FrontProgram *front, int round)
{
    if (front && !front->activate())
        std::fprintf(stderr, "round %d: the other program did not come to the front\n", round + 1);
    QThread::msleep(frontPauseMs);
}

// A peer's turn: the other program in front, a capture, the release, the capture closed.
void peerTurn(Figures &figures, PeerApp &peer, XTestInput &input, ShotBackdrop &backdrop, FrontProgram *front,
              int round)
{
    comeToTheFront(front, round);
    const double up = commandToOverlay(peer, backdrop);
    add(figures.overlay, up);
    if (up < 0) {
        std::fprintf(stderr, "round %d: %s showed no overlay\n", round + 1, qPrintable(figures.name));
        peer.closeCapture(input);
        return;
    }
    QThread::msleep(200);
    add(figures.release, releaseToCanvas(input, backdrop, peer.shows()));
    QThread::msleep(200);
    peer.closeCapture(input);
    if (ShotBackdrop::waitFor([&] { return !backdrop.dimmed() && !backdrop.canvasShowsShot(); }, 3000) < 0)
        std::fprintf(stderr, "round %d: %s's capture did not close\n", round + 1, qPrintable(figures.name));
}

// Our turn: the other program in front, the shortcut, the release, Escape; then the history is
// put back as it was kept once the canvas's page is saved.
void ourTurn(Figures &figures, UserHistory &history, XTestInput &input, ShotBackdrop &backdrop, FrontProgram *front,
             int round)
{
    comeToTheFront(front, round);
    const double up = shortcutToOverlay(input, backdrop);
    add(figures.overlay, up);
    if (up < 0) {
        std::fprintf(stderr, "round %d: quillet showed no overlay\n", round + 1);
        return;
    }
    QThread::msleep(200);
    const QStringList before = history.entries();
    add(figures.release, releaseToCanvas(input, backdrop));
    if (!backdrop.escapeCanvas(input))
        std::fprintf(stderr, "round %d: the canvas did not close\n", round + 1);
    // The page is saved as the canvas closes: a new newest entry (the oldest may go, at the limit).
    ShotBackdrop::waitFor([&] { return history.entries() != before; }, 3000);
    history.restore();
}

void printFigures(const Figures &f, const char *overlayWord, const char *releaseWord)
{
    std::printf("  %s %s\n", releaseWord, qPrintable(BenchFigures::spread(f.release)));
    std::printf("  %s %s\n", overlayWord, qPrintable(BenchFigures::spread(f.overlay)));
}

void printRatio(const char *what, const QString &peer, double theirs, double ours)
{
    if (theirs > 0 && ours > 0)
        std::printf("  ratio of medians, %s: %s / quillet = %.2f\n", what, qPrintable(peer), theirs / ours);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication core(argc, argv);
    // Each line as it is printed, also into a file (a profiler can follow the run).
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList args = core.arguments().mid(1);
    const bool sayNoTrayNotice = args.removeAll(QStringLiteral("--tray-notice")) > 0;
    const bool withPeers = args.removeAll(QStringLiteral("--peers")) > 0;
    const bool noFront = args.removeAll(QStringLiteral("--no-front")) > 0;
    const int rounds = std::max(1, takeNumberOption(args, QStringLiteral("--rounds"), defaultRounds));
    const int entries = takeNumberOption(args, QStringLiteral("--history"), defaultHistory);
    const int busy = takeNumberOption(args, QStringLiteral("--busy"), 0);
    const QString quillet = quilletPath(args);
    XTestInput input;
    if (!input.isValid()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    BenchApp app(quillet);
    UserHistory history(app);
    if (!FrontProgram::install(QDir(app.logDir() + QStringLiteral("/../../XDG_DATA_HOME")).absolutePath())) {
        std::fprintf(stderr, "the other program's desktop entry could not be written\n");
        return 1;
    }
    if (!sayNoTrayNotice)
        markNoTrayNoticeSaid(app);
    if (!app.start()) {
        std::fprintf(stderr, "quillet did not start\n");
        return 1;
    }
    // The history, made before the backdrop is up: a user's captures are of a busy screen.
    if (entries > 0) {
        QElapsedTimer took;
        took.start();
        if (!history.fill(entries, input)) {
            std::fprintf(stderr, "the history of %d entries could not be made (%d made)\n", entries, history.size());
            return 1;
        }
        std::printf("history of %d entries made by the application in %.1f s\n", history.size(),
                    double(took.elapsed()) / 1000);
    }
    history.keep();
    ShotBackdrop backdrop;
    const std::unique_ptr<FrontProgram> front = noFront ? nullptr : std::make_unique<FrontProgram>();
    if (!backdrop.isValid() || (front && !front->isValid())) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const QSize screen = backdrop.screenSize();
    std::vector<std::unique_ptr<PeerApp>> peers;
    QList<Figures> peerFigures;
    for (const QString &name : PeerApp::known()) {
        if (!withPeers)
            break;
        auto peer = std::make_unique<PeerApp>(name);
        // A program's very first start on a machine builds its caches (fonts, for one) and can
        // take seconds: each peer shows its overlay once, untimed, before the rounds, as the
        // application has made its history before them.
        if (!peer->isValid() || !peer->start()) {
            std::fprintf(stderr, "%s is not installed (or no dbus-daemon): left out\n", qPrintable(name));
            continue;
        }
        commandToOverlay(*peer, backdrop);
        peer->closeCapture(input);
        peers.push_back(std::move(peer));
        peerFigures.append({name, {}, {}});
    }
    const QByteArray logBefore = app.log(QStringLiteral("app.log"));
    const int historyCanvases = canvasesLogged(logBefore);
    const int historyCaptures = int(app.capturedFigures(QStringLiteral("frozen in (\\d+) ms, overlay up in (\\d+) ms"))[0].size());
    Figures ours{QStringLiteral("quillet"), {}, {}};
    QStringList loads;
    {
        const BusyLoad load(busy);
        if (busy > 0)
            std::printf("%d busy processes run beside the rounds\n", load.count());
        // The load settles before the first round.
        QThread::msleep(busy > 0 ? 2000 : 0);
        std::printf("the rounds start (quillet's process id %lld)\n", app.pid());
        for (int round = 0; round < rounds; ++round) {
            loads << BenchFigures::load();
            ourTurn(ours, history, input, backdrop, front.get(), round);
            for (size_t i = 0; i < peers.size(); ++i)
                peerTurn(peerFigures[qsizetype(i)], *peers[i], input, backdrop, front.get(), round);
        }
    }
    std::printf("screen %dx%d, %d rounds, %d entries in the history, %s in front before each capture, %d busy "
                "processes (load at each round: %s)\n",
                screen.width(), screen.height(), rounds, history.size(), front ? "another program" : "nothing", busy,
                qPrintable(loads.join(QStringLiteral(" | "))));
    std::printf("quillet\n");
    printFigures(ours, "shortcut -> overlay:        ", "release -> shot in the canvas:");
    const QList<QList<double>> logged = app.capturedFigures(QStringLiteral("frozen in (\\d+) ms, overlay up in (\\d+) ms"));
    std::printf("  logged overlay up: %s; logged frozen: %s\n",
                qPrintable(BenchFigures::spread(logged[1].mid(historyCaptures))),
                qPrintable(BenchFigures::spread(logged[0].mid(historyCaptures))));
    std::printf("  logged steps (median ms since the release):");
    for (const auto &[name, times] : loggedSteps(app.log(QStringLiteral("app.log")), historyCanvases))
        std::printf(" %s %.1f,", qPrintable(name), BenchFigures::median(times));
    std::printf("\n");
    const double ourRelease = BenchFigures::median(ours.release), ourOverlay = BenchFigures::median(ours.overlay);
    for (qsizetype i = 0; i < peerFigures.size(); ++i) {
        const Figures &p = peerFigures[i];
        const bool onOverlay = peers[size_t(i)]->shows() == PeerApp::Shows::controlsAroundSelection;
        std::printf("%s (release -> shot drawable: %s)\n", qPrintable(p.name),
                    onOverlay ? "its tool buttons around the selection on the overlay"
                              : "a managed window shows the shot on a light canvas");
        printFigures(p, "command -> overlay:         ", "release -> shot drawable:    ");
        printRatio("release -> drawable", p.name, BenchFigures::median(p.release), ourRelease);
        printRatio("shortcut or command -> overlay", p.name, BenchFigures::median(p.overlay), ourOverlay);
    }
    for (const auto &peer : peers)
        peer->stop();
    app.stop();
    return ours.release.isEmpty() ? 1 : 0;
}
