/*
 * Tests how AppDelegate opens pictures, reopens saved captures and reads file arguments, without
 * showing any real windows. A FakeScreenSource supplies two screens: screen 11 at scale 1 and
 * screen 12 to its right at scale 2. CaptureSession's static hooks are replaced in makeDelegate.
 * canvasOf hands out the test's FakeSessionCanvas, whose `added` list records each addition of
 * pages, and openPictures records the markup and id it would have shown. init builds a fresh
 * delegate and then sets the hooks. cleanup clears them, so no lambda that captures `this` is left
 * behind after a test.
 */
#include "launch/AppDelegate.h"
#include "launch/LaunchOptions.h"

#include "app/ActivityLog.h"
#include "app/ChromeViews.h"
#include "app/Toast.h"
#include "capture/CaptureSession.h"
#include "capture/OverlayWindow.h"
#include "capture/SessionCanvas.h"
#include "platform/fake/FakeScreenSource.h"

#include "CanvasHistory.h"
#include "FakeSessionCanvas.h"
#include "TestEnv.h"
#include "ToastText.h"

#include <QCursor>
#include <QDir>

namespace {
// The toast goes away at once, as if its time had run out.
void clearToast()
{
    // Deleting the current panel means a later toastText() check sees only toasts raised after
    // this call. When no toast is up, nothing happens.
    if (QWidget *panel = Toast::current()) {
        delete panel;
    }
}

// Reads the whole activity log. If the log cannot be opened, this gives an empty array, so a QTRY
// check on its contents just keeps retrying until it times out.
QByteArray logged()
{
    QFile log(ActivityLog::logPath());
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

// The scale passes straight into the picture, which sets its size in points. For example,
// 2880x1800 at scale 2 gives a 1440x900 shot.
Importer::Picture picture(int w, int h, double scale = 1)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkCyan);
    return {image, scale, std::nullopt};
}

} // namespace

class TestOpenPictures : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeScreenSource> fake;
    std::unique_ptr<AppDelegate> delegate;
    FakeSessionCanvas canvas;
    QList<Markup> opened;
    QList<std::optional<QString>> openedIds;

    // A delegate going away clears the session's hooks: the fakes are put in after each new one.
    void makeDelegate(const QStringList &arguments)
    {
        // Resetting first destroys the old delegate before the new one is built. Its teardown,
        // which clears the hooks, therefore can't land after the new delegate exists.
        delegate.reset();
        delegate = std::make_unique<AppDelegate>(arguments, fake);
        // The lambda captures `this`, so cleanup must null the hook before the test object goes
        // away.
        CaptureSession::canvasOf = [this](OverlayView *) { return &canvas; };
        CaptureSession::openPictures = [this](CaptureSession &, OverlayView *, const Markup &markup, const ShotImages &,
                                              const std::optional<QString> &id) {
            opened.append(markup);
            openedIds.append(id);
        };
    }

