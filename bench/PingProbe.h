#pragma once
#include <QElapsedTimer>
#include <QList>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

struct xcb_connection_t;

// How long another process's main thread leaves the window system waiting, seen from outside as
// a window manager sees it: a thread of the probe with an X connection of its own sends
// _NET_WM_PING to one of the process's windows every few milliseconds, and each answer (which the
// toolkit sends from the main thread's event loop) tells how long that ping waited. The longest
// stall in a stretch of time is the longest wait of a ping sent in it (one still unanswered counts
// until now).
class PingProbe
{
public:
    // Pings a window of the process (a top-level window that takes _NET_WM_PING, found among the
    // root's children and their children).
    explicit PingProbe(qint64 pid, int everyMs = 5);
    ~PingProbe();
    PingProbe(const PingProbe &) = delete;
    PingProbe &operator=(const PingProbe &) = delete;

    bool isValid() const { return m_window != 0; }
    // Milliseconds since the probe began, on its clock.
    double nowMs() const { return double(m_clock.nsecsElapsed()) / 1e6; }
    // The longest wait of a ping sent from fromMs on (until now), in ms.
    double longestSince(double fromMs) const;

private:
    void run();
    uint32_t findWindow(qint64 pid);
    uint32_t atom(const char *name);

    xcb_connection_t *m_conn = nullptr;
    uint32_t m_root = 0;
    uint32_t m_window = 0;
    uint32_t m_protocols = 0, m_ping = 0;
    int m_everyMs;
    QElapsedTimer m_clock;
    struct Ping
    {
        double sentMs;
        double answeredMs; // < 0 while unanswered
    };
    mutable std::mutex m_lock;
    QList<Ping> m_pings;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
