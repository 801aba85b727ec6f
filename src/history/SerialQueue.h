#pragma once
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// A serial work queue: tasks run one at a time, in the order they were handed over, off the main
// thread. Used for work that must not overlap or run on the main thread while the main thread
// goes on.
//
// Work nobody waits for (an autosave of a canvas still open) may be handed over to run lowered:
// on a thread of its own at a lower priority (WorkerPriority), so that encoding a large picture
// does not take the processors from the main thread. Everything else runs at normal priority, and
// so does lowered work as soon as someone waits behind it (a caller of sync, or work handed over
// after it that is not lowered): a task not yet begun is run at normal priority, and one under
// way is asked to stop (stopAsked) and run again from its start at normal priority. A thread
// cannot raise itself once lowered, so no task waited for is ever left on a lowered thread.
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

    // Made on a thread of normal priority (the main thread, as a rule): the threads of normal
    // priority it runs tasks on are started from there.
    explicit SerialQueue(const QString &label);
    // Waits for every task handed over.
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    QString label() const { return m_label; }

    // Runs the task later on the queue, at normal priority.
    void async(std::function<void()> task);
    // Runs the task later on the queue, lowered while nobody waits behind it. The task answers
    // false when it stopped part way because stopAsked() said so, having undone what it began; it
    // is then run again from its start, at normal priority. Any other answer ends it.
    void asyncLowered(std::function<bool()> task);
    // Runs the task on the queue after everything handed over before it and returns when it is
    // done. The tasks up to it that have not begun run on the waiting thread (on the main thread,
    // as `wait` says); a lowered one under way is asked to stop and is run there again. Called
    // from a task of this queue, it runs the task at once (waiting would never end).
    void sync(const std::function<void()> &task, Wait wait = Wait::blocking);
    // Whether the calling thread is running a task of this queue.
    bool isCurrent() const;
    // Whether a thread runs the queue's tasks for a caller of sync (tests).
    bool mainWaits() const;
    // Whether the calling thread runs a task for a caller of sync.
    static bool runsForAWaiter();
    // Whether the calling thread runs a lowered task that someone now waits behind: it should stop
    // as soon as it can and answer false. Cheap; any thread.
    static bool stopAsked();
    // Whether the calling thread runs a task lowered.
    static bool runsLowered();

private:
    struct Task
    {
        std::function<bool()> run;
        bool lowered = false;
    };

    void push(Task task);
    // The job of a worker of that kind: the tasks, one by one, while nobody waits for the queue and
    // the next one is of its kind; else it hands the queue to the other kind.
    void drain(bool lowered);
    void startWorker(bool lowered);
    // Runs the first task with the lock let go meanwhile; one that stopped goes back first in line,
    // to run at normal priority.
    void runFirst(std::unique_lock<std::mutex> &hold, bool lowered);
    // Hands the task over and runs the tasks on the calling thread until it is done.
    void runUntilDone(const std::function<void()> &task);
    // Whether someone waits behind the queue's lowered work (under the lock).
    bool waitedFor() const { return m_waiters > 0 || m_normalQueued > 0; }
    // A lowered task under way is asked to stop when someone waits behind it (under the lock).
    void askStopIfWaitedFor();

    QString m_label;
    mutable std::mutex m_lock;
    std::condition_variable m_taskEnded;
    std::deque<Task> m_tasks;
    int m_normalQueued = 0; // queued tasks that are not lowered
    bool m_running = false; // a thread is in a task
    bool m_runningLowered = false;
    std::atomic<bool> m_stop{false}; // the lowered task under way is asked to stop
    bool m_draining = false; // a worker's job is started or running
    int m_waiters = 0; // threads in runUntilDone
    QThreadPool m_normal; // one thread, made from the queue's own thread and kept
    QThreadPool m_lowered; // one thread, which lowers itself
};
