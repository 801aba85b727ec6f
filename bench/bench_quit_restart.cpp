// Quit and restart of the running application, timed from outside, with the load of the machine.
//  - quit at a first start: quillet starts in a home of its own that has not been welcomed, so the
//    welcome window (a Qt Quick window) is open; SIGTERM (what the end of a session sends), timed
//    until the process has ended.
//  - quit with a 30-page canvas: the history holds one canvas of 30 pages (pictures of 1920 x 1080,
//    saved as the application saves them); quillet starts with --reopen, which opens that canvas
//    again; an arrow is drawn on every page (a drag, Escape, the up arrow to the page before), so
//    that the quit writes all 30; then the quit at once, by each of its roads in turn: SIGTERM,
//    SIGINT, Ctrl+Q in the canvas and "quillet --quit". The log's "quit" line, written once the
//    quit-time saves are on disk, splits the time into the saves and the rest after them (the
//    figure to keep under 1 s).
//  - quit with a big page: one entry of 40,000 arrows reopened, and the quit (each road) as soon as
//    its canvas is open, while its pictures are still being drawn on the lowered workers: nothing
//    the user asked for is pending, so the process should end within a second.
//  - restart with that canvas: "Restart Quillet™" chosen in the tray menu (a trayer tray host
//    runs), timed from the key until the old process has ended, until the new one shows the
//    canvas again ("canvas opened", once all its pages are read on a worker) and until it has
//    finished its launch and answers again ("launch: started"). Restarts run with quillet's parent reaping it at
//    once (a shell, a launcher that waits for it) and with a parent that never does (a launcher
//    busy with something else: the ended process stays a zombie until that parent goes). Two
//    copies running at once are looked for all along.
//  - a save, then a quit or a kill: a 4K picture opened, an arrow, Ctrl+S (its canvas of one page
//    closes), and once the file is there "quillet --quit", timed from the file to the process's
//    end, or a SIGKILL a second after the file, which must leave the page in the history; with the
//    application's two processors quiet, then with four busy loops on them.
// Prints min/median/max of each figure. With --busy N, N processes that keep a processor busy each
// run beside it (the save rounds keep their own load). --saves runs the save rounds alone.
// Usage: bench_quit_restart [--rounds N] [--busy N] [--saves] [path to quillet]   (run under scripts/bench)
#include "BenchApp.h"
#include "BenchSupport.h"
#include "BusyLoad.h"
#include "CanvasHistory.h"
#include "MarkedEntries.h"
#include "ProcessState.h"
#include "XTestInput.h"
#include "../tests/launch/ProcessWindows.h"

#include "export/SamplePicture.h"
#include "platform/WindowList.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <X11/keysym.h>

#include <csignal>

#include <csignal>
#include <cstdio>
#include <optional>

namespace {
constexpr int pages = 30;

bool hasEnded(qint64 pid)
{
    const char state = processState(pid);
    return state == 0 || state == 'Z';
}

// Waits until done() holds, polling every millisecond; false after timeoutMs.
template<typename Done>
bool waitFor(Done done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(1);
    }
    return true;
}

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// The activity log's lines that end in `message`, as wall-clock times in ms.
QList<qint64> logTimes(const BenchApp &app, const QByteArray &message, bool exact = true)
{
    QList<qint64> times;
    for (const QByteArray &line : app.log(QStringLiteral("app.log")).split('\n')) {
        const qsizetype blank = line.indexOf(' ');
        if (blank < 0)
            continue;
        const QByteArray text = line.mid(blank + 1);
        if (exact ? text != message : !text.startsWith(message))
            continue;
        const QDateTime when = QDateTime::fromString(QString::fromLatin1(line.left(blank)), Qt::ISODateWithMs);
        if (when.isValid())
            times << when.toMSecsSinceEpoch();
    }
    return times;
}

