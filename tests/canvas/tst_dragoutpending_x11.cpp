// The real application's drag-out dropped on another program while the page is still being
// drawn (its drawing held with a file, QUILLET_EXPORT_GATE): the application keeps answering (a
// second start is handed over meanwhile), and the receiver gets the file's URL once it is written.
#include "CanvasDragOut.h"
#include "TestEnv.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

using namespace CanvasApp;

class TestDragOutPendingX11 : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString gate;
    Session session;
    DropTarget target;

private slots:
    void initTestCase()
    {
        gate = dir.filePath(QStringLiteral("gate"));
        qputenv("QUILLET_EXPORT_GATE", gate.toLocal8Bit());
        QVERIFY(target.showAwayFromShot());
        QVERIFY(session.start());
    }

    void dropWhileTheFileIsDrawn()
    {
        XTestInput input;
        Desktop desktop;
        QFile held(gate);
        QVERIFY(held.open(QIODevice::WriteOnly));
        held.close();
        const xcb_window_t canvas = session.openCanvas(input, desktop);
        QVERIFY(canvas);
        std::optional<QPoint> hand;
        QTRY_VERIFY_WITH_TIMEOUT((hand = symbolOnScreen(QStringLiteral("hand"), desktop.geometry(canvas))).has_value(), 5000);

        // This process's own drop reads the URL and waits for it (up to the toolkit's 5 s): the
        // second start and the release run beside it.
        std::atomic<int> handedOver = -1;
        std::thread beside;
        QElapsedTimer sinceDrop;
        const auto release = [&] {
            QProcess second;
            second.start(AppUnderTest::appPath(), {});
            handedOver = second.waitForFinished(4000) && second.exitStatus() == QProcess::NormalExit ? second.exitCode() : 99;
            QFile::remove(gate);
        };
        const int drops = int(target.drops.size());
        const int answered = target.answers;
        input.moveTo(*hand);
        input.buttonDown();
        for (int i = 1; i <= 3; ++i)
            input.moveTo(*hand + QPoint(0, -2 * i));
        const QPoint start = *hand + QPoint(0, -6);
        const QPoint to = target.geometry().center();
        for (int i = 1; i <= 20; ++i)
            input.moveTo(start + (to - start) * i / 20);
        QVERIFY(QTest::qWaitFor([&] { return target.answers > answered; }, 10000));
        input.moveTo(to);
        beside = std::thread(release);
        input.buttonUp();
        QTRY_COMPARE_WITH_TIMEOUT(target.drops.size(), drops + 1, 15000);
        beside.join();
        QCOMPARE(handedOver.load(), 0);
        QVERIFY(!QFileInfo::exists(gate));
        QCOMPARE(target.drops.last().size(), 1);
        const QUrl url = target.drops.last().first();
        QVERIFY2(url.isLocalFile(), qPrintable(url.toString()));
        QVERIFY(!QImage(url.toLocalFile()).isNull());
    }
};

QUILLET_TEST_MAIN(TestDragOutPendingX11)
#include "tst_dragoutpending_x11.moc"
