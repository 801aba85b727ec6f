// A full disk: the history's writes fail for want of space. A canvas whose pages cannot be kept
// says so and stays open when it is closed, losing nothing; closed again it goes, as the user was
// told; once there is room again its close writes the page. A save to a full folder says why and
// keeps the canvas too. A page that an edit grows past what the history reads back is refused the
// same way, and its entry keeps the page as it was.
#include "capture/CaptureSession.h"
#include "export/ExportScene.h"
#include "history/EntryWriter.h"
#include "history/PageWriter.h"
#include "history/Recents.h"
#include "platform/Preferences.h"
#include "platform/RegularFile.h"
#include "platform/SystemBeep.h"
#include "platform/fake/FakeFrontApplication.h"
#include "platform/fake/FakeScheduler.h"

#include "ExportFixture.h"
#include "FullDisk.h"
#include "TestEnv.h"

#include <QDir>
#include <QSemaphore>
#include <QTimer>

using namespace ExportFixture;
using namespace SessionFixture;

namespace {
// A canvas of one page: one that has never been written, or the given one.
class OnePageCanvas : public FakeCanvas
{
public:
    explicit OnePageCanvas(QStringList *steps) : FakeCanvas(steps)
    {
        const Page p = ExportFixture::page(pattern(300, 200, 3), 1);
        m_page = SessionPage{std::nullopt, p.markup, p.images, pattern(60, 40), QDateTime::currentDateTime(), std::nullopt};
    }
    OnePageCanvas(QStringList *steps, const SessionPage &page) : FakeCanvas(steps), m_page(page) {}
    QList<SessionPage> pagesForSaving() const override { return {m_page}; }
    void setPageHistory(int, const std::optional<QString> &id, const std::optional<QDateTime> &) override
    {
        m_page.historyId = id;
    }
    RenderedPage renderCurrentPage(bool) override { return RenderedPage{pattern(300, 200, 3), 1.0}; }
    const SessionPage &page() const { return m_page; }
    Markup &markup() { return m_page.markup; } // an edit of the page

private:
    SessionPage m_page;
};
} // namespace

class TestFullDisk : public QObject
{
    Q_OBJECT

    QStringList steps;
    std::unique_ptr<OnePageCanvas> canvas;
    FakeScheduler clock;
    int beeps = 0;

    // The history's folder on the disk, which is full.
    static bool historyOnAFullDisk(FullDisk &disk)
    {
        Recents::setFolderOverride(disk.path() + QStringLiteral("/History"));
        return disk.fill();
    }

    // A session showing the canvas (the test's one-page canvas when none is given).
    CaptureSession *openSession(SessionCanvas *shown = nullptr)
    {
        auto *s = new CaptureSession({frame(QRect(0, 0, 400, 300), 1)}, std::nullopt, OverlayViewHost::Mode::Canvas);
        CaptureSession::setCurrentSession(s);
        QPointer<OverlayView> view = s->views()[0];
        if (!shown)
            shown = canvas.get();
        CaptureSession::canvasOf = [shown, view](OverlayView *v) -> SessionCanvas * {
            return v && v == view ? shown : nullptr;
        };
        s->commitArea(s->views()[0], QRectF(10, 10, 100, 80));
        return s;
    }

private slots:
    void initTestCase()
    {
        FrontApplication::setShared(std::make_shared<FakeFrontApplication>());
        SystemBeep::setForTesting([this] { ++beeps; });
        CaptureSession::setSchedulerForTesting(&clock);
        PageWriter::install();
    }

    void init()
    {
        CaptureSession::resetForTesting();
        flushDeletes();
        canvas = std::make_unique<OnePageCanvas>(&steps);
        beeps = 0;
    }

    void cleanup()
    {
        CaptureSession::resetForTesting();
        flushDeletes();
        Recents::setFolderOverride(QString());
    }

