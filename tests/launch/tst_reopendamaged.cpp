// "--reopen" when the newest capture of the history is damaged as another program could leave it
// (its picture a link to /dev/zero, a FIFO, cut short, or its document past the size a document
// may have): the newest capture that can be read opens, and the user is told one was passed over.
#include "launch/AppDelegate.h"

#include "app/ActivityLog.h"
#include "app/Toast.h"
#include "capture/CaptureSession.h"
#include "capture/SessionCanvas.h"
#include "history/Recents.h"
#include "platform/fake/FakeScreenSource.h"

#include "CanvasHistory.h"
#include "FakeSessionCanvas.h"
#include "TestEnv.h"
#include "ToastText.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

// Runs one damaged-history case per data row, each against a fresh history of exactly two entries.
class TestReopenDamaged : public QObject
{
    Q_OBJECT

private slots:
    // Each row names one kind of damage done to the newest entry. "zero" and "fifo" replace its
    // picture, "cut" halves the picture, and "huge" grows its canvas.json past its cap.
    void newestThatCanBeReadOpens_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("its picture a link to /dev/zero") << "zero";
        QTest::newRow("its picture a FIFO") << "fifo";
        QTest::newRow("its picture cut short") << "cut";
        QTest::newRow("its document past its cap") << "huge";
    }
    void newestThatCanBeReadOpens()
    {
        QFETCH(QString, damage);
        // Clearing the history folder first means list() holds exactly the two entries saved
        // below.
        QDir(Recents::folder()).removeRecursively();
        QImage older(160, 100, QImage::Format_RGB32);
        older.fill(Qt::darkGreen);
        QImage newer(200, 120, QImage::Format_RGB32);
        newer.fill(Qt::darkRed);
        QVERIFY(saveCanvasHistory(1, [&](int) { return older; }, 1));
        QVERIFY(saveCanvasHistory(1, [&](int) { return newer; }, 1));
        const QList<Recents::Entry> entries = Recents::list();
        QCOMPARE(entries.size(), 2);
        // list() returns the newest entry first, so index 0 is the entry saved second (the red
        // one) and index 1 is the one expected to open.
        const QString newest = entries.at(0).id, next = entries.at(1).id;

        const QDir folder(Recents::folder() + u'/' + newest);
        // The newest entry must hold exactly one shot*.png, because that single file is the one
        // damaged.
        const QStringList shots = folder.entryList({QStringLiteral("shot*.png")}, QDir::Files);
        QCOMPARE(shots.size(), 1);
        const QByteArray shot = QFile::encodeName(folder.filePath(shots.first()));
        if (damage == u"zero" || damage == u"fifo") {
            // The picture is unlinked first because symlink and mkfifo both fail on a path that
            // already exists.
            QCOMPARE(::unlink(shot.constData()), 0);
            QCOMPARE(damage == u"zero" ? ::symlink("/dev/zero", shot.constData()) : ::mkfifo(shot.constData(), 0600), 0);
        } else if (damage == u"cut") {
            // Cuts the picture to half its byte size, for example 10,000 bytes down to 5,000, so
            // the PNG data ends early.
            QCOMPARE(::truncate(shot.constData(), QFileInfo(QString::fromLocal8Bit(shot)).size() / 2), 0);
        } else {
            QFile document(folder.filePath(QStringLiteral("canvas.json")));
            QVERIFY(document.open(QIODevice::Append));
            // Appending 17 MiB of spaces leaves the JSON well-formed in content but makes the file
            // too large to be read as a document.
            QVERIFY(document.write(QByteArray(17 * 1024 * 1024, ' ')) > 0);
        }

        auto fake = std::make_shared<FakeScreenSource>();
        fake->screenList = {{11, "A", QRect(0, 0, 1920, 1080), 1.0, QRect()}};
        fake->contentValue.displays = {{11, QRect(0, 0, 1920, 1080)}};
        AppDelegate delegate({"quillet"}, fake);
        FakeSessionCanvas canvas;
        std::optional<QString> opened;
        // Both hooks are static. openPictures records the id it is given instead of showing a
        // canvas, and a missing id becomes an empty string so that opened still gets a value.
        CaptureSession::canvasOf = [&canvas](OverlayView *) { return &canvas; };
        CaptureSession::openPictures = [&opened](CaptureSession &, OverlayView *, const Markup &, const ShotImages &,
                                                 const std::optional<QString> &id) { opened = id.value_or(QString()); };
        delegate.handleArguments({"quillet", "--reopen"});
        // QTRY keeps the event loop turning while the reopen completes, giving it up to 20,000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(opened.has_value(), 20000);
        QCOMPARE(*opened, next);
        QCOMPARE(toastText(), QStringLiteral("The newest capture cannot be opened: opened the one before it"));
        QFile log(ActivityLog::logPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The log line must name both the skipped entry and the opened entry by id.
        QVERIFY(log.readAll().contains("reopen: " + newest.toUtf8() + " cannot be opened; opened " + next.toUtf8()));

        // The static hooks capture the locals canvas and opened by reference, so they are cleared
        // before those locals go out of scope.
        CaptureSession::setCurrentSession(nullptr);
        CaptureSession::canvasOf = nullptr;
        CaptureSession::openPictures = nullptr;
        delete Toast::current();
    }
};

QUILLET_TEST_MAIN(TestReopenDamaged)
#include "tst_reopendamaged.moc"
