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
// and nobody waits for it); the main thread, while it waits for the queue, runs the waiting
// tasks itself, at its own priority, rather than waiting for a worker that a busy machine gives
// no processor.
class SerialQueue
{
public:
    explicit SerialQueue(const QString &label, QThread::Priority priority = QThread::LowPriority);
    // Waits for every task handed over.
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    QString label() const { return m_label; }

    // Runs the task later on the queue.
    void async(std::function<void()> task);
    // Runs the task on the queue after everything handed over before it and returns when it is
    // done. On the main thread the tasks up to it that the worker has not begun run on the main
    // thread; the worker finishes the one it is in. Called from a task of this queue, it runs the
    // task at once (waiting would never end).
    void sync(const std::function<void()> &task);
    // Whether the calling thread is running a task of this queue.
    bool isCurrent() const;
    // Whether the main thread waits in sync (tests).
    bool mainWaits() const;

private:
    // The worker's job: the tasks, one by one, while nobody waits for the queue.
    void drain();
    // Runs the first task with the lock let go meanwhile.
    void runFirst(std::unique_lock<std::mutex> &hold);

    QString m_label;
    mutable std::mutex m_lock;
    std::condition_variable m_taskEnded;
    std::deque<std::function<void()>> m_tasks;
    bool m_running = false;  // a thread is in a task
    bool m_draining = false; // the worker's job is started or running
    bool m_mainWaits = false; // the main thread is in sync
    QThreadPool m_pool;
};