// The application as its launcher starts it: with the launcher waiting for it (and so reaping
// it as it ends), or with a launcher that never waits for its children.
class Launched
{
public:
    Launched(const QProcessEnvironment &env, const QString &quillet, bool reaped, bool reopen = true)
        : m_reaped(reaped)
    {
        m_launcher.setProcessEnvironment(env);
        m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (reaped) {
            m_launcher.start(quillet, reopen ? QStringList{QStringLiteral("--reopen")} : QStringList());
            m_launcher.waitForStarted();
            m_pid = m_launcher.processId();
        } else {
            // The shell leaves quillet running and becomes a sleep, which never waits for it.
            m_launcher.start(QStringLiteral("/bin/sh"),
                             {QStringLiteral("-c"), QStringLiteral("\"$0\" --reopen & echo $!; exec /bin/sleep 100000"),
                              quillet});
            if (m_launcher.waitForReadyRead(10000))
                m_pid = m_launcher.readLine().trimmed().toLongLong();
        }
    }
    ~Launched()
    {
        if (m_pid > 0 && !hasEnded(m_pid))
            ::kill(pid_t(m_pid), SIGKILL);
        m_launcher.kill();
        m_launcher.waitForFinished(3000);
    }
    qint64 pid() const { return m_pid; }
    // The launcher that waits for quillet reaps it as it ends.
    void reap()
    {
        if (m_reaped)
            m_launcher.waitForFinished(5000);
    }

private:
    QProcess m_launcher;
    qint64 m_pid = 0;
    bool m_reaped;
};

// The live copies of the application that run in this home, by their environment. A child that a
// copy forks is the same program until it has loaded another one (the session bus library forks
// one at start to look for dbus-launch when no bus is set): a child of a copy is not counted, nor
// is a process of one thread, which no running copy is: the restart helper is started by a child
// that forks again and ends, so the grandchild has no parent among the copies until it loads the
// shell.
QList<qint64> copiesIn(const QString &quillet, const QProcessEnvironment &env)
{
    const QString binary = QFileInfo(quillet).canonicalFilePath();
    const QByteArray state = "XDG_STATE_HOME=" + env.value(QStringLiteral("XDG_STATE_HOME")).toLocal8Bit();
    QHash<qint64, qint64> parents;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number || hasEnded(pid) || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != binary)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(state)
            || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.value(17).toLongLong() <= 1)
            continue;
        parents.insert(pid, fields.value(1).toLongLong());
    }
    QList<qint64> pids;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it)
        if (!parents.contains(it.value()))
            pids << it.key();
    return pids;
}

// Ends every copy running in this home (a round that went wrong may leave one): SIGTERM, then
// SIGKILL for what has not ended a minute later.
void endAll(const QString &quillet, const QProcessEnvironment &env)
{
    for (qint64 pid : copiesIn(quillet, env))
        ::kill(pid_t(pid), SIGTERM);
    if (waitFor([&] { return copiesIn(quillet, env).isEmpty(); }, 60000))
        return;
    for (qint64 pid : copiesIn(quillet, env))
        ::kill(pid_t(pid), SIGKILL);
    waitFor([&] { return copiesIn(quillet, env).isEmpty(); }, 5000);
}

struct QuitFigures {
    QList<double> total, saves, afterSaves;
};

// The roads of a quit.
enum class Quit { sigterm, sigint, controlQ, quitOption };
constexpr Quit quitRoads[] = {Quit::sigterm, Quit::sigint, Quit::controlQ, Quit::quitOption};
const char *roadName(Quit how)
{
    switch (how) {
    case Quit::sigterm: return "SIGTERM";
    case Quit::sigint: return "SIGINT";
    case Quit::controlQ: return "Ctrl+Q";
    case Quit::quitOption: return "--quit";
    }
    return "";
}

struct Figures {
    QuitFigures welcome, canvas[4], bigPage[4];
    QList<double> restartEnded[2], restartStarted[2], restartCanvas[2];
    int twoCopies = 0;
    QStringList loads;
};

// Waits until a start has opened the canvas and finished its launch.
bool canvasOpens(const BenchApp &app, int opened, int started)
{
    return waitFor([&] {
        return logTimes(app, "canvas opened", false).size() > opened && logTimes(app, "launch: started").size() > started;
    }, 60000);
}

