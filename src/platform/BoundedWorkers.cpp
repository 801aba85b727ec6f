/*
 * Runs each piece of work on a process-wide pool and races it against a timer on this object's
 * thread; a Race shared by both decides, under its mutex, which answer the caller hears. When the
 * timer wins, the work counts as given up, and while fewer than m_extra threads stand in, the
 * pool's limit rises by one. The work's end, posted back to this object's thread, undoes both and
 * calls late. The static brief-wait functions let the main thread wait on a worker up to
 * briefWaitMs per event-loop turn, and not at all while given-up work runs in any pool.
 */
#include "platform/BoundedWorkers.h"

#include "platform/WorkerPriority.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>

namespace {
// Given-up work still running in every pool.
std::atomic<int> givenUpAnywhere{0};

// What the main thread has waited in the present turn of its event loop.
struct TurnWaits
{
    qint64 spent = 0;
    bool reset = false; // a new turn is waited for, which starts the count again
};
TurnWaits &turnWaits()
{
    static TurnWaits t;
    return t;
}

// One piece of work: whichever comes first, its end or its bound, decides what its caller hears.
struct Race
{
    std::mutex lock;
    bool ended = false;
    bool givenUp = false;
    bool stoodIn = false; // the pool took a thread in its place
};
} // namespace

BoundedWorkers::BoundedWorkers(const char *name, int threads, int boundMs, int extra)
    : m_pool(WorkerPriority::processPool(name, threads, WorkerPriority::AtExit::drop))
    , m_threads(std::max(threads, 1))
    , m_boundMs(boundMs)
    , m_extra(extra)
{
    // When an application exists, the object moves to its thread, so the timer and the queued end
    // both run there and every change to m_standingIn and m_givenUpRunning happens on that one
    // thread.
    if (QCoreApplication *app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
}

void BoundedWorkers::run(QObject *context, std::function<void()> work, std::function<void(bool)> done,
                         std::function<void()> late)
{
    auto race = std::make_shared<Race>();
    const QPointer<QObject> caller(context);
    const QPointer<BoundedWorkers> self(this);
    QTimer::singleShot(m_boundMs, this, [this, race, caller, done] {
        {
            const std::lock_guard hold(race->lock);
            if (race->ended)
                return;
            race->givenUp = true;
            // The thread is the work's until it ends: another takes the pool's next work.
            if (m_standingIn < m_extra) {
                race->stoodIn = true;
                ++m_standingIn;
                m_pool->setMaxThreadCount(m_threads + m_standingIn);
            }
        }
        ++m_givenUpRunning;
        ++givenUpAnywhere;
        if (caller && done)
            done(false);
    });
    m_pool->start([self, race, caller, work = std::move(work), done = std::move(done), late = std::move(late)] {
        work();
        bool givenUp = false;
        {
            const std::lock_guard hold(race->lock);
            race->ended = true;
            givenUp = race->givenUp;
        }
        // The pool's work may outlive this object; then neither done nor late is called.
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, race, caller, givenUp, done, late] {
                // givenUp was read under the race's lock as ended was set, so only one of
                // done(true) and done(false) is ever called.
                if (!givenUp) {
                    if (caller && done)
                        done(true);
                    return;
                }
                --self->m_givenUpRunning;
                --givenUpAnywhere;
                if (race->stoodIn) {
                    --self->m_standingIn;
                    self->m_pool->setMaxThreadCount(self->m_threads + self->m_standingIn);
                }
                if (caller && late)
                    late();
            },
            Qt::QueuedConnection);
    });
}

int BoundedWorkers::briefWaitLeftMs()
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || givenUpAnywhere.load() > 0)
        return 0;
    TurnWaits &t = turnWaits();
    // The first call in a turn queues a reset for the next turn, and spent grows until that reset
    // runs. For example, waits of 25 and 20 ms in one turn leave 15 ms, then 0.
    if (!t.reset) {
        t.reset = true;
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            turnWaits().spent = 0;
            turnWaits().reset = false;
        });
    }
    return int(std::max<qint64>(briefWaitMs - t.spent, 0));
}

void BoundedWorkers::spendBriefWait(qint64 ms)
{
    turnWaits().spent += ms;
}

bool BoundedWorkers::waitBriefly(std::unique_lock<std::mutex> &lock, std::condition_variable &changed,
                                 const std::function<bool()> &ready)
{
    if (ready())
        return true;
    const int left = briefWaitLeftMs();
    if (left <= 0)
        return false;
    QElapsedTimer waited;
    waited.start();
    // wait_for lets the lock go while waiting and holds it again on return; the time spent counts
    // whether ready held or not.
    const bool done = changed.wait_for(lock, std::chrono::milliseconds(left), ready);
    spendBriefWait(waited.elapsed());
    return done;
}
