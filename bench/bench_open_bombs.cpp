// Opening decompression bombs: PNG files of about 446 KB that each decode to 12000 x 12000
// pixels (576 MB), handed to a running quillet by later starts, measured from outside. Two
// scenarios, each with a fresh instance and home: four files in one later start, and four later
// starts one after another (4 s apart). Throughout, a client of the bench's own pings the
// instance's windows with _NET_WM_PING every 5 ms: the main thread answers, so the slowest
// answer is the longest time it stood still. After each scenario: the instance's peak resident
// memory (VmHWM), and the files it refused (its log). Three rounds of each; medians printed.
// Usage: bench_open_bombs [path to quillet]   (run under scripts/bench)
#include "BenchApp.h"
#include "BombPng.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {
constexpr int rounds = 3;
constexpr quint32 side = 12000;

double median(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// Pings every top-level window of a process (those with its _NET_WM_PID) every 5 ms on a thread
// of its own, and keeps the slowest answer.
class Pinger
{
public:
    explicit Pinger(quint32 pid) : m_pid(pid) { m_thread = std::thread([this] { run(); }); }
    ~Pinger()
    {
        m_stop = true;
        m_thread.join();
    }
    double longestMs() const { return m_longest.load(); }
    long answered() const { return m_answered.load(); }

private:
    void run()
    {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID"), protocols = atom(c, "WM_PROTOCOLS"),
                         ping = atom(c, "_NET_WM_PING");
        // Qt answers on the root window with StructureNotify | SubstructureRedirect.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        QElapsedTimer clock;
        clock.start();
        QHash<quint32, qint64> sent;
        quint32 serial = 1;
        qint64 lastScan = -1000000000, lastPing = 0;
        QList<xcb_window_t> windows;
        while (!m_stop) {
            const qint64 now = clock.nsecsElapsed();
            if (now - lastScan > 50000000) {
                lastScan = now;
                windows.clear();
                xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
                if (tree) {
                    const xcb_window_t *children = xcb_query_tree_children(tree);
                    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
                        xcb_get_property_reply_t *p = xcb_get_property_reply(
                            c, xcb_get_property(c, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
                        if (p && xcb_get_property_value_length(p) == 4
                            && *static_cast<const quint32 *>(xcb_get_property_value(p)) == m_pid)
                            windows << children[i];
                        std::free(p);
                    }
                    std::free(tree);
                }
            }
            if (!windows.isEmpty() && now - lastPing >= 5000000) {
                lastPing = now;
                for (xcb_window_t w : std::as_const(windows)) {
                    xcb_client_message_event_t e{};
                    e.response_type = XCB_CLIENT_MESSAGE;
                    e.format = 32;
                    e.window = w;
                    e.type = protocols;
                    e.data.data32[0] = ping;
                    e.data.data32[1] = serial;
                    e.data.data32[2] = w;
                    sent.insert(serial++, now);
                    xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&e));
                }
                xcb_flush(c);
            }
            while (xcb_generic_event_t *ev = xcb_poll_for_event(c)) {
                if ((ev->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto *m = reinterpret_cast<const xcb_client_message_event_t *>(ev);
                    const auto found = sent.constFind(m->data.data32[1]);
                    if (m->type == protocols && m->data.data32[0] == ping && found != sent.constEnd()) {
                        const double ms = double(clock.nsecsElapsed() - *found) / 1e6;
                        m_longest = std::max(m_longest.load(), ms);
                        ++m_answered;
                        sent.erase(found);
                    }
                }
                std::free(ev);
            }
            if (xcb_connection_has_error(c))
                break;
            QThread::usleep(1000);
        }
        xcb_disconnect(c);
    }

    quint32 m_pid;
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_longest{0};
    std::atomic<long> m_answered{0};
    std::thread m_thread;
};

struct Outcome {
    double longestMs = 0;
    qint64 peakMb = 0;
    QStringList refused; // the files the log says were not opened
    bool ok = false;
};

// One scenario on a fresh instance: batches of files, each handed over by a later start,
// pauseMs apart.
Outcome scenario(const QString &quillet, const QString &folder, const QList<QStringList> &batches, int pauseMs)
{
    Outcome out;
    BenchApp running(quillet);
    if (!running.start())
        return out;
    // The start's own work settles before the pings begin.
    QThread::msleep(3000);
    {
        Pinger pinger(quint32(running.pid()));
        QThread::msleep(500);
        for (const QStringList &files : batches) {
            running.laterStart(files, folder);
            QThread::msleep(pauseMs);
        }
        out.longestMs = pinger.longestMs();
        out.ok = pinger.answered() > 0;
    }
    out.peakMb = BenchApp::peakMegabytes(QString::number(running.pid()));
    for (const QByteArray &line : running.log(QStringLiteral("app.log")).split('\n'))
        if (line.contains("is not opened"))
            out.refused << QString::fromUtf8(line.mid(line.lastIndexOf('/') + 1).split(' ').first());
    return out;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString quillet = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                     : QCoreApplication::applicationDirPath() + QStringLiteral("/../src/quillet");
    QTemporaryDir folder;
    const QByteArray png = BombPng::make(side);
    QStringList names;
    for (int i = 1; i <= 4; ++i) {
        names << QStringLiteral("b%1.png").arg(i);
        QFile f(folder.filePath(names.last()));
        if (!f.open(QIODevice::WriteOnly) || f.write(png) != png.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
            return 1;
        }
    }
    std::printf("four %ux%u PNGs of %lld KB each\n", side, side, static_cast<long long>(png.size() / 1024));
    QList<QStringList> oneByOne;
    for (const QString &name : names)
        oneByOne << QStringList{name};
    const struct {
        const char *title;
        QList<QStringList> batches;
        int pauseMs;
    } scenarios[] = {{"at once (one later start)", {names}, 8000}, {"one after another (4 s apart)", oneByOne, 4000}};
    for (const auto &s : scenarios) {
        QList<double> stalls, peaks;
        QStringList refused;
        for (int r = 0; r < rounds; ++r) {
            const Outcome o = scenario(quillet, folder.path(), s.batches, s.pauseMs);
            if (!o.ok) {
                std::fprintf(stderr, "%s, round %d: no answer from the instance\n", s.title, r + 1);
                continue;
            }
            stalls << o.longestMs;
            peaks << double(o.peakMb);
            refused = o.refused;
        }
        std::printf("%s: longest main-thread stand-still median %.0f ms (rounds: %s), peak RSS median %.0f MB, "
                    "refused: %s\n",
                    s.title, median(stalls),
                    qPrintable([&] {
                        QStringList l;
                        for (double v : stalls)
                            l << QString::number(v, 'f', 0);
                        return l.join(QStringLiteral(", "));
                    }()),
                    median(peaks), refused.isEmpty() ? "none" : qPrintable(refused.join(QStringLiteral(", "))));
    }
    return 0;
}