// The canvas window of the process: its largest managed window on screen.
std::optional<QRect> canvasBounds(qint64 pid)
{
    std::optional<QRect> best;
    for (const WindowListEntry &w : WindowList::shared().onScreenWindows())
        if (w.pid == pid && w.layer == 0 && w.bounds && (!best || w.bounds->width() > best->width()))
            best = w.bounds->toRect();
    return best;
}

// Draws an arrow on each page of the reopened canvas, a page after the other, as a user going
// through them: a drag across the middle of the page, Escape to end its selection, the up arrow
// to the page before (the reopened canvas shows its last page). The quit follows at once, as a
// user's Ctrl+Q after the last arrow.
bool changeEveryPage(qint64 pid)
{
    std::optional<QRect> canvas;
    if (!waitFor([&] { return (canvas = canvasBounds(pid)).has_value(); }, 10000))
        return false;
    XTestInput input;
    input.setPace(15);
    const QPoint middle = canvas->center();
    for (int page = 0; page < pages; ++page) {
        const QPoint shift((page % 6) * 12, (page / 6) * 10);
        input.drag(middle - QPoint(120, 60) + shift, middle + QPoint(60, 40) + shift, 8);
        QThread::msleep(120);
        input.chord({}, XK_Escape);
        QThread::msleep(60);
        input.chord({}, XK_Up);
        QThread::msleep(250); // the next page is shown
    }
    return true;
}

// The arrows on the history's pages and how many pages hold one (each canvas round adds an
// arrow to every page).
QString arrowsInHistory()
{
    int arrows = 0, pagesWith = 0;
    const QString history = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Vellum/History");
    for (const QString &entry : QDir(history).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile json(history + QLatin1Char('/') + entry + QStringLiteral("/canvas.json"));
        const int n = json.open(QIODevice::ReadOnly) ? int(json.readAll().count("\"arrow\"")) : 0;
        arrows += n;
        pagesWith += n > 0;
    }
    return QStringLiteral("%1 arrows on %2 pages").arg(arrows).arg(pagesWith);
}

// Asks the process to quit by one of the roads.
void askToQuit(Quit how, qint64 pid, const QProcessEnvironment &env, const QString &quillet, QProcess &quitter)
{
    switch (how) {
    case Quit::sigterm:
        ::kill(pid_t(pid), SIGTERM);
        break;
    case Quit::sigint:
        ::kill(pid_t(pid), SIGINT);
        break;
    case Quit::controlQ: {
        XTestInput input;
        input.chord({XK_Control_L}, XK_q);
        break;
    }
    case Quit::quitOption:
        quitter.setProcessEnvironment(env);
        quitter.setStandardOutputFile(QProcess::nullDevice());
        quitter.start(quillet, {QStringLiteral("--quit")});
        break;
    }
}

// A start (with the canvas reopened, or a first start that shows the welcome window), then a quit
// by one of its roads. changes: an arrow on every page first (the 30-page canvas), or none (the
// big page: the quit comes as soon as the canvas is open).
void quitRound(QuitFigures &q, QStringList &loads, const BenchApp &app, const QProcessEnvironment &env,
               const QString &quillet, bool reopen, Quit how = Quit::sigterm, bool changes = true)
{
    const int opened = int(logTimes(app, "canvas opened", false).size());
    const int started = int(logTimes(app, "launch: started").size());
    Launched launched(env, quillet, true, reopen);
    if (!canvasOpens(app, reopen ? opened : -1, started)) {
        std::fprintf(stderr, "quit round: the start did not finish\n");
        return;
    }
    if (changes) {
        QThread::msleep(1500); // the windows are drawn, the canvas's own autosave has run
        if (reopen && !changeEveryPage(launched.pid())) {
            std::fprintf(stderr, "quit round: the canvas window was not found\n");
            return;
        }
    } else if (!waitFor([&] { return canvasBounds(launched.pid()).has_value(); }, 10000)) {
        std::fprintf(stderr, "quit round: the canvas window was not found\n");
        return;
    }
    loads << BenchFigures::load();
    const int quits = int(logTimes(app, "quit").size());
    const qint64 asked = nowMs();
    QProcess quitter;
    askToQuit(how, launched.pid(), env, quillet, quitter);
    if (!waitFor([&] { return hasEnded(launched.pid()); }, 120000)) {
        std::fprintf(stderr, "quit round (%s): the process did not end within 120 s; the log ends:\n%s\n", roadName(how),
                     app.log(QStringLiteral("app.log")).right(600).constData());
        return;
    }
    const qint64 ended = nowMs();
    launched.reap();
    const QList<qint64> quit = logTimes(app, "quit");
    q.total << double(ended - asked);
    if (quit.size() > quits) {
        q.saves << double(quit.last() - asked);
        q.afterSaves << double(ended - quit.last());
        std::fprintf(stderr, "quit (%s, %s): %.0f ms, saves %.0f ms, after them %.0f ms%s\n",
                     reopen ? (changes ? "canvas" : "big page") : "welcome", roadName(how), q.total.last(),
                     q.saves.last(), q.afterSaves.last(),
                     reopen && changes ? qPrintable(QStringLiteral(", %1 in the history").arg(arrowsInHistory())) : "");
    }
    quitter.waitForFinished(5000);
}

