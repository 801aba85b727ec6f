#pragma once
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>

class QTimer;

// Notices when the main thread stops turning its event loop. Each turn of the loop beats, and a
// timer on the main thread every 250 ms (more often for short thresholds) turns an idle loop; a
// watch thread of its own, on the monotonic clock, sees the beats stop for `threshold` seconds and
// samples the main thread's stack then, while it still stands where it stalled. The hang payload
// is stored once the beats come back, with the stall as long as the main thread's own beats say it
// was: from its last beat before the stall to its first one after. The watch thread being late
// (the machine loaded) only delays the record, never shortens it. A stall that has not ended
// after a minute is stored as long as it has lasted by then.
// Time in which the whole process was stopped (SIGSTOP, then SIGCONT) is no hang: it is taken off
// the stall. A suspended machine's sleep does not pass on the monotonic clock.
// A wait the application makes on the main thread on purpose (the canvas saved before a restart)
// is held in an OnPurpose scope: the main thread counts as answering all through it, and a stall
// is counted from its end.
class HangWatch : public QObject
{
    Q_OBJECT
public:
    class OnPurpose
    {
    public:
        OnPurpose();
        ~OnPurpose();
        OnPurpose(const OnPurpose &) = delete;
        OnPurpose &operator=(const OnPurpose &) = delete;
    };

    // Made on the main thread, which it watches.
    explicit HangWatch(double thresholdSeconds, QObject *parent = nullptr);
    ~HangWatch() override;

    // How many times the watch has looked, each look complete with any hang it noted (tests).
    int looks() const { return m_looks.load(); }
    // The signal the watch samples the main thread's stack with (tests).
    static int sampleSignal();

private:
    struct Stall;
    void watch();
    // The main thread's stack where it stands now, as text.
    QStringList sampleStack();
    void store(const Stall &stall, qint64 endNs);
    void beat();

    QTimer *m_heartbeat;
    pthread_t m_mainThread;
    double m_threshold;
    const qint64 m_madeNs; // when the watch was made: its thread's first look counts from there
    std::atomic<qint64> m_lastBeatNs;
    // The last long gap between two beats as the main thread saw it (under m_gapLock).
    std::mutex m_gapLock;
    qint64 m_gapFromNs = -1;
    qint64 m_gapToNs = -1;
    std::atomic<bool> m_running{true};
    std::atomic<int> m_looks{0};
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::thread m_thread;
};
