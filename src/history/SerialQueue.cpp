#include "SerialQueue.h"

#include "platform/WorkerPriority.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSemaphore>
#include <QThread>

namespace {
thread_local const SerialQueue *runningQueue = nullptr;
thread_local bool forAWaiter = false;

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

SerialQueue::SerialQueue(const QString &label, QThread::Priority priority) : m_label(label)
{
    m_pool.setObjectName(label);
    m_pool.setMaxThreadCount(1);
    m_pool.setThreadPriority(priority);
}

SerialQueue::~SerialQueue() { m_pool.waitForDone(); }

void SerialQueue::runFirst(std::unique_lock<std::mutex> &hold)
{
    std::function<void()> task = std::move(m_tasks.front());
    m_tasks.pop_front();
    m_running = true;
    hold.unlock();
    const SerialQueue *outer = runningQueue;
    runningQueue = this;
    task();
    runningQueue = outer;
    hold.lock();
    m_running = false;
    m_taskEnded.notify_all();
}

void SerialQueue::drain()
{
    std::unique_lock hold(m_lock);
    for (;;) {
        if (m_tasks.empty()) {
            m_draining = false;
            return;
        }
        // A thread waiting for the queue runs what it waits for itself.
        if (m_running || m_waiters > 0)
            m_taskEnded.wait(hold);
        else
            runFirst(hold);
    }
}

void SerialQueue::async(std::function<void()> task)
{
    std::lock_guard hold(m_lock);
    m_tasks.push_back(std::move(task));
    if (!m_draining) {
        m_draining = true;
        m_pool.start([this] { drain(); });
    }
}

void SerialQueue::runUntilDone(const std::function<void()> &task)
{
    bool done = false; // read and written under the lock: runFirst takes it after the task
    const bool outerWaiter = forAWaiter;
    forAWaiter = true;
    std::unique_lock hold(m_lock);
    m_tasks.push_back([&] {
        task();
        done = true;
    });
    ++m_waiters;
    while (!done) {
        if (m_running)
            m_taskEnded.wait(hold);
        else
            runFirst(hold);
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