// The tray host's window, where the application's icon sits.
std::optional<QRectF> trayBounds(qint64 trayer)
{
    for (const WindowListEntry &w : WindowList::shared().onScreenWindows())
        if (w.pid == trayer && w.bounds && !w.bounds->isEmpty())
            return w.bounds;
    return std::nullopt;
}

// How many pop-up windows (menus, and the capture windows kept mapped out of sight) of a process
// are mapped.
int popupsOf(qint64 pid)
{
    int n = 0;
    for (const ProcessWindows::TopWindow &w : ProcessWindows::of(pid))
        n += w.mapped && w.overrideRedirect;
    return n;
}

void restartRound(Figures &f, const BenchApp &app, const QProcessEnvironment &env, const QString &quillet,
                  qint64 trayer, bool reaped)
{
    const int opened = int(logTimes(app, "canvas opened", false).size());
    const int started = int(logTimes(app, "launch: started").size());
    auto launched = std::make_unique<Launched>(env, quillet, reaped);
    const qint64 old = launched->pid();
    if (old <= 0 || !canvasOpens(app, opened, started)) {
        std::fprintf(stderr, "restart round: the canvas did not open\n");
        return;
    }
    QThread::msleep(1500);
    if (!changeEveryPage(old)) {
        std::fprintf(stderr, "restart round: the canvas window was not found\n");
        return;
    }
    f.loads << BenchFigures::load();
    XTestInput input;
    bool open = false;
    for (int attempt = 0; attempt < 3 && !open; ++attempt) {
        const std::optional<QRectF> tray = trayBounds(trayer);
        if (!tray)
            break;
        const int popups = popupsOf(old);
        input.moveTo(tray->center().toPoint());
        input.buttonDown(1);
        input.buttonUp(1);
        open = waitFor([&] { return popupsOf(old) > popups; }, 5000);
    }
    if (!open) {
        const std::optional<QRectF> tray = trayBounds(trayer);
        std::fprintf(stderr, "restart round: the tray menu did not open (tray at %s)\n",
                     tray ? qPrintable(QStringLiteral("%1,%2 %3x%4").arg(tray->x()).arg(tray->y()).arg(tray->width()).arg(tray->height())) : "nowhere");
        return;
    }
    QThread::msleep(100);
    input.chord({}, XK_Up);
    input.chord({}, XK_Up);
    const qint64 asked = nowMs();
    input.chord({}, XK_Return);
    const int slot = reaped ? 0 : 1;
    // Two copies at once are looked for while the old one ends.
    bool two = false;
    const bool ended = waitFor([&] {
        two = two || copiesIn(quillet, env).size() > 1;
        return hasEnded(old);
    }, 120000);
    launched->reap();
    if (!ended) {
        std::fprintf(stderr, "restart round: the old process did not end within 120 s; the log ends:\n%s\n",
                     app.log(QStringLiteral("app.log")).right(600).constData());
        return;
    }
    f.restartEnded[slot] << double(nowMs() - asked);
    if (!canvasOpens(app, opened + 1, started + 1)) {
        std::fprintf(stderr, "restart round: the new copy did not open the canvas\n");
        return;
    }
    f.restartStarted[slot] << double(logTimes(app, "launch: started").last() - asked);
    f.restartCanvas[slot] << double(logTimes(app, "canvas opened", false).last() - asked);
    const QList<qint64> copies = copiesIn(quillet, env);
    two = two || copies.size() > 1;
    f.twoCopies += two;
    std::fprintf(stderr, "restart (%s): ended %.0f, canvas %.0f, answering %.0f ms, %s in the history\n",
                 reaped ? "reaped" : "not reaped", f.restartEnded[slot].last(), f.restartCanvas[slot].last(),
                 f.restartStarted[slot].last(), qPrintable(arrowsInHistory()));
}
// The processors the application runs on in the save rounds, and busy loops kept on the same
// ones: its cores busy, as a user's with a build beside it.
const QString appCores = QStringLiteral("0,1");

