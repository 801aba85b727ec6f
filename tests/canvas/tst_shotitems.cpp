#include "PoolJobs.h"
#include "TestEnv.h"

#include "canvas/DocumentView.h"
#include "canvas/ShotItems.h"
#include "canvas/SmoothShrink.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>

// A huge picture is shrunk on a lowered worker, which a busy machine gives little time.
constexpr int shrinkAllowedMs = 120000;

class TestShotItems : public QObject
{
    Q_OBJECT

    static QImage checkerboard(int side)
    {
        QImage board(side, side, QImage::Format_RGB32);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                board.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        return board;
    }

    // The scene drawn into a picture at a number of device pixels per picture pixel.
    static QImage render(QGraphicsScene &scene, QSizeF frame, double devicePerPixel, QSize pixels)
    {
        const QSize out(int(std::lround(pixels.width() * devicePerPixel)), int(std::lround(pixels.height() * devicePerPixel)));
        QImage image(out, QImage::Format_RGB32);
        image.fill(Qt::red);
        QPainter p(&image);
        scene.render(&p, QRectF(QPointF(), QSizeF(out)), QRectF(QPointF(), frame));
        return image;
    }

private slots:
    // Shown smaller at any factor, a 1-pixel checkerboard becomes its mean grey: from a copy
    // made once per zoom level off the main thread, drawn pixel for pixel.
    void shrinkingShowsTheMeanGrey_data()
    {
        QTest::addColumn<double>("devicePerPixel");
        QTest::newRow("56%") << 0.56;
        QTest::newRow("75%") << 0.75;
        QTest::newRow("90%") << 0.9;
        QTest::newRow("a fifth") << 0.2;
    }
    void shrinkingShowsTheMeanGrey()
    {
        QFETCH(double, devicePerPixel);
        const QImage board = checkerboard(400);
        QGraphicsScene scene;
        auto *item = new ShotPictureItem(board, QRectF(0, 0, 200, 200)); // a picture of 2 pixels per point
        scene.addItem(item);
        render(scene, item->boundingRect().size(), devicePerPixel, board.size());
        QTRY_VERIFY_WITH_TIMEOUT(!item->shrinking(), shrinkAllowedMs);
        const QSize shown = item->shownSize(devicePerPixel);
        QCOMPARE(item->shrunk().size(), shown);
        const QImage out = render(scene, item->boundingRect().size(), devicePerPixel, board.size());
        QCOMPARE(out.size(), shown);
        int lo = 255, hi = 0;
        for (int y = 4; y < out.height() - 4; ++y)
            for (int x = 4; x < out.width() - 4; ++x) {
                lo = std::min(lo, qGray(out.pixel(x, y)));
                hi = std::max(hi, qGray(out.pixel(x, y)));
            }
        QVERIFY2(lo >= 121 && hi <= 134, qPrintable(QStringLiteral("greys from %1 to %2").arg(lo).arg(hi)));
        QCOMPARE(item->shrunkCopiesMade(), 1); // the second paint at that zoom made no other
        // Until the copy came the picture itself was drawn, unless it has more than
        // standInAbove times the pixels shown (a fifth: 25 times).
        QCOMPARE(item->standInsMade(), devicePerPixel * devicePerPixel * ShotPictureItem::standInAbove < 1 ? 1 : 0);
        QVERIFY(item->standIn().isNull()); // gone with the copy's arrival
    }