private slots:
    void init()
    {
        CaptureSession::setCurrentSession(nullptr);
        fake = std::make_shared<FakeScreenSource>();
        // Screen B's rectangle is in logical coordinates and starts at x 1920, so any pointer x of
        // 1920 or more falls on B.
        fake->screenList = {{11, "A", QRect(0, 0, 1920, 1080), 1.0, QRect()}, {12, "B", QRect(1920, 0, 2560, 1440), 2.0, QRect()}};
        fake->contentValue.displays = {{11, QRect(0, 0, 1920, 1080)}, {12, QRect(1920, 0, 2560, 1440)}};
        // Starts from a fresh fake, so `added` and `shots` from the previous test do not leak in.
        canvas = FakeSessionCanvas();
        opened.clear();
        openedIds.clear();
        makeDelegate({"quillet"});
        clearToast();
    }
    void cleanup()
    {
        CaptureSession::setCurrentSession(nullptr);
        CaptureSession::canvasOf = nullptr;
        CaptureSession::openPictures = nullptr;
        delegate.reset();
    }

    void onePictureCentredOnThePointersScreen()
    {
        // setPos may not move the pointer on every platform. The position is read back, and the
        // expected screen is chosen from what was actually read.
        QCursor::setPos(2500, 700);
        const QPoint pointer = QCursor::pos();
        delegate->openPictures({picture(2880, 1800, 2)}, 0);
        QCOMPARE(opened.size(), 1);
        const Markup &m = opened.first();
        QCOMPARE(m.shots.size(), 1);
        // 2880x1800 at scale 2 gives 1440x900.
        QCOMPARE(m.shotRect().size(), QSizeF(1440, 900));
        QVERIFY(m.unit >= 1);
        CaptureSession *session = CaptureSession::currentSession();
        QVERIFY(session);
        const QRect expected = pointer.x() >= 1920 ? QRect(1920, 0, 2560, 1440) : QRect(0, 0, 1920, 1080);
        QCOMPARE(session->windows().first()->geometry(), expected);
        QVERIFY(canvas.added.isEmpty());
        QCOMPARE(toastText(), QString()); // one picture: no message
    }

    void severalPicturesBecomePages()
    {
        delegate->openPictures({picture(300, 200), picture(40, 40), picture(50, 60)}, 0);
        QCOMPARE(opened.size(), 1);
        // With no canvas open, the first picture becomes the opened canvas and the other two are
        // added as one batch: count 2, flag false.
        QCOMPARE(canvas.added, (QList<QPair<int, bool>>{{2, false}}));
        QCOMPARE(toastText(), Importer::addedMessage(3, 0));

        // Into the open canvas: all of them, above the first page.
        delegate->openPictures({picture(10, 10), picture(20, 20)}, 1);
        // With a canvas already open, no new one opens. Both pictures go into it with the flag
        // true, and the second argument to openPictures shows up in the message.
        QCOMPARE(opened.size(), 1);
        QCOMPARE(canvas.added.last(), (QPair<int, bool>{2, true}));
        QCOMPARE(toastText(), Importer::addedMessage(2, 1));
    }

    // In demo mode a further shot for a canvas draws the sample picture of its shot count.
    void aDemoShotVariesWithTheCanvasShots()
    {
        makeDelegate({"quillet", "--demo"});
        QList<int> variants;
        delegate->samplePicture = [&variants](int w, int h, int variant) {
            variants << variant;
            QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::gray);
            return image;
        };
        delegate->openPictures({picture(300, 200)}, 0);
        CaptureSession *session = CaptureSession::currentSession();
        QVERIFY(session);
        // The canvas claims three shots, so the sample picture drawn for the next shot must be
        // variant 3. QTRY waits because the capture finishes asynchronously.
        canvas.shots = 3;
        delegate->captureIntoCanvas(session, CaptureAction::areaToCanvas);
        QTRY_VERIFY(!variants.isEmpty());
        QCOMPARE(variants.first(), 3);
    }

    void unreadableOnly()
    {
        // An empty list with a non-zero second argument raises the cannot-read toast and opens no
        // session. With zero, nothing is shown.
        delegate->openPictures({}, 2);
        QCOMPARE(toastText(), QStringLiteral("Quillet™ cannot read that image"));
        QVERIFY(!CaptureSession::currentSession());
        clearToast();
        delegate->openPictures({}, 0);
        QCOMPARE(toastText(), QString());
    }

    // While the screens are being frozen nothing opens: the freeze becomes the session, and
    // pictures opened meanwhile wait for it. While an area is chosen, pictures are not opened,
    // and the user is told so (a start handed them over: they are never dropped unsaid).
    void nothingDuringAFreeze()
    {
        // manualGrabs holds each screen's grab until finishGrab is called with its id, which keeps
        // the delegate capturing.
        fake->manualGrabs = true;
        delegate->capture(CaptureAction::areaToCanvas);
        QTRY_VERIFY(delegate->isCapturing());
        delegate->openPictures({picture(100, 100)}, 0);
        QVERIFY(opened.isEmpty());
        QVERIFY(!CaptureSession::currentSession());
        delegate->reopen(QStringLiteral("anything"));
        QVERIFY(opened.isEmpty());
        QCOMPARE(toastText(), QString()); // nothing shown that the frozen picture could hold
        fake->finishGrab(11);
        fake->finishGrab(12);
        QTRY_VERIFY(CaptureSession::currentSession());
        // The message appears only after both grabs finish and the session exists. It is not
        // raised during the freeze itself.
        QTRY_COMPARE(toastText(), QStringLiteral("Not opened: finish the capture first, then open the picture again"));
        clearToast();
        delegate->openPictures({picture(100, 100)}, 0);
        QCOMPARE(toastText(), QStringLiteral("Not opened: finish the capture first, then open the picture again"));
        QVERIFY(opened.isEmpty());
        QVERIFY(canvas.added.isEmpty());
    }

    void reopenGoneOrBusy()
    {
        // This id has no saved capture in the history, so the reopen reports it as gone.
        delegate->reopen(QStringLiteral("20261209-140533-000"));
        QTRY_COMPARE(toastText(), QStringLiteral("That capture is gone"));
        QVERIFY(opened.isEmpty());
        clearToast();
        delegate->openPictures({picture(100, 100)}, 0);
        // With a session open, the reopen opens nothing more and shows no toast; opened stays at
        // 1.
        delegate->reopen(QStringLiteral("20261209-140533-000"));
        QCOMPARE(toastText(), QString());
        QCOMPARE(opened.size(), 1);
    }

    // A capture is reopened once its entry and the other pages of its canvas have been read on
    // a worker: the request returns at once. Asked again meanwhile, it opens one canvas; pictures
    // opened meanwhile become pages of it; a capture begun meanwhile keeps the screen to itself.
    void reopenedOnceRead_data()
    {
        QTest::addColumn<bool>("captureMeanwhile");
        QTest::newRow("pictures opened meanwhile") << false;
        QTest::newRow("a capture begun meanwhile") << true;
    }
    void reopenedOnceRead()
    {
        QFETCH(bool, captureMeanwhile);
        // Emptying the folder makes Recents::list().first() the history saved on the next line.
        QDir(Recents::folder()).removeRecursively();
        QVERIFY(saveCanvasHistory(3, [](int) { return picture(120, 80).image; }, 1));
        const QString id = Recents::list().first().id;
        delegate->reopen(id);
        // Reading happens on a worker, so no session exists yet. The second reopen comes while the
        // first is still pending.
        QVERIFY(!CaptureSession::currentSession());
        delegate->reopen(id);
        if (captureMeanwhile) {
            fake->manualGrabs = true;
            delegate->capture(CaptureAction::areaToCanvas);
            QTRY_VERIFY(delegate->isCapturing());
        } else {
            delegate->openPictures({picture(100, 100), picture(60, 60)}, 0);
            QVERIFY(canvas.added.isEmpty());
        }
        if (captureMeanwhile) {
            // Once a capture has begun, the pending reopen gives up and only logs that it did.
            QTRY_VERIFY(logged().contains("reopen: not opened, a capture began meanwhile"));
            fake->finishGrab(11);
            fake->finishGrab(12);
            QTRY_VERIFY(CaptureSession::currentSession());
            QVERIFY(opened.isEmpty());
            return;
        }
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(openedIds.first(), std::optional(id));
        // The two pictures opened while reading went into the reopened canvas as one batch of two.
        QCOMPARE(canvas.added, (QList<QPair<int, bool>>{{2, true}}));
        QCOMPARE(toastText(), Importer::addedMessage(2, 0));
    }

    // A session that ends after another took the slot leaves the newer one alone.
    void anEndedSessionLeavesTheNewerOne()
    {
        // Builds a one-shot session directly, without going through the delegate.
        const auto session = [] {
            const Markup m = Markup::single(QRectF(0, 0, 10, 10), QSizeF(10, 10), 1);
            ShotImages images;
            images.insert(m.shots.first().id, ShotImage{picture(10, 10).image, 1});
            return new CaptureSession(m, images, std::nullopt, std::nullopt, {});
        };
        delegate->openPictures({picture(100, 100)}, 0);
        QPointer<CaptureSession> first = CaptureSession::currentSession();
        CaptureSession *second = session();
        CaptureSession::setCurrentSession(second);
        // Taking the slot ends the first session; its QPointer goes null once the session is
        // deleted.
        QTRY_VERIFY(!first);
        QPointer<CaptureSession> stray = session();
        // stray never held the slot. Ending it leaves second current, both at once and after stray
        // is deleted.
        stray->end(false);
        QCOMPARE(CaptureSession::currentSession(), second);
        QTRY_VERIFY(!stray);
        QCOMPARE(CaptureSession::currentSession(), second);
    }

    void fileArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("absolute");
        QTest::newRow("none") << QStringList{"quillet"} << QStringList{} << QStringList{"quillet"};
        QTest::newRow("relative and absolute")
            << QStringList{"quillet", "a.png", "/tmp/b.png", "../c.png"} << QStringList{"a.png", "/tmp/b.png", "../c.png"}
            << QStringList{"quillet", "/home/u/pics/a.png", "/tmp/b.png", "/home/u/c.png"};
        // --welcome and --settings each take a value, so "access" and "canvas" are not counted as
        // files.
        QTest::newRow("options and their values")
            << QStringList{"quillet", "--demo", "--welcome", "access", "--settings", "canvas", "x.png"}
            << QStringList{"x.png"}
            << QStringList{"quillet", "--demo", "--welcome", "access", "--settings", "canvas", "/home/u/pics/x.png"};
        // A file URL counts as a file but is never made absolute.
        QTest::newRow("url") << QStringList{"quillet", "file:///tmp/a%20b.png"} << QStringList{"file:///tmp/a%20b.png"}
                             << QStringList{"quillet", "file:///tmp/a%20b.png"};
    }
    void fileArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, files);
        QFETCH(QStringList, absolute);
        QCOMPARE(LaunchOptions::files(arguments), files);
        // Relative paths are resolved against the given folder and normalised: "../c.png" from
        // /home/u/pics becomes /home/u/c.png.
        QCOMPARE(LaunchOptions::withAbsolutePaths(arguments, QStringLiteral("/home/u/pics")), absolute);
    }
};

QUILLET_TEST_MAIN(TestOpenPictures)
#include "tst_openpictures.moc"
