/*
 * Tests ScreenFreezer against a FakeScreenSource that records every call made to it. Each test
 * starts from a new fake describing two screens, then drives freezeAll, refresh or captureWindow
 * and checks the fake's counters: content listings, display and window grabs, leaveOut calls and
 * how many leave-outs are still in force. A freeze leaves our own windows out before grabbing, and
 * they come back when picturesShown is called or when a timer runs out. The static helpers
 * pixelSize and opaqueBox are checked on their own, and one test hands a frozen frame to a
 * CaptureSession to check that its OverlayView crops to the exact pixel.
 */
#include "capture/CaptureSession.h"
#include "capture/OverlayView.h"
#include "capture/ScreenFreezer.h"
#include "platform/Preferences.h"
#include "platform/fake/FakeScreenSource.h"

#include "PositionPattern.h"
#include "TestEnv.h"

#include <QCoreApplication>

namespace {

// True only if the future finishes within 5 s; the result count is not checked, so reading
// result() afterwards may still throw whatever the future stored.
template<typename T>
bool waitFor(const QFuture<T> &f)
{
    return QTest::qWaitFor([&] { return f.isFinished(); }, 5000);
}

// result() rethrows the exception the future stored; a FreezeError is returned by copy, any other
// exception escapes, and a future that ended with a result gives nullopt.
std::optional<FreezeError> freezeErrorOf(QFuture<QList<FrozenFrame>> f)
{
    try {
        f.result();
    } catch (const FreezeError &e) {
        return e;
    }
    return std::nullopt;
}

// An ARGB picture with an opaque rectangle on a transparent background.
QImage windowPicture(QSize size, QRect opaque)
{
    // Premultiplied, so a transparent pixel is all zeros. An empty QRect has bottom -1 below top
    // 0, so no pixel is set and the picture stays fully transparent, as the "transparent" row
    // needs.
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    for (int y = opaque.top(); y <= opaque.bottom(); ++y)
        for (int x = opaque.left(); x <= opaque.right(); ++x)
            img.setPixel(x, y, qRgba(10, 20, 30, 255));
    return img;
}

} // namespace

class TestScreenFreezer : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeScreenSource> fake;

    // Display 22's width of 1367 is 911 points at 1.5 rounded up. Listing our own pid as an
    // application is what makes a default freeze leave our windows out.
    void twoScreens()
    {
        fake->screenList = {{11, "A", QRect(0, 0, 1440, 900), 2.0, QRect()}, {22, "B", QRect(1440, 0, 911, 600), 1.5, QRect()}};
        fake->contentValue.displays = {{11, QRect(0, 0, 2880, 1800)}, {22, QRect(2880, 0, 1367, 900)}};
        fake->contentValue.applications = {QCoreApplication::applicationPid()};
    }