    // Four quadrants, each of its own colour.
    static QImage quadrants(int side)
    {
        QImage picture(side, side, QImage::Format_RGB32);
        const QRgb colours[4] = {qRgb(200, 40, 40), qRgb(40, 160, 40), qRgb(40, 40, 200), qRgb(220, 200, 30)};
        for (int y = 0; y < side; ++y) {
            auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < side; ++x)
                row[x] = colours[(y >= side / 2 ? 2 : 0) + (x >= side / 2 ? 1 : 0)];
        }
        return picture;
    }

    // A picture many times larger than it is shown is drawn at once from a stand-in sampled from
    // it, whose size follows the size shown and never the picture's: its pixels are the work
    // the main thread does for it (filtering the whole picture read pixels spread over all of
    // it, over 100 ms for 12000 x 12000 pixels at 4K). What it shows matches the smooth copy
    // that replaces it, and the stand-in goes when the copy comes.
    void hugePictureDrawnFromABoundedStandIn_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<double>("devicePerPixel");
        // The same 1008 x 1008 pixels shown: beyond standInPixels, so the stand-in is smaller.
        QTest::newRow("2400 at 42%") << 2400 << 0.42;
        QTest::newRow("4800 at 21%") << 4800 << 0.21;
        // Shown at 240 x 240: the stand-in has the size shown.
        QTest::newRow("4800 at 5%") << 4800 << 0.05;
    }
    void hugePictureDrawnFromABoundedStandIn()
    {
        QFETCH(int, side);
        QFETCH(double, devicePerPixel);
        const QImage picture = quadrants(side);
        QGraphicsScene scene;
        auto *item = new ShotPictureItem(picture, QRectF(0, 0, side, side));
        scene.addItem(item);
        const QImage first = render(scene, item->boundingRect().size(), devicePerPixel, picture.size());
        const QSize shown = item->shownSize(devicePerPixel);
        QCOMPARE(item->standInsMade(), 1);
        const QSize standIn = item->standIn().size();
        const qint64 shownPixels = qint64(shown.width()) * shown.height();
        if (shownPixels <= ShotPictureItem::standInPixels) {
            QCOMPARE(standIn, shown);
        } else {
            QVERIFY(qint64(standIn.width()) * standIn.height() <= ShotPictureItem::standInPixels);
            QVERIFY(qint64(standIn.width()) * standIn.height() > ShotPictureItem::standInPixels * 9 / 10);
            QCOMPARE(standIn, QSize(724, 724)); // for 1008 x 1008 shown, from either picture
        }
        QTRY_VERIFY_WITH_TIMEOUT(!item->shrinking(), shrinkAllowedMs);
        QCOMPARE(item->shrunk().size(), shown);
        QVERIFY(item->standIn().isNull());
        const QImage later = render(scene, item->boundingRect().size(), devicePerPixel, picture.size());
        QCOMPARE(item->standInsMade(), 1);
        // Inside each quadrant (away from its edges, which the stand-in's filtering softens) the
        // first frame shows the quadrant's colour, as the smooth copy does.
        QCOMPARE(first.size(), later.size());
        const int w = first.width(), h = first.height();
        int compared = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const auto near = [](int v, int half) { return std::abs(v - half) < 4 || v < 3 || v > 2 * half - 4; };
                if (near(x, w / 2) || near(y, h / 2))
                    continue;
                const QRgb a = first.pixel(x, y), b = later.pixel(x, y), want = picture.pixel(x * side / w, y * side / h);
                QVERIFY2(a == want && b == want,
                         qPrintable(QStringLiteral("(%1, %2): %3 then %4, not %5").arg(x).arg(y).arg(a, 0, 16).arg(b, 0, 16).arg(want, 0, 16)));
                ++compared;
            }
        }
        QVERIFY(compared > w * h / 2);
    }

    // The stand-in is the pixel under the centre of each of its pixels, and only those are read:
    // a picture in another format is converted a row at a time. It is never larger than the
    // picture.
    void sampledKeepsThePixelUnderEachCentre()
    {
        QImage picture(1000, 700, QImage::Format_RGB888);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256));
        const QImage out = SmoothShrink::sampled(picture, QSize(100, 70));
        QCOMPARE(out.size(), QSize(100, 70));
        QCOMPARE(out.format(), QImage::Format_ARGB32_Premultiplied);
        for (int j = 0; j < out.height(); ++j)
            for (int k = 0; k < out.width(); ++k)
                QCOMPARE(out.pixel(k, j), picture.pixel((2 * k + 1) * 1000 / 200, (2 * j + 1) * 700 / 140));
        const QImage opaque = SmoothShrink::sampled(picture.convertToFormat(QImage::Format_RGB32), QSize(3000, 35));
        QCOMPARE(opaque.size(), QSize(1000, 35));
        QCOMPARE(opaque.format(), QImage::Format_RGB32);
        QCOMPARE(opaque.pixel(999, 34), picture.pixel(999, (2 * 34 + 1) * 700 / 70));
        QVERIFY(SmoothShrink::sampled(QImage(), QSize(10, 10)).isNull());
    }

    // Enlarged or at its own size the picture is drawn nearest-neighbour, with no copy.
    void enlargingStaysNearest_data()
    {
        QTest::addColumn<double>("devicePerPixel");
        QTest::newRow("own size") << 1.0;
        QTest::newRow("twice") << 2.0;
        QTest::newRow("three times") << 3.0;
    }
    void enlargingStaysNearest()
    {
        QFETCH(double, devicePerPixel);
        const QImage board = checkerboard(40);
        QGraphicsScene scene;
        auto *item = new ShotPictureItem(board, QRectF(0, 0, 40, 40));
        scene.addItem(item);
        const QImage out = render(scene, item->boundingRect().size(), devicePerPixel, board.size());
        const int step = int(devicePerPixel);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                QCOMPARE(out.pixel(x, y), board.pixel(x / step, y / step));
        QCOMPARE(item->shownSize(devicePerPixel), board.size());
        QVERIFY(!item->shrinking());
        QCOMPARE(item->shrunkCopiesMade(), 0);
    }

    // On the canvas's document a picture shown again at a zoom it had (its page shown again) is
    // drawn from the copy made before at once; another zoom makes a copy of its own.
    void shownAgainUsesTheKeptCopy()
    {
        const QImage board = checkerboard(400);
        DocumentView document(QSizeF(400, 400), 3);
        auto *first = new ShotPictureItem(board, QRectF(0, 0, 200, 200));
        document.addItem(first);
        render(document, QSizeF(200, 200), 0.5, board.size());
        QTRY_COMPARE(first->shrunkCopiesMade(), 1);
        delete first;

        auto *again = new ShotPictureItem(board, QRectF(0, 0, 200, 200));
        document.addItem(again);
        const QImage out = render(document, QSizeF(200, 200), 0.5, board.size());
        QVERIFY(!again->shrinking());
        QCOMPARE(again->shrunkCopiesMade(), 0);
        QCOMPARE(again->shrunk().size(), QSize(200, 200));
        QVERIFY(std::abs(qGray(out.pixel(100, 100)) - 128) <= 6);

        render(document, QSizeF(200, 200), 0.25, board.size());
        QTRY_COMPARE(again->shrunkCopiesMade(), 1);
        QCOMPARE(again->shrunk().size(), QSize(100, 100));
    }

    // A shot repainted through a region of several rectangles (where it was and where it is) at a
    // fractional scale: each rectangle is a plain copy of the shrunk picture, with no piece handed
    // to Qt's painting threads, and the pixels are those of one paint of the whole.
    void drawnRectByRectUnderAnUnevenClip()
    {
        QGraphicsScene scene(0, 0, 400, 300);
        auto *item = new ShotPictureItem(quadrants(800).scaled(800, 600), QRectF(0, 0, 400, 300));
        scene.addItem(item);
        QGraphicsView view(&scene);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(400, 300); // not shown: drawn at the one scale
        const auto drawn = [&](const QRegion &region) {
            QImage out(QSize(600, 450), QImage::Format_RGB32);
            out.setDevicePixelRatio(1.5);
            out.fill(Qt::red);
            view.viewport()->render(&out, QPoint(), region);
            return out;
        };
        drawn(view.viewport()->rect());
        QTRY_VERIFY_WITH_TIMEOUT(!item->shrinking(), shrinkAllowedMs);
        QVERIFY(!item->shrunk().isNull());
        const QImage whole = drawn(view.viewport()->rect());

        QRegion uneven(QRect(0, 0, 250, 120));
        uneven += QRect(0, 120, 390, 100);
        uneven += QRect(30, 220, 200, 80);
        drawn(uneven);
        QImage shown;
        {
            const PoolJobs jobs;
            for (int i = 0; i < 10; ++i)
                shown = drawn(uneven);
            QCOMPARE(jobs.all(), 0);
        }

        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const bool within = uneven.contains(QPoint(int(x / 1.5), int(y / 1.5)));
                const QRgb seen = shown.pixel(x, y);
                if (within ? seen != whole.pixel(x, y) : seen != qRgb(255, 0, 0) && seen != whole.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3 for %4").arg(x).arg(y).arg(seen, 8, 16).arg(whole.pixel(x, y), 8, 16)));
            }
    }

    // At a fractional scale, from a fractional place and through a zoomed view, the shrunk copy
    // lands pixel for pixel on whole device pixels from the frame's rounded corner: no pixel
    // shifted, filtered or blended.
    void shrunkCopyLiesOnDevicePixels_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("place");
        QTest::newRow("1.5") << 1.5 << 1.0 << QPointF(10.3, 7.6);
        QTest::newRow("1.75") << 1.75 << 1.0 << QPointF(3.9, 12.2);
        QTest::newRow("1.5, zoomed to 80%") << 1.5 << 0.8 << QPointF(21.7, 5.45);
    }
    void shrunkCopyLiesOnDevicePixels()
    {
        QFETCH(double, scale);
        QFETCH(double, zoom);
        QFETCH(QPointF, place);
        QImage noise(800, 600, QImage::Format_RGB32);
        quint32 seed = 7;
        for (int y = 0; y < noise.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                row[x] = 0xff000000u | (seed >> 8);
            }
        }
        const QRectF frame(place, QSizeF(400, 300));
        QGraphicsScene scene(0, 0, 500, 400);
        auto *item = new ShotPictureItem(noise, frame);
        scene.addItem(item);
        QGraphicsView view(&scene);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.resize(500, 400);
        view.scale(zoom, zoom);
        const QSize device(int(std::ceil(500 * scale)), int(std::ceil(400 * scale)));
        const auto drawn = [&] {
            QImage out(device, QImage::Format_RGB32);
            out.setDevicePixelRatio(scale);
            out.fill(Qt::red);
            view.viewport()->render(&out, QPoint(), QRegion(view.viewport()->rect()));
            return out;
        };
        drawn();
        QTRY_VERIFY_WITH_TIMEOUT(!item->shrinking(), shrinkAllowedMs);
        const QImage &copy = item->shrunk();
        QCOMPARE(copy.size(), ShotPictureItem::shownSize(noise.size(), scale * zoom * 0.5));
        const QImage out = drawn();
        const QPoint origin(int(std::lround(place.x() * zoom * scale)), int(std::lround(place.y() * zoom * scale)));
        for (int y = 0; y < copy.height(); ++y)
            for (int x = 0; x < copy.width(); ++x) {
                const QRgb seen = out.pixel(origin.x() + x, origin.y() + y), wanted = copy.pixel(x, y);
                if (seen != (wanted | 0xff000000u))
                    QFAIL(qPrintable(QStringLiteral("copy pixel %1,%2: %3 for %4").arg(x).arg(y).arg(seen, 8, 16).arg(wanted, 8, 16)));
            }
        // Beside the copy, the view's background.
        const QRgb background = out.pixel(0, 0);
        QVERIFY(background != out.pixel(origin.x(), origin.y()));
        QCOMPARE(out.pixel(origin.x() - 1, origin.y() + 10), background);
        QCOMPARE(out.pixel(origin.x() + 10, origin.y() - 1), background);
    }

    // Beyond the budget the least recently used copies go.
    void keptCopiesStayWithinTheBudget()
    {
        DocumentView document(QSizeF(100, 100), 3);
        const int side = int(std::sqrt(double(DocumentView::shrunkBudget) / 4 / 3)) + 8; // a third of it and more
        const QImage a(side, side, QImage::Format_ARGB32_Premultiplied), b = a.copy(), c = a.copy();
        document.keepShrunkCopy(1, a);
        document.keepShrunkCopy(2, b);
        QVERIFY(!document.shrunkCopy(1, a.size()).isNull()); // 1 is used after 2
        document.keepShrunkCopy(3, c);
        QVERIFY(document.shrunkBytes() <= DocumentView::shrunkBudget);
        QVERIFY(!document.shrunkCopy(1, a.size()).isNull());
        QVERIFY(document.shrunkCopy(2, b.size()).isNull());
        QVERIFY(!document.shrunkCopy(3, c.size()).isNull());
        QVERIFY(document.shrunkCopy(3, QSize(side, side - 1)).isNull()); // another size of the picture
    }

    // Another picture drops the copy of the one before.
    void newPictureDropsTheCopy()
    {
        const QImage board = checkerboard(200);
        QGraphicsScene scene;
        auto *item = new ShotPictureItem(board, QRectF(0, 0, 200, 200));
        scene.addItem(item);
        render(scene, item->boundingRect().size(), 0.5, board.size());
        item->setImage(QImage(200, 200, QImage::Format_RGB32), false);
        QTRY_VERIFY_WITH_TIMEOUT(!item->shrinking(), shrinkAllowedMs);
        QVERIFY(item->shrunk().isNull());
    }

    // A sharper picture fades in over the one shown; without fading it shows at once.
    void sharpenFades()
    {
        QImage soft(100, 100, QImage::Format_RGB32), sharp(400, 400, QImage::Format_RGB32);
        soft.fill(Qt::gray);
        sharp.fill(Qt::white);
        ShotPictureItem item(QImage(), QRectF(0, 0, 400, 400));
        item.setImage(soft, true);
        QVERIFY(!item.fading());
        item.setImage(sharp, false, true);
        QVERIFY(item.fading());
        QCOMPARE(item.image(), sharp);
        QTRY_VERIFY_WITH_TIMEOUT(!item.fading(), 10000);
        QVERIFY(!item.smooth());
    }
};

QUILLET_TEST_MAIN(TestShotItems)
#include "tst_shotitems.moc"
