// The history's queue while the main thread waits for it: the tasks it waits for that the worker
// has not begun run on the main thread, in their order, as tasks of the queue (the worker's own
// priority may have been lowered for good by an earlier task); or, while the main thread answers,
// on a thread of its priority, the main thread's event loop turning meanwhile.
#include "history/SerialQueue.h"

#include "TestEnv.h"

#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>

class TestSerialQueue : public QObject
{
    Q_OBJECT

private slots:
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