private slots:
    void init()
    {
        // A new fake per test starts every counter at zero, and removing the preference restores
        // the default exclusion.
        fake = std::make_shared<FakeScreenSource>();
        Preferences::shared().remove("dev.captureSelf");
        twoScreens();
    }

    void framesComeInScreenOrderAtPixelSize()
    {
        // Each grab is held until finishGrab is called for its display, so the test chooses the
        // order in which grabs complete.
        fake->manualGrabs = true;
        ScreenFreezer freezer(fake);
        auto f = freezer.freezeAll();
        QTRY_COMPARE(fake->grabCalls.size(), 2);
        // Empty display map: one refresh before the grabs.
        QCOMPARE(fake->contentCalls, 1);
        QCOMPARE(fake->leftOutNow, 1);
        // Finishing B first must not finish the future: the frames are delivered together, in
        // screen-list order rather than completion order.
        fake->finishGrab(22);
        QTest::qWait(10);
        QVERIFY(!f.isFinished());
        fake->finishGrab(11);
        QVERIFY(waitFor(f));
        const QList<FrozenFrame> frames = f.result();
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames[0].screen.displayId, 11u);
        QCOMPARE(frames[1].screen.displayId, 22u);
        QCOMPARE(frames[0].image.size(), QSize(2880, 1800));
        QCOMPARE(frames[1].image.size(), QSize(1367, 900)); // 911 x 1.5 = 1366.5
        QCOMPARE(frames[0].image.pixel(5, 5), FakeScreenSource::pictureColor(11));
        QCOMPARE(frames[1].image.devicePixelRatio(), 1.5);
        // Our windows stay out until the pictures are shown.
        QCOMPARE(fake->leftOutNow, 1);
        // picturesShown ends the leave-out at once.
        freezer.picturesShown();
        QCOMPARE(fake->leftOutNow, 0);
        QCOMPARE(fake->leaveOutCalls, QList<QList<qint64>>{{QCoreApplication::applicationPid()}});

        // A warm display map is not listed again.
        auto again = freezer.freezeAll();
        QTRY_COMPARE(fake->grabCalls.size(), 4);
        fake->finishGrab(11);
        fake->finishGrab(22);
        QVERIFY(waitFor(again));
        QCOMPARE(fake->contentCalls, 1);
    }

    // Pictures never said to be shown let our windows come back on their own; those of a freeze
    // that came before stay out with the next one's until its pictures are shown.
    void leftOutWindowsComeBack()
    {
        ScreenFreezer freezer(fake);
        QVERIFY(waitFor(freezer.freezeAll()));
        QCOMPARE(fake->leftOutNow, 1);
        // With picturesShown never called, the freezer's own timer must bring the windows back; up
        // to ten times showAgainMs is allowed.
        QTRY_COMPARE_WITH_TIMEOUT(fake->leftOutNow, 0, ScreenFreezer::showAgainMs * 10);

        QVERIFY(waitFor(freezer.freezeAll()));
        QVERIFY(waitFor(freezer.freezeAll()));
        // Each freeze leaves out once, a single picturesShown undoes both, and three freezes make
        // three leaveOut calls.
        QCOMPARE(fake->leftOutNow, 2);
        freezer.picturesShown();
        QCOMPARE(fake->leftOutNow, 0);
        QCOMPARE(fake->leaveOutCalls.size(), 3);
    }

    void unknownDisplays_data()
    {
        QTest::addColumn<QList<quint32>>("known");
        QTest::addColumn<QList<quint32>>("frozen");
        QTest::newRow("one unknown") << QList<quint32>{22} << QList<quint32>{22};
        QTest::newRow("all unknown") << QList<quint32>{} << QList<quint32>{};
    }
    // Both screens stay listed while the content keeps only the known displays; a screen without a
    // display is skipped instead of causing a refresh for each grab.
    void unknownDisplays()
    {
        QFETCH(QList<quint32>, known);
        QFETCH(QList<quint32>, frozen);
        QList<ScreenDisplay> displays;
        for (const ScreenDisplay &d : fake->contentValue.displays)
            if (known.contains(d.id))
                displays.append(d);
        fake->contentValue.displays = displays;
        ScreenFreezer freezer(fake);
        auto f = freezer.freezeAll();
        QVERIFY(waitFor(f));
        QCOMPARE(fake->contentCalls, 1); // the unknown id asks once, not again and again
        if (frozen.isEmpty()) {
            // With no known display the future fails with noFrames before any grab is made.
            QCOMPARE(freezeErrorOf(f), FreezeError(FreezeError::noFrames));
            QCOMPARE(fake->grabCalls.size(), 0);
            return;
        }
        QList<quint32> ids;
        for (const FrozenFrame &fr : f.result())
            ids.append(fr.screen.displayId);
        QCOMPARE(ids, frozen);
    }

    void failedGrabFailsTheFreeze()
    {
        fake->failingDisplays.insert(22, "display asleep");
        ScreenFreezer freezer(fake);
        auto f = freezer.freezeAll();
        QVERIFY(waitFor(f));
        QCOMPARE(freezeErrorOf(f), FreezeError(FreezeError::screenshotFailed, "display asleep"));
        // The left-out count is back to zero, so a failed freeze does not keep our windows out.
        QCOMPARE(fake->leftOutNow, 0);
    }

    void failedListingKeepsTheOldMap()
    {
        ScreenFreezer freezer(fake);
        QVERIFY(waitFor(freezer.refresh()));
        QCOMPARE(freezer.knownDisplays(), (QList<quint32>{11, 22}));
        // The second refresh fails; the map from the first one is kept, so the freeze that follows
        // still grabs both displays.
        fake->contentError = "no permission";
        QVERIFY(waitFor(freezer.refresh()));
        QCOMPARE(freezer.knownDisplays(), (QList<quint32>{11, 22}));
        QVERIFY(freezer.ownApp());
        auto f = freezer.freezeAll();
        QVERIFY(waitFor(f));
        QCOMPARE(f.result().size(), 2);
    }

    void exclusion_data()
    {
        QTest::addColumn<bool>("captureSelf");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("excluded");
        QTest::newRow("default") << false << true << true;
        QTest::newRow("dev.captureSelf") << true << true << false;
        QTest::newRow("not listed") << false << false << false;
    }
    // leaveOut is called once per freeze in every row; its list is empty when dev.captureSelf is
    // set or when our pid is not among the listed applications.
    void exclusion()
    {
        QFETCH(bool, captureSelf);
        QFETCH(bool, listed);
        QFETCH(bool, excluded);
        Preferences::shared().setValue("dev.captureSelf", captureSelf);
        if (!listed)
            fake->contentValue.applications = {4242};
        ScreenFreezer freezer(fake);
        auto f = freezer.freezeAll();
        QVERIFY(waitFor(f));
        QCOMPARE(fake->leaveOutCalls.size(), 1);
        QCOMPARE(!fake->leaveOutCalls[0].isEmpty(), excluded);
    }

    // Qt rounds a screen's size in points (2560 px at 1.5 are 1706.67 pt, which Qt calls 1707):
    // the frozen picture is the monitor's pixels as the source gives them, its scale the
    // screen's own, and the overlay made from it chooses from the first pixel to the last.
    void freezeKeepsTheMonitorsPixels_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<double>("scale");
        QTest::newRow("2560 x 1440 at 1.5") << QSize(2560, 1440) << 1.5;
        QTest::newRow("1280 x 1200 at 1.5") << QSize(1280, 1200) << 1.5;
        QTest::newRow("1366 x 768 at 1.75") << QSize(1366, 768) << 1.75;
        QTest::newRow("1920 x 1080 at 1.75") << QSize(1920, 1080) << 1.75;
        QTest::newRow("3840 x 2160 at 1.25") << QSize(3840, 2160) << 1.25;
        QTest::newRow("1280 x 1024 at 1.75") << QSize(1280, 1024) << 1.75;
        QTest::newRow("1366 x 768 at 2.5") << QSize(1366, 768) << 2.5;
    }
    void freezeKeepsTheMonitorsPixels()
    {
        QFETCH(QSize, pixels);
        QFETCH(double, scale);
        // The screen as Qt states it: the corner kept in root pixels, the size rounded points.
        const QPoint corner(1920, 0);
        // For example 2560 / 1.5 = 1706.67, giving 1707 points, and 1440 / 1.5 = 960.
        const QSize points(qRound(pixels.width() / scale), qRound(pixels.height() / scale));
        fake->screenList = {{7, "M", QRect(corner, points), scale, QRect()}};
        fake->contentValue.displays = {{7, QRect(corner, pixels)}};
        // The pattern encodes each pixel's position, so any shift or resampling changes the
        // picture.
        fake->displayPicture = [](const ScreenDisplay &d) { return PositionPattern::image(d.pixelRect.size()); };
        ScreenFreezer freezer(fake);
        auto f = freezer.freezeAll();
        QVERIFY(waitFor(f));
        const FrozenFrame frame = f.result().value(0);
        QImage source = PositionPattern::image(pixels);
        source.setDevicePixelRatio(scale);
        // The frame must be the source's 2560 pixels with the screen's scale, not a picture
        // resampled from 1707 points × 1.5 = 2560.5.
        QCOMPARE(frame.image, source);
        QCOMPARE(frame.screen.pixelScale, scale);
        QCOMPARE(frame.screen.pixelRect, QRect(corner, pixels));

        CaptureSession session({frame}, std::nullopt, OverlayViewHost::Mode::Clipboard);
        OverlayView *view = session.views().value(0);
        QVERIFY(view);
        QCOMPARE(view->pixelScale(), scale);
        QCOMPARE(view->size(), points);
        // The whole display, and an area out to its last row and column, to the pixel.
        const QRectF whole = view->pictureBounds();
        QCOMPARE(view->croppedImage(whole), frame.image);
        const QRect corner100(pixels.width() - 100, pixels.height() - 100, 100, 100);
        // For 2560 x 1440 at 1.5, corner100 starts at 2460,1340, which is 1640,893.33 in points;
        // width and height run to whole's right and bottom edges, so the crop must include the
        // last row and column.
        const QRectF cornerPoints(corner100.x() / scale, corner100.y() / scale, whole.right() - corner100.x() / scale,
                                  whole.bottom() - corner100.y() / scale);
        QCOMPARE(view->croppedImage(cornerPoints), frame.image.copy(corner100));
    }

    void pixelSize_data()
    {
        QTest::addColumn<QRect>("points");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("retina") << QRect(0, 0, 1440, 900) << 2.0 << QSize(2880, 1800);
        QTest::newRow("half away from zero") << QRect(0, 0, 911, 601) << 1.5 << QSize(1367, 902);
        QTest::newRow("1.25") << QRect(0, 0, 1366, 768) << 1.25 << QSize(1708, 960);
        // Qt's 1707 pt of a 2560-pixel monitor at 1.5: the monitor's own pixels count.
        QTest::newRow("monitor known") << QRect(0, 0, 1707, 960) << 1.5 << QSize(2560, 1440);
    }
    // 911 × 1.5 = 1366.5 gives 1367 and 601 × 1.5 = 901.5 gives 902; 1366 × 1.25 = 1707.5 gives
    // 1708. In the last row, 1707 × 1.5 = 2560.5 would round to 2561, but the monitor's own 2560
    // is expected.
    void pixelSize()
    {
        QFETCH(QRect, points);
        QFETCH(double, scale);
        QFETCH(QSize, pixels);
        // Only the "monitor known" row passes a monitor rectangle; the others pass a null one, so
        // the size comes from rounding.
        const QRect monitor = QString(QTest::currentDataTag()) == "monitor known" ? QRect(QPoint(), pixels) : QRect();
        QCOMPARE(ScreenFreezer::pixelSize({1, "", points, scale, monitor}), pixels);
    }

    void opaqueBox_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("opaque"); // top-left rows
        QTest::addColumn<QRect>("box");    // bottom-left rows
        QTest::newRow("shadow 20 top, 40 bottom")
            << QSize(200, 160) << QRect(10, 20, 180, 100) << QRect(10, 40, 180, 100);
        QTest::newRow("whole picture") << QSize(30, 20) << QRect(0, 0, 30, 20) << QRect(0, 0, 30, 20);
        QTest::newRow("transparent") << QSize(30, 20) << QRect() << QRect();
    }
    // The expected box counts rows from the bottom. In the first row, opaque rows 20 to 119 of 160
    // leave 160 - 120 = 40 rows below, so the box's y is 40.
    void opaqueBox()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, opaque);
        QFETCH(QRect, box);
        const auto found = ScreenFreezer::opaqueBox(windowPicture(size, opaque));
        QCOMPARE(found.value_or(QRect()), box);
        // A fully transparent picture gives nullopt, not an empty rectangle.
        QCOMPARE(found.has_value(), !box.isNull());
    }

    void opaqueBoxLooksAtTheMiddleOnly()
    {
        // Rounded corners and a notch away from the middle row and column do not shrink the box.
        QImage img = windowPicture(QSize(100, 80), QRect(10, 10, 80, 60));
        // Clears row 10 from x 10 to 19, and pixel 10,69; these are corners of the opaque area,
        // while the middle row near y 40 and the middle column near x 50 stay opaque.
        for (int x = 10; x < 20; ++x)
            img.setPixel(x, 10, 0);
        img.setPixel(10, 69, 0);
        QCOMPARE(*ScreenFreezer::opaqueBox(img), QRect(10, 10, 80, 60));
        // An opaque RGB32 picture is all window.
        QImage rgb(40, 30, QImage::Format_RGB32);
        rgb.fill(Qt::red);
        QCOMPARE(*ScreenFreezer::opaqueBox(rgb), QRect(0, 0, 40, 30));
    }

    void captureWindow_data()
    {
        QTest::addColumn<quint32>("id");
        QTest::addColumn<QSize>("opaque"); // size of the opaque box in the first picture
        QTest::addColumn<bool>("found");
        QTest::newRow("id 0") << 0u << QSize(100, 100) << false;
        QTest::newRow("unknown window") << 99u << QSize(100, 100) << false;
        QTest::newRow("8 x 40") << 5u << QSize(8, 40) << false;
        QTest::newRow("40 x 8") << 5u << QSize(40, 8) << false;
        QTest::newRow("9 x 9") << 5u << QSize(9, 9) << true;
        QTest::newRow("shadowed") << 5u << QSize(180, 100) << true;
    }
    // Id 0 fails without listing content, id 99 is not among the windows, and an opaque box with 8
    // on either side is refused while 9 x 9 is accepted.
    void captureWindow()
    {
        QFETCH(quint32, id);
        QFETCH(QSize, opaque);
        QFETCH(bool, found);
        // The frame is in root pixels: the first picture is asked at that size.
        fake->contentValue.windows = {{5, QRect(100, 100, 400, 240), 1, "app"}};
        fake->windowScale = 2;
        // The shadow takes a tenth of the picture on each side, whatever size is asked.
        fake->windowPicture = [opaque](const ScreenWindow &, QSize size) {
            if (size == QSize(400, 240)) {
                QRect r(QPoint(0, 0), opaque);
                r.moveCenter(QPoint(200, 120));
                return windowPicture(size, r);
            }
            // The margins keep the opaque box's share of each side the same as in the 400 x 240
            // picture.
            const int mx = (size.width() - opaque.width() * size.width() / 400) / 2;
            const int my = (size.height() - opaque.height() * size.height() / 240) / 2;
            return windowPicture(size, QRect(mx, my, size.width() - 2 * mx, size.height() - 2 * my));
        };
        ScreenFreezer freezer(fake);
        auto f = freezer.captureWindow(id);
        QVERIFY(waitFor(f));
        const std::optional<WindowPicture> picture = f.result();
        QCOMPARE(picture.has_value(), found);
        // With id 0 the content is never listed.
        if (id == 0)
            QCOMPARE(fake->contentCalls, 0);
        if (!found)
            return;
        QCOMPARE(fake->windowGrabCalls.first(), QSize(400, 240));
        // The second request scales the frame by frame / opaque: for "shadowed", 400 × 400 / 180 =
        // 888.9 gives 889, and 240 × 240 / 100 = 576.
        const QSize second(qRound(400.0 * 400 / opaque.width()), qRound(240.0 * 240 / opaque.height()));
        QCOMPARE(fake->windowGrabCalls.at(1), second);
        QCOMPARE(picture->scale, 2.0);
        QCOMPARE(picture->image.size(), second);
        // For "shadowed", the lambda's integer margins are (889 - 400) / 2 = 244 and (576 - 240) /
        // 2 = 168, leaving an opaque area of 401 x 240, hence the tolerance of 2.
        QVERIFY(std::abs(picture->box.width() - 400) <= 2);
        QVERIFY(std::abs(picture->box.height() - 240) <= 2);
    }
};

QUILLET_TEST_MAIN(TestScreenFreezer)
#include "tst_screenfreezer.moc"
