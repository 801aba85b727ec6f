// Lowered workers: a job on the picture pool runs at nice 10 or above; the main thread, which
// must keep the processors, is never lowered, even when it calls for it.
#include "platform/WorkerPriority.h"

#include "TestEnv.h"

#include <QSemaphore>
#include <QThreadPool>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace {
int niceOfThisThread()
{
    return ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
}
} // namespace

class TestWorkerPriority : public QObject
{
    Q_OBJECT

private slots:
    void workersAreLoweredTheMainThreadNever()
    {
        const int mainBefore = niceOfThisThread();
        WorkerPriority::lowerThisThread();
        QCOMPARE(niceOfThisThread(), mainBefore);

        std::atomic<int> before{-100}, after{-100};
        QSemaphore done;
        WorkerPriority::pool()->start([&] {
            before = niceOfThisThread();
            WorkerPriority::lowerThisThread();
            after = niceOfThisThread();
            done.release();
        });
        QVERIFY(done.tryAcquire(1, 10000));
        QVERIFY2(after >= 10, qPrintable(QStringLiteral("nice %1").arg(after.load())));
        QVERIFY(after >= before);
        QCOMPARE(niceOfThisThread(), mainBefore);
    }
};

QUILLET_TEST_MAIN_CORE(TestWorkerPriority)
#include "tst_workerpriority.moc"
