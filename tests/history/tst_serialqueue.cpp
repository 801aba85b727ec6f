// The history's queue while the main thread waits for it: the tasks it waits for that the worker
// has not begun run on the main thread, in their order, as tasks of the queue; or, while the main
// thread answers, on a thread of its priority, the main thread's event loop turning meanwhile. No
// task that someone waits for is left to a lowered thread.
#include "history/SerialQueue.h"

#include "TestEnv.h"

#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
int niceOfThisThread()
{
    return ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
}
} // namespace

class TestSerialQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The tests' environment keeps workers at their priority; these check it.
        qunsetenv("QUILLET_WORKERS_NOT_LOWERED");
    }

    // Work nobody waits for runs lowered. Once someone waits behind it (a caller of sync, or work
    // handed over after it that is not lowered), the lowered task under way is asked to stop and
    // runs again from its start at normal priority, and so does lowered work not yet begun; work
    // handed over later with nobody behind it is lowered again.
    void loweredWorkIsRaisedForWhoWaits_data()
    {
        QTest::addColumn<bool>("bySync");
        QTest::newRow("a caller of sync") << true;
        QTest::newRow("work handed over behind it") << false;
    }
    void loweredWorkIsRaisedForWhoWaits()
    {
        QFETCH(bool, bySync);
        const int normal = niceOfThisThread();
        SerialQueue queue(QStringLiteral("test"));
        std::mutex lock;
        QStringList runs; // each run: its name, the thread's nice value, how it ended
        const auto note = [&](const QString &name, const QString &how) {
            std::lock_guard hold(lock);
            runs << QStringLiteral("%1 %2 %3").arg(name).arg(niceOfThisThread() > normal ? "lowered" : "normal", how);
        };
        std::atomic<bool> begun = false;
        // A long encoding: it goes on until it is asked to stop, unless it runs at normal priority.
        queue.asyncLowered([&] {
            begun = true;
            while (SerialQueue::runsLowered() && !SerialQueue::stopAsked())
                QThread::msleep(1);
            const bool stopped = SerialQueue::stopAsked();
            note(QStringLiteral("a"), stopped ? QStringLiteral("stopped") : QStringLiteral("done"));
            return !stopped;
        });
        queue.asyncLowered([&] {
            note(QStringLiteral("b"), QStringLiteral("done"));
            return true;
        });
        QTRY_VERIFY(begun);
        QThread::msleep(20);
        if (bySync) {
            queue.sync([&] { note(QStringLiteral("c"), QStringLiteral("done")); });
        } else {
            QSemaphore ran;
            queue.async([&] {
                note(QStringLiteral("c"), QStringLiteral("done"));
                ran.release();
            });
            QVERIFY(ran.tryAcquire(1, 30000));
        }
        QSemaphore ran;
        queue.asyncLowered([&] {
            note(QStringLiteral("d"), QStringLiteral("done"));
            ran.release();
            return true;
        });
        QVERIFY(ran.tryAcquire(1, 30000));
        QCOMPARE(runs, (QStringList{"a lowered stopped", "a normal done", "b normal done", "c normal done",
                                    "d lowered done"}));
    }

    void mainThreadRunsWhatItWaitsFor()
    {
        SerialQueue queue(QStringLiteral("test"));
        struct Ran {
            QString name;
            bool onMain;
            bool current;
        };
        QList<Ran> ran; // the tasks run one at a time
        QThread *main = QThread::currentThread();
        const auto task = [&](const QString &name) {
            return [&, name] { ran.append({name, QThread::currentThread() == main, queue.isCurrent()}); };
        };
        std::atomic<bool> begun = false;
        // The worker is in a task when the main thread starts waiting, and stays in it until then.
        queue.async([&] {
            begun = true;
            while (!queue.mainWaits())
                QThread::yieldCurrentThread();
            task(QStringLiteral("a"))();
        });
        queue.async(task(QStringLiteral("b")));
        queue.async(task(QStringLiteral("c")));
        while (!begun)
            QThread::yieldCurrentThread();
        queue.sync(task(QStringLiteral("d")));
        QCOMPARE(queue.mainWaits(), false);

        QCOMPARE(ran.size(), 4);
        const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(ran[i].name, names[i]);
            QCOMPARE(ran[i].onMain, i > 0);
            QVERIFY(ran[i].current);
        }
        // The worker takes up what is handed over later.
        std::atomic<bool> onWorker = false;
        queue.async([&] { onWorker = QThread::currentThread() != main; });
        QTRY_VERIFY(onWorker);
    }

    void answeringWaitTurnsTheEventLoop()
    {
        SerialQueue queue(QStringLiteral("test"));
        QThread *main = QThread::currentThread();
        QStringList ran;
        bool offMainForAWaiter = false;
        // The task before the one waited for finishes only once the main thread has handled an
        // event posted after the wait began.
        QSemaphore turned;
        queue.async([&] {
            turned.tryAcquire(1, 60000);
            ran << QStringLiteral("before");
        });
        QTimer::singleShot(0, [&] { turned.release(); });
        queue.sync(
            [&] {
                ran << QStringLiteral("waited for");
                offMainForAWaiter = QThread::currentThread() != main && SerialQueue::runsForAWaiter() && queue.isCurrent();
            },
            SerialQueue::Wait::answering);
        QCOMPARE(ran, (QStringList{QStringLiteral("before"), QStringLiteral("waited for")}));
        QVERIFY(offMainForAWaiter);
        QCOMPARE(queue.mainWaits(), false);
    }
};

QUILLET_TEST_MAIN_CORE(TestSerialQueue)

#include "tst_serialqueue.moc"