    // How the canvas comes to know: an autosave that failed while it was open, or a close that
    // finds the history's disk without room for its pictures.
    void closeKeepsTheCanvasUntilItIsWritten_data()
    {
        QTest::addColumn<bool>("autosaveFirst");
        QTest::newRow("an autosave failed before") << true;
        QTest::newRow("found full at the close") << false;
    }
    void closeKeepsTheCanvasUntilItIsWritten()
    {
        QFETCH(bool, autosaveFirst);
        FullDisk disk;
        if (!disk.isValid())
            QSKIP(qPrintable(disk.skipReason()));
        QVERIFY(historyOnAFullDisk(disk));
        CaptureSession *s = openSession();
        QPointer<CaptureSession> alive(s);

        if (autosaveFirst) {
            s->autosave(false);
            QTRY_COMPARE(toastText(), QStringLiteral("Could not keep this canvas in the history: No space left on device"));
            QCOMPARE(s->saveTrouble(), std::optional<QString>(QStringLiteral("No space left on device")));
        }

        // The close cannot keep the page: the canvas stays, and the user hears why.
        s->end(true);
        QCOMPARE(CaptureSession::currentSession(), s);
        QVERIFY(s->views()[0]->isVisible());
        QTRY_COMPARE(toastText(), QStringLiteral("Could not keep this canvas in the history: No space left on "
                                                 "device. Close it again to discard it."));
        QCOMPARE(beeps, 1);
        QVERIFY(Recents::list().isEmpty());

        // Room again: the next close writes the page and ends the canvas.
        disk.free();
        s->end(true);
        QVERIFY(!CaptureSession::currentSession());
        Recents::queue().sync([] {});
        const QList<Recents::Entry> entries = Recents::list();
        QCOMPARE(entries.size(), 1);
        const std::optional<Recents::Loaded> loaded = Recents::load(entries.first().id);
        QVERIFY(loaded);
        QCOMPARE(loaded->markup.shots.size(), 1);
        QCOMPARE(loaded->markup.shots.first().id, canvas->page().markup.shots.first().id);
        QVERIFY(alive); // deleted later, with the events
    }

    // Told once, the user may close it unkept.
    void secondCloseDiscards()
    {
        FullDisk disk;
        if (!disk.isValid())
            QSKIP(qPrintable(disk.skipReason()));
        QVERIFY(historyOnAFullDisk(disk));
        CaptureSession *s = openSession();
        s->end(true);
        QCOMPARE(CaptureSession::currentSession(), s);
        // A close repeated at once (a doubled key) is no answer yet; one after a moment is.
        clock.advance(0.2);
        s->end(true);
        QCOMPARE(CaptureSession::currentSession(), s);
        clock.advance(2);
        s->end(true);
        QVERIFY(!CaptureSession::currentSession());
        QVERIFY(Recents::list().isEmpty());
    }

    // Ctrl+S into a full folder: the reason, and the canvas stays; no partial file is left.
    void saveToAFullFolder()
    {
        FullDisk disk;
        if (!disk.isValid())
            QSKIP(qPrintable(disk.skipReason()));
        QVERIFY(disk.fill());
        Preferences::shared().setValue(QStringLiteral("export.folder"), disk.path() + QStringLiteral("/Pictures"));
        CaptureSession::savePicture = [](const QImage &picture, const QString &folder, double scale, QString *error) {
            return ExportScene::save(picture, folder, scale, error);
        };
        CaptureSession *s = openSession();
        s->save();
        CaptureSession::waitForExportsForTesting(); // the file is written on a worker
        QCOMPARE(CaptureSession::currentSession(), s);
        QCOMPARE(toastText(), QStringLiteral("Could not save: No space left on device"));
        QVERIFY(QDir(disk.path() + QStringLiteral("/Pictures")).entryList(QDir::Files).isEmpty());
        CaptureSession::savePicture = nullptr;
        Preferences::shared().remove(QStringLiteral("export.folder"));
    }

