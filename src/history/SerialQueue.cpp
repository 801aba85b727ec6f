#include "SerialQueue.h"

#include "platform/WorkerPriority.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSemaphore>
#include <QThread>

namespace {
thread_local const SerialQueue *runningQueue = nullptr;
thread_local bool forAWaiter = false;
thread_local const std::atomic<bool> *stopFlag = nullptr; // of the lowered task this thread runs

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Threads at the main thread's priority that run a queue's tasks while the main thread answers.
QThreadPool *waitingPool()
{
    static QThreadPool *pool = WorkerPriority::processPool("history waited for, answering", 2);
    return pool;
}
} // namespace

SerialQueue::SerialQueue(const QString &label) : m_label(label)
{
    m_normal.setObjectName(label);
    m_normal.setMaxThreadCount(1);
    m_lowered.setObjectName(label + QStringLiteral(" (lowered)"));
    m_lowered.setMaxThreadCount(1);
    // A new thread takes the priority of the thread that starts it, and a lowered worker hands the
    // queue over to the normal one: the normal thread is made now, from here, and kept.
    m_normal.setExpiryTimeout(-1);
    if (!WorkerPriority::isThisThreadLowered()) {
        m_normal.start([] {});
    } else if (QCoreApplication *app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, [this] { m_normal.start([] {}); }, Qt::QueuedConnection);
    }
}

SerialQueue::~SerialQueue()
{
    {
        std::unique_lock hold(m_lock);
        m_taskEnded.wait(hold, [this] { return !m_draining && m_tasks.empty(); });
    }
    m_normal.waitForDone();
    m_lowered.waitForDone();
}

void SerialQueue::askStopIfWaitedFor()
{
    if (m_running && m_runningLowered && waitedFor())
        m_stop = true;
}

void SerialQueue::runFirst(std::unique_lock<std::mutex> &hold, bool lowered)
{
    Task task = std::move(m_tasks.front());
    m_tasks.pop_front();
    if (!task.lowered)
        --m_normalQueued;
    m_running = true;
    m_runningLowered = lowered;
    m_stop = false;
    askStopIfWaitedFor();
    hold.unlock();
    const SerialQueue *outerQueue = runningQueue;
    const std::atomic<bool> *outerStop = stopFlag;
    runningQueue = this;
    stopFlag = lowered ? &m_stop : nullptr;
    const bool done = task.run();
    runningQueue = outerQueue;
    stopFlag = outerStop;
    hold.lock();
    m_running = false;
    m_runningLowered = false;
    // Stopped for someone waiting behind it: first in line again, at their priority.
    if (!done && lowered) {
        task.lowered = false;
        ++m_normalQueued;
        m_tasks.push_front(std::move(task));
    }
    m_taskEnded.notify_all();
}

void SerialQueue::startWorker(bool lowered)
{
    QThreadPool &pool = lowered ? m_lowered : m_normal;
    pool.start([this, lowered] {
        if (lowered)
            WorkerPriority::lowerThisThread();
        drain(lowered);
    });
}

void SerialQueue::drain(bool lowered)
{
    std::unique_lock hold(m_lock);
    for (;;) {
        if (m_tasks.empty()) {
            m_draining = false;
            m_taskEnded.notify_all();
            return;
        }
        // A thread waiting for the queue runs what it waits for itself.
        if (m_running || m_waiters > 0) {
            m_taskEnded.wait(hold);
            continue;
        }
        const bool runLowered = m_tasks.front().lowered && !waitedFor();
        if (runLowered != lowered) {
            startWorker(runLowered);
            return;
        }
        runFirst(hold, lowered);
    }
}

void SerialQueue::push(Task task)
{
    std::lock_guard hold(m_lock);
    if (!task.lowered)
        ++m_normalQueued;
    const bool lowered = task.lowered && !waitedFor();
    m_tasks.push_back(std::move(task));
    askStopIfWaitedFor();
    if (!m_draining) {
        m_draining = true;
        startWorker(lowered);
    }
}

void SerialQueue::async(std::function<void()> task)
{
    push({[task = std::move(task)] {
              task();
              return true;
          },
          false});
}

void SerialQueue::asyncLowered(std::function<bool()> task)
{
    push({std::move(task), true});
}

void SerialQueue::runUntilDone(const std::function<void()> &task)
{
    bool done = false; // read and written under the lock: runFirst takes it after the task
    const bool outerWaiter = forAWaiter;
    forAWaiter = true;
    std::unique_lock hold(m_lock);
    m_tasks.push_back({[&] {
                           task();
                           done = true;
                           return true;
                       },
                       false});
    ++m_normalQueued;
    ++m_waiters;
    askStopIfWaitedFor();
    while (!done) {
        if (m_running)
            m_taskEnded.wait(hold);
        else
            runFirst(hold, false);
    }
    --m_waiters;
    forAWaiter = outerWaiter;
    // The worker (or another waiter) goes on with what was handed over after this task.
    m_taskEnded.notify_all();
}

void SerialQueue::sync(const std::function<void()> &task, Wait wait)
{
    if (isCurrent()) {
        task();
        return;
    }
    if (!onMainThread()) {
        QSemaphore done;
        async([&] {
            task();
            done.release();
        });
        done.acquire();
        return;
    }
    if (wait == Wait::blocking) {
        runUntilDone(task);
        return;
    }
    QEventLoop loop;
    waitingPool()->start([&] {
        runUntilDone(task);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
}

bool SerialQueue::isCurrent() const { return runningQueue == this; }

bool SerialQueue::mainWaits() const
{
    std::lock_guard hold(m_lock);
    return m_waiters > 0;
}

bool SerialQueue::runsForAWaiter() { return forAWaiter; }

bool SerialQueue::stopAsked() { return stopFlag && stopFlag->load(std::memory_order_relaxed); }

bool SerialQueue::runsLowered() { return stopFlag != nullptr; }
