#pragma once
#include <QString>
#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// A serial work queue: tasks run one at a time, in the order they were handed over, on the
// queue's worker thread. Used for work that must not overlap or run on the main thread while the
// main thread goes on. The worker's tasks may lower its priority for good (their work is long
// and nobody waits for it); a caller that waits for the queue has the waiting tasks run at its
// own priority, rather than wait for a worker that a busy machine gives no processor.
class SerialQueue
{
public:
    // How the main thread waits in sync.
    enum class Wait {
        // It runs the tasks itself and answers nothing meanwhile (a quit).
        blocking,
        // A thread of its priority runs them while the main thread turns its event loop, without
        // the user's input (which waits for it) or sockets: the windows are drawn and timers go
        // on, and the input comes after the wait, in its order.
        answering,
    };

    explicit SerialQueue(const QString &label, QThread::Priority priority = QThread::LowPriority);
    // Waits for every task handed over.
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    QString label() const { return m_label; }

    // Runs the task later on the queue.
    void async(std::function<void()> task);
    // Runs the task on the queue after everything handed over before it and returns when it is
    // done. The tasks up to it that the worker has not begun run on the waiting thread (on the
    // main thread, as `wait` says); the worker finishes the one it is in. Called from a task of
    // this queue, it runs the task at once (waiting would never end).
    void sync(const std::function<void()> &task, Wait wait = Wait::blocking);
    // Whether the calling thread is running a task of this queue.
    bool isCurrent() const;
    // Whether a thread runs the queue's tasks for a caller of sync (tests).
    bool mainWaits() const;
    // Whether the calling thread runs a task for a caller of sync: such a task keeps the
    // thread's priority.
    static bool runsForAWaiter();

private:
    // The worker's job: the tasks, one by one, while nobody waits for the queue.
    void drain();
    // Runs the first task with the lock let go meanwhile.
    void runFirst(std::unique_lock<std::mutex> &hold);
    // Hands the task over and runs the tasks on the calling thread until it is done.
    void runUntilDone(const std::function<void()> &task);

    QString m_label;
    mutable std::mutex m_lock;
    std::condition_variable m_taskEnded;
    std::deque<std::function<void()>> m_tasks;
    bool m_running = false; // a thread is in a task
    bool m_draining = false; // the worker's job is started or running
    int m_waiters = 0; // threads in runUntilDone
    QThreadPool m_pool;
};