struct SaveFigures {
    QList<double> quit; // from the saved file to the process's end
    int kills = 0, kept = 0; // SIGKILLs a second after the file, and those that left the page in the history
    QStringList loads;
};

// The entries of the history.
QStringList historyEntries()
{
    return QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Vellum/History"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// Whether an entry not among `before` holds an arrow.
bool newEntryWithAnArrow(const QStringList &before)
{
    const QString history = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Vellum/History");
    for (const QString &entry : historyEntries()) {
        QFile json(history + QLatin1Char('/') + entry + QStringLiteral("/canvas.json"));
        if (!before.contains(entry) && json.open(QIODevice::ReadOnly) && json.readAll().contains("\"arrow\""))
            return true;
    }
    return false;
}

// A 4K picture opened (its canvas closes when saved), an arrow drawn across it, Ctrl+S, and once
// the saved file is there: "quillet --quit" (timed until the process has ended) or, with kill, a
// SIGKILL a second later (is the page, arrow and all, in the history?). The application and
// `busy` loops run on the same two processors.
void saveRound(SaveFigures &f, const BenchApp &app, const QProcessEnvironment &env, const QString &quillet,
               const QString &picture, const QString &saves, int busy, bool kill)
{
    std::vector<std::unique_ptr<QProcess>> loops;
    for (int i = 0; i < busy; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral("taskset"), {QStringLiteral("-c"), appCores, QStringLiteral("sh"), QStringLiteral("-c"),
                                             QStringLiteral("while :; do :; done")});
        if (p->waitForStarted())
            loops.push_back(std::move(p));
    }
    QDir(saves).removeRecursively();
    const QStringList entriesBefore = historyEntries();
    const int opened = int(logTimes(app, "canvas opened", false).size());
    QProcess launched;
    launched.setProcessEnvironment(env);
    launched.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    launched.setStandardOutputFile(QProcess::nullDevice());
    launched.start(QStringLiteral("taskset"), {QStringLiteral("-c"), appCores, quillet, picture});
    const auto stopLoops = [&] {
        for (const auto &p : loops) {
            p->kill();
            p->waitForFinished(2000);
        }
    };
    std::optional<QRect> canvas;
    if (!launched.waitForStarted() || !waitFor([&] { return logTimes(app, "canvas opened", false).size() > opened; }, 120000)
        || !waitFor([&] { return (canvas = canvasBounds(launched.processId())).has_value(); }, 60000)) {
        std::fprintf(stderr, "save round: the canvas did not open\n");
        stopLoops();
        return;
    }
    QThread::msleep(1500); // the canvas is drawn and answers
    XTestInput input;
    input.setPace(15);
    input.drag(canvas->center() - QPoint(150, 80), canvas->center() + QPoint(80, 50), 8);
    QThread::msleep(300);
    input.chord({}, XK_Escape);
    QThread::msleep(200);
    f.loads << BenchFigures::load();
    input.chord({XK_Control_L}, XK_s);
    if (!waitFor([&] { return !QDir(saves).entryList({QStringLiteral("*.png")}).isEmpty(); }, 120000)) {
        std::fprintf(stderr, "save round: no file was saved\n");
        launched.kill();
        launched.waitForFinished(5000);
        stopLoops();
        return;
    }
    const qint64 saved = nowMs();
    const qint64 pid = launched.processId();
    if (kill) {
        QThread::msleep(1000);
        ::kill(pid_t(pid), SIGKILL);
        launched.waitForFinished(10000);
        ++f.kills;
        const bool kept = newEntryWithAnArrow(entriesBefore);
        f.kept += kept;
        std::fprintf(stderr, "save, then SIGKILL 1 s after the file: the page %s the history\n",
                     kept ? "is in" : "is NOT in");
    } else {
        QProcess quitter;
        quitter.setProcessEnvironment(env);
        quitter.setStandardOutputFile(QProcess::nullDevice());
        quitter.start(quillet, {QStringLiteral("--quit")});
        if (!waitFor([&] { return hasEnded(pid); }, 300000)) {
            std::fprintf(stderr, "save round: the process did not end within 300 s\n");
            launched.kill();
        } else {
            f.quit << double(nowMs() - saved);
            std::fprintf(stderr, "save, then --quit: ended %.0f ms after the file\n", f.quit.last());
        }
        launched.waitForFinished(10000);
        quitter.waitForFinished(10000);
    }
    stopLoops();
}
} // namespace