    // A reopened page that a pasted comment takes past what the history reads back.
    void anEditPastTheReadCapIsRefusedAndTheStoredPageKept()
    {
        const QString pastTheCap = QStringLiteral("Could not keep this canvas in the history: its marks and "
                                                  "comments take more than the 16 MB a page can hold");
        // The stored page: a shot, an arrow and its comment.
        Item arrow = Item::arrowFrom(QPointF(20, 20), QPointF(80, 60), 0, 2);
        Item comment = Item::noteAt(arrow.tail, TextSide::left, 120, QStringLiteral("Helvetica"), 0, 2, arrow.id);
        comment.string = QStringLiteral("short");
        const Page stored = ExportFixture::page(pattern(300, 200, 3), 1, {arrow, comment});
        const std::optional<QString> id =
            Recents::save(stored.markup, stored.images, QImage(), std::nullopt, std::nullopt, 0, std::nullopt, true);
        QVERIFY(id);
        const std::optional<Recents::Loaded> loaded = Recents::load(*id);
        QVERIFY(loaded);

        // Reopened, and a comment pasted into it that takes the page past the cap.
        OnePageCanvas reopened(&steps, SessionPage{id, loaded->markup, loaded->images, QImage(),
                                                   QDateTime::currentDateTime(), std::nullopt});
        reopened.markup().items[1].string = QString(RegularFile::documentCap, QLatin1Char('x'));
        CaptureSession *s = openSession(&reopened);

        // The edit's autosave is refused, and the user hears why (once the history's queue has
        // tried it, on the next turn of the main thread).
        s->autosave(false);
        Recents::queue().sync([] {});
        QTRY_COMPARE(toastText(), pastTheCap);
        const int encoded = EntryWriter::marksEncoded();

        // The close does not drop the edit unasked: the canvas stays, with the reason. The page
        // is known past the cap: its marks are not encoded again.
        s->end(true);
        QCOMPARE(CaptureSession::currentSession(), s);
        QVERIFY(s->views()[0]->isVisible());
        QTRY_COMPARE(toastText(), pastTheCap + QStringLiteral(". Close it again to discard it."));
        QCOMPARE(beeps, 1);
        QCOMPARE(EntryWriter::marksEncoded(), encoded);

        // The entry still holds the page as it was stored, and it reopens.
        const std::optional<Recents::Loaded> again = Recents::load(*id);
        QVERIFY(again);
        QCOMPARE(again->markup, loaded->markup);
        QVERIFY(Recents::isReadable(*id));

        // A comment that fits again: the close writes it and the canvas goes.
        reopened.markup().items[1].string = QStringLiteral("shorter, and kept");
        s->end(true);
        QVERIFY(!CaptureSession::currentSession());
        Recents::queue().sync([] {});
        const std::optional<Recents::Loaded> edited = Recents::load(*id);
        QVERIFY(edited);
        QCOMPARE(edited->markup.items[1].string, QStringLiteral("shorter, and kept"));
    }

    // A close that waits for its pages lets the main thread's event loop turn; an end asked for
    // meanwhile (a copy that finished) does nothing, and the close ends the canvas once.
    void anEndAskedWhileTheCloseWaitsDoesNothing()
    {
        Recents::setFolderOverride(TestEnv::home() + QStringLiteral("/waits/History"));
        CaptureSession *s = openSession();
        s->noteSaveFailed(QStringLiteral("earlier"), QStringLiteral("a write failed")); // the close waits
        int ended = 0;
        CaptureSession::sessionEndedHook = [&ended] { ++ended; };
        // The history is busy until the main thread has handled a timer during the wait.
        QSemaphore letGo;
        Recents::queue().async([&letGo] { letGo.tryAcquire(1, 60000); });
        bool turned = false;
        QTimer::singleShot(0, s, [&] {
            turned = true;
            letGo.release();
            s->end(true);
        });
        s->end(true);
        CaptureSession::sessionEndedHook = nullptr;
        QVERIFY(turned);
        QCOMPARE(ended, 1);
        QVERIFY(!CaptureSession::currentSession());
        QCOMPARE(Recents::list().size(), 1);
    }
};

QUILLET_TEST_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
