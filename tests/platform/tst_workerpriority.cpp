// Lowered workers: a job on the picture pool runs at nice 10 or above; the main thread, which
// must keep the processors, is never lowered, even when it calls for it; nor are the threads of
// Qt's global pool, which paint for the main thread, when a lowered worker is the first to use it.
#include "platform/WorkerPriority.h"

#include "TestEnv.h"

#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QColorSpace>
#include <QImage>
#include <QList>
#include <QRandomGenerator>
#include <QMutex>

#include <atomic>

namespace {
int niceOfThisThread()
{
    return ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
}

// The length of the calling thread's turns on the processor, in ns, as the kernel tells it (0 from
// kernels that keep no length per thread).
quint64 sliceOfThisThread()
{
    struct
    {
        quint32 size, policy;
        quint64 flags;
        qint32 nice;
        quint32 priority;
        quint64 runtime, deadline, period;
    } attributes{};
    if (::syscall(SYS_sched_getattr, int(::syscall(SYS_gettid)), &attributes, 48u, 0u) != 0)
        return 0;
    return attributes.runtime;
}
} // namespace

class TestWorkerPriority : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The tests' environment keeps workers at their priority; this one checks the lowering.
        qunsetenv("QUILLET_WORKERS_NOT_LOWERED");
    }

    void workersAreLoweredTheMainThreadNever()
    {
        const int mainBefore = niceOfThisThread();
        WorkerPriority::lowerThisThread();
        QCOMPARE(niceOfThisThread(), mainBefore);

        const quint64 mainSlice = sliceOfThisThread();
        std::atomic<int> before{-100}, after{-100};
        std::atomic<quint64> workerSlice{0};
        QSemaphore done;
        WorkerPriority::pool()->start([&] {
            before = niceOfThisThread();
            WorkerPriority::lowerThisThread();
            after = niceOfThisThread();
            workerSlice = sliceOfThisThread();
            done.release();
        });
        QVERIFY(done.tryAcquire(1, 10000));
        QVERIFY2(after >= 10, qPrintable(QStringLiteral("nice %1").arg(after.load())));
        QVERIFY(after >= before);
        // Below the main thread also when the whole app was started under nice.
        QVERIFY2(after > mainBefore || after == 19, qPrintable(QStringLiteral("nice %1, main %2").arg(after.load()).arg(mainBefore)));
        QCOMPARE(niceOfThisThread(), mainBefore);
        // A kernel that tells turn lengths grants the worker's long one; the main thread keeps its
        // ordinary turns, shorter, so that it takes the processor from a worker when it wakes.
        if (mainSlice > 0) {
            QCOMPARE(workerSlice.load(), quint64(10'000'000));
            QCOMPARE(sliceOfThisThread(), mainSlice);
            QVERIFY(mainSlice < workerSlice);
        }
    }

    void qtsGlobalPoolIsNotLoweredByAWorker()
    {
        const int mainNice = niceOfThisThread();
        QThreadPool *global = QThreadPool::globalInstance();
        const int count = global->maxThreadCount();
        QMutex lock;
        QList<int> seen;
        QSemaphore started, release, done;
        // A lowered worker hands the global pool as many jobs as it has threads, all held at once:
        // each runs on a thread of its own, started by the worker unless the pool already had it.
        WorkerPriority::pool()->start([&] {
            WorkerPriority::lowerThisThread();
            for (int i = 0; i < count; ++i) {
                global->start([&] {
                    {
                        QMutexLocker hold(&lock);
                        seen << niceOfThisThread();
                    }
                    started.release();
                    release.tryAcquire(1, 10000);
                    done.release();
                });
            }
        });
        QVERIFY(started.tryAcquire(count, 10000));
        release.release(count);
        QVERIFY(done.tryAcquire(count, 10000));
        QCOMPARE(seen.size(), count);
        for (const int nice : std::as_const(seen))
            QCOMPARE(nice, mainNice);
    }

    // A large opaque picture with straight alpha asked for premultiplied or for no alpha has the
    // same bytes: it comes back as a view of its own pixels (on a worker and on the main thread),
    // equal to QImage's conversion, with its colour space and resolution. A translucent pixel,
    // another target or a small picture is converted as before.
    void opaqueStraightAlphaIsReadInPlace_data()
    {
        QTest::addColumn<int>("to");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("translucent");
        QTest::addColumn<bool>("onWorker");
        QTest::addColumn<bool>("shared");
        const int premultiplied = QImage::Format_ARGB32_Premultiplied, rgb = QImage::Format_RGB32;
        QTest::newRow("to premultiplied on a worker") << premultiplied << QSize(1201, 777) << false << true << true;
        QTest::newRow("to RGB32 on the main thread") << rgb << QSize(1201, 777) << false << false << true;
        QTest::newRow("a translucent pixel") << premultiplied << QSize(1201, 777) << true << true << false;
        QTest::newRow("to 24-bit") << int(QImage::Format_RGB888) << QSize(1201, 777) << false << true << false;
        QTest::newRow("small") << premultiplied << QSize(100, 100) << false << true << false;
    }
    void opaqueStraightAlphaIsReadInPlace()
    {
        QFETCH(int, to);
        QFETCH(QSize, size);
        QFETCH(bool, translucent);
        QFETCH(bool, onWorker);
        QFETCH(bool, shared);
        QImage picture(size, QImage::Format_ARGB32);
        QRandomGenerator random(11);
        for (int y = 0; y < picture.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = random.generate() | 0xff000000;
        }
        if (translucent)
            picture.setPixel(size.width() / 2, size.height() - 1, qRgba(40, 50, 60, 128));
        picture.setColorSpace(QColorSpace::DisplayP3);
        picture.setDotsPerMeterX(5669);
        QImage made;
        if (onWorker) {
            QSemaphore done;
            WorkerPriority::pool()->start([&] {
                made = WorkerPriority::converted(picture, QImage::Format(to));
                done.release();
            });
            QVERIFY(done.tryAcquire(1, 10000));
        } else {
            made = WorkerPriority::converted(picture, QImage::Format(to));
        }
        const QImage expected = picture.convertToFormat(QImage::Format(to));
        QCOMPARE(made.format(), expected.format());
        QCOMPARE(made.colorSpace(), expected.colorSpace());
        QCOMPARE(made.dotsPerMeterX(), 5669);
        QVERIFY(made == expected);
        QCOMPARE(made.constBits() == picture.constBits(), shared);
        // Drawing on what came back leaves the picture as it was.
        const QImage before = picture.copy();
        made.fill(Qt::red);
        QVERIFY(picture == before);
    }

    // A worker's conversion, made band by band on the worker, is QImage's own conversion: every
    // pixel, the colour space and the resolution; bands end mid-picture for odd widths.
    // At the exit the work of a pool waited for is finished, that of the picture pool is not
    // waited for (the process ends with its own code instead of after the job), and queued jobs of
    // either never start.
    void exitWaitsOnlyForKeptWork_data()
    {
        QTest::addColumn<QString>("pool");
        QTest::addColumn<bool>("finished");
        QTest::newRow("picture work") << "drop" << false;
        QTest::newRow("kept work") << "wait" << true;
    }
    void exitWaitsOnlyForKeptWork()
    {
        QFETCH(QString, pool);
        QFETCH(bool, finished);
        QTemporaryDir dir;
        const QString done = dir.filePath("done");
        QProcess helper;
        helper.start(TestEnv::helperPath("platform_helper_workerexit"), {pool, done});
        // Far short of the dropped job's 60 s, far over the kept one's 1 s.
        QVERIFY(helper.waitForFinished(20000));
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 3);
        QCOMPARE(QFile::exists(done), finished);
        QVERIFY(!QFile::exists(done + ".queued"));
    }

    void workersConvertAsQImageDoes_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QSize>("size");
        QTest::newRow("straight alpha to premultiplied") << int(QImage::Format_ARGB32) << int(QImage::Format_ARGB32_Premultiplied) << QSize(1201, 777);
        QTest::newRow("24-bit to RGB32") << int(QImage::Format_RGB888) << int(QImage::Format_RGB32) << QSize(997, 403);
        QTest::newRow("indexed to premultiplied") << int(QImage::Format_Indexed8) << int(QImage::Format_ARGB32_Premultiplied) << QSize(640, 480);
        QTest::newRow("premultiplied to straight") << int(QImage::Format_ARGB32_Premultiplied) << int(QImage::Format_ARGB32) << QSize(3001, 90);
        QTest::newRow("small, in one piece") << int(QImage::Format_ARGB32) << int(QImage::Format_ARGB32_Premultiplied) << QSize(100, 100);
    }

    void workersConvertAsQImageDoes()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QSize, size);
        QImage picture(size, QImage::Format(from));
        QRandomGenerator random(7);
        if (picture.format() == QImage::Format_Indexed8) {
            QList<QRgb> table;
            for (int i = 0; i < 256; ++i)
                table << qRgba(i, 255 - i, (i * 7) & 255, i | 1);
            picture.setColorTable(table);
        }
        for (int y = 0; y < picture.height(); ++y) {
            uchar *line = picture.scanLine(y);
            for (qsizetype i = 0; i < picture.bytesPerLine(); ++i)
                line[i] = uchar(random.bounded(256));
        }
        // Premultiplied pixels stay valid: no colour above its alpha.
        if (picture.format() == QImage::Format_ARGB32_Premultiplied)
            picture = picture.convertToFormat(QImage::Format_ARGB32).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        picture.setColorSpace(QColorSpace::DisplayP3);
        picture.setDotsPerMeterX(5669);
        picture.setDotsPerMeterY(2835);

        QImage made;
        QSemaphore done;
        WorkerPriority::pool()->start([&] {
            WorkerPriority::lowerThisThread();
            made = WorkerPriority::converted(picture, QImage::Format(to));
            done.release();
        });
        QVERIFY(done.tryAcquire(1, 10000));
        const QImage expected = picture.convertToFormat(QImage::Format(to));
        QCOMPARE(made.format(), expected.format());
        QCOMPARE(made.size(), expected.size());
        QCOMPARE(made.colorSpace(), expected.colorSpace());
        QCOMPARE(made.dotsPerMeterX(), 5669);
        QCOMPARE(made.dotsPerMeterY(), 2835);
        QVERIFY(made == expected);
    }
};

QUILLET_TEST_MAIN_CORE(TestWorkerPriority)
#include "tst_workerpriority.moc"