int main(int argc, char **argv)
{
    QGuiApplication qapp(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const int rounds = std::max(1, takeNumberOption(args, QStringLiteral("--rounds"), 5));
    const int busy = takeNumberOption(args, QStringLiteral("--busy"), 0);
    // --saves: only the rounds of a save followed by a quit or a kill, with the app's processors
    // quiet and then busy.
    const bool savesOnly = args.removeAll(QStringLiteral("--saves")) > 0;
    const QString quillet = quilletPath(args);

    BenchApp firstStart(quillet, QByteArray("{}"));
    markNoTrayNoticeSaid(firstStart);
    QProcessEnvironment firstEnv = BenchApp::homeEnvironment(QDir(firstStart.logDir() + QStringLiteral("/../..")).absolutePath());
    firstEnv.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    BenchApp app(quillet);
    markNoTrayNoticeSaid(app);
    const QString home = QDir(app.logDir() + QStringLiteral("/../..")).absolutePath();
    const QProcessEnvironment env = BenchApp::homeEnvironment(home);
    // The history is written by this process into the application's home, with its preferences.
    for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qputenv(var, env.value(QLatin1String(var)).toLocal8Bit());
    if (!saveCanvasHistory(pages, [](int page) { return samplePicture(1920, 1080, page); }, 1)) {
        std::fprintf(stderr, "cannot write the history\n");
        return 1;
    }

    // A tray host for the restart's menu; no status-notifier host, so the icon goes to it.
    QProcessEnvironment trayEnv = QProcessEnvironment::systemEnvironment();
    trayEnv.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcessEnvironment appEnv = env;
    appEnv.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess trayer;
    trayer.setProcessEnvironment(trayEnv);
    trayer.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "request",
                                            "--height", "24", "--SetDockType", "true", "--expand", "true"});
    if (!trayer.waitForStarted(5000)) {
        std::fprintf(stderr, "trayer did not start: %s\n", qPrintable(trayer.errorString()));
        return 1;
    }
    QThread::msleep(500);

    // A save of a 4K page, then a quit or a kill, with the app's own two processors quiet and with
    // four loops on them.
    SaveFigures saveFigures[2];
    {
        const QString saves = home + QStringLiteral("/Saves");
        QFile prefs(env.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/Quillet/preferences.json"));
        const QByteArray kept = prefs.open(QIODevice::ReadOnly) ? prefs.readAll() : QByteArray();
        prefs.close();
        if (prefs.open(QIODevice::WriteOnly))
            prefs.write(QStringLiteral(R"({"onboarding.done": true, "export.folder": "%1"})").arg(saves).toUtf8());
        prefs.close();
        const QString picture = home + QStringLiteral("/4k.png");
        samplePicture(3840, 2160, 3).save(picture);
        for (int loaded = 0; loaded < 2; ++loaded) {
            for (int round = 0; round < rounds; ++round) {
                for (bool kill : {false, true}) {
                    saveRound(saveFigures[loaded], app, appEnv, quillet, picture, saves, loaded ? 4 : 0, kill);
                    endAll(quillet, appEnv);
                }
            }
        }
        if (prefs.open(QIODevice::WriteOnly))
            prefs.write(kept);
    }
    const auto printSaves = [&] {
        for (int loaded = 0; loaded < 2; ++loaded) {
            const SaveFigures &sf = saveFigures[loaded];
            std::printf("a 4K page saved, its canvas closed by the save (processors %s, %s)\n", qPrintable(appCores),
                        loaded ? "4 busy loops on them" : "quiet");
            std::printf("  --quit, the file to the process's end: %s\n", qPrintable(BenchFigures::spread(sf.quit)));
            std::printf("  SIGKILL 1 s after the file, page in the history: %d of %d\n", sf.kept, sf.kills);
            std::printf("  load: %s\n", qPrintable(sf.loads.join(QStringLiteral(" | "))));
        }
    };
    if (savesOnly) {
        trayer.terminate();
        trayer.waitForFinished(3000);
        std::printf("%d rounds\n", rounds);
        printSaves();
        return 0;
    }

    const BusyLoad load(busy);
    Figures f;
    for (int round = 0; round < rounds; ++round) {
        // A first start every time: the welcome window is due until it has been closed.
        quitRound(f.welcome, f.loads, firstStart, firstEnv, quillet, false);
        endAll(quillet, firstEnv);
        for (const Quit how : quitRoads) {
            quitRound(f.canvas[int(how)], f.loads, app, appEnv, quillet, true, how);
            endAll(quillet, appEnv);
        }
        for (bool reaped : {true, false}) {
            restartRound(f, app, appEnv, quillet, trayer.processId(), reaped);
            endAll(quillet, appEnv);
        }
    }
    // Last, as it is the newest entry from now on: the big page, reopened.
    if (MarkedEntries::entryWith(40000).isEmpty()) {
        std::fprintf(stderr, "cannot write the big page\n");
    } else {
        for (int round = 0; round < rounds; ++round) {
            for (const Quit how : quitRoads) {
                quitRound(f.bigPage[int(how)], f.loads, app, appEnv, quillet, true, how, false);
                endAll(quillet, appEnv);
            }
        }
    }
    trayer.terminate();
    trayer.waitForFinished(3000);

    const auto printQuit = [](const char *what, const QuitFigures &q, Quit how = Quit::sigterm) {
        std::printf("%s (%s to the process's end)\n", what, roadName(how));
        std::printf("  whole quit:           %s\n", qPrintable(BenchFigures::spread(q.total)));
        std::printf("  its saves (to \"quit\"): %s\n", qPrintable(BenchFigures::spread(q.saves)));
        std::printf("  after the saves:      %s\n", qPrintable(BenchFigures::spread(q.afterSaves)));
    };
    std::printf("%d rounds, %d busy processes\n", rounds, load.count());
    printQuit("quit at a first start, the welcome window open", f.welcome);
    for (const Quit how : quitRoads)
        printQuit(qPrintable(QStringLiteral("quit with a %1-page canvas open").arg(pages)), f.canvas[int(how)], how);
    for (const Quit how : quitRoads)
        printQuit("quit with a page of 40,000 arrows just reopened", f.bigPage[int(how)], how);
    const char *launchers[2] = {"a launcher that waits for it", "a launcher that never reaps it"};
    for (int slot = 0; slot < 2; ++slot) {
        std::printf("restart from the tray menu, started by %s\n", launchers[slot]);
        std::printf("  old process ended:    %s\n", qPrintable(BenchFigures::spread(f.restartEnded[slot])));
        std::printf("  canvas shown again:   %s\n", qPrintable(BenchFigures::spread(f.restartCanvas[slot])));
        std::printf("  answering again:      %s\n", qPrintable(BenchFigures::spread(f.restartStarted[slot])));
    }
    printSaves();
    std::printf("rounds with two copies at once: %d\n", f.twoCopies);
    std::printf("load: %s\n", qPrintable(f.loads.join(QStringLiteral(" | "))));
    return 0;
}
