#pragma once
#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>

class QThreadPool;

// Work that reads what other programs keep (an icon, an application folder) runs here, off the
// main thread and within a bound: its caller hears by then either that it ended or that it was
// given up. Work given up runs on in its thread, which no longer counts as one of the pool's: the
// pool takes another for the work after it, so a read that never returns holds up nothing else.
// Made and used on the main thread; the work itself runs on the pool's threads.
class BoundedWorkers : public QObject
{
public:
    // threads: how many pieces of work run side by side; boundMs: how long one may take; extra:
    // how many threads of given-up work the pool stands in for at most (work past those waits for
    // a thread, and is given up in its turn when its bound comes first). A process-wide pool:
    // work still running as the process ends is let go with it.
    BoundedWorkers(const char *name, int threads, int boundMs, int extra = 16);

    // Runs work on a worker. done(true) runs on context's thread once it has ended, if that is
    // within the bound; otherwise done(false) runs there at the bound, and `late` once the work
    // ends after all. Neither runs once context has gone.
    void run(QObject *context, std::function<void()> work, std::function<void(bool inTime)> done,
             std::function<void()> late = {});

    int boundMs() const { return m_boundMs; }
    QThreadPool *pool() const { return m_pool; }

    // The main thread may wait for a worker's answer a moment, where it would otherwise show
    // something unfinished (an icon blank for a frame): at most briefWaitMs in all within one turn
    // of its event loop, and not at all while work given up is still running (a read hangs
    // somewhere). What is left for the present turn; spendBriefWait counts a wait against it.
    static constexpr int briefWaitMs = 40;
    static int briefWaitLeftMs();
    static void spendBriefWait(qint64 ms);
    // Waits on `changed` (with lock held) until ready() holds, within what is left of the
    // present turn's allowance; whether it holds.
    static bool waitBriefly(std::unique_lock<std::mutex> &lock, std::condition_variable &changed,
                            const std::function<bool()> &ready);
    // Pieces of work given up and still running (tests, benchmarks).
    int givenUpRunning() const { return m_givenUpRunning; }

private:
    QThreadPool *m_pool;
    int m_threads;
    int m_boundMs;
    int m_extra;
    int m_standingIn = 0; // threads added for given-up work still running
    int m_givenUpRunning = 0;
};
