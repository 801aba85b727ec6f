/*
 * Tests ExportScene, the picture an export produces: its pixel size, pixel-exact copies of shots,
 * redaction mosaics and what a scene built from a stored page or from the canvas holds. Pages come
 * from ExportFixture's page, pattern and flat helpers; each test builds a scene with fromPage
 * through the static helper, or with ofCanvas, and may add rects to bounds or copies to smaller
 * before it renders. render takes the half-size flag, an optional size to fit, a margin of 16 (0
 * in one test) and, where asked, a place for the failure reason; tests then compare sizes or
 * pixels against the source.
 */
#include "export/ExportScene.h"
#include "export/ShapeRules.h"

#include "ExportFixture.h"
#include "TestEnv.h"

#include <cmath>

using namespace ExportFixture;

// The exported picture: its size and grid, pixel-exact shots, mosaics, and what the scene of a
// stored page holds.
class TestExportRender : public QObject
{
    Q_OBJECT

    static ExportScene scene(const Page &p) { return ExportScene::fromPage(p.markup, p.images); }

private slots:
    // The margin of 16 counts in output pixels: 100 pt past the right edge is 100 px at 1x, giving
    // 200 + 116 = 316, and 200 px at 2x, giving 400 + 216 = 616.
    void sizes_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("half");
        QTest::addColumn<QRectF>("mark"); // an extra rect that must be inside, in points
        QTest::addColumn<QSize>("expected");
        QTest::newRow("2x exact") << QSize(2880, 1800) << 2.0 << false << QRectF() << QSize(2880, 1800);
        QTest::newRow("2x half") << QSize(2880, 1800) << 2.0 << true << QRectF() << QSize(1440, 900);
        QTest::newRow("1x half") << QSize(1440, 900) << 1.0 << true << QRectF() << QSize(720, 450);
        QTest::newRow("100 pt out right, 1x") << QSize(200, 100) << 1.0 << false << QRectF(150, 20, 150, 30)
                                              << QSize(316, 100);
        QTest::newRow("100 pt out right, 2x") << QSize(400, 200) << 2.0 << false << QRectF(150, 20, 150, 30)
                                              << QSize(616, 200);
        // 20 pt above the top plus the margin adds 36 rows: 100 + 36 = 136, with the width
        // unchanged.
        QTest::newRow("out above widens both sides") << QSize(200, 100) << 1.0 << false << QRectF(50, -20, 20, 30)
                                                     << QSize(200, 136);
        // A mark 0.4 pt past the left edge does not widen the picture.
        QTest::newRow("inside by half a point") << QSize(200, 100) << 1.0 << false << QRectF(-0.4, 10, 50, 50)
                                                << QSize(200, 100);
    }
    void sizes()
    {
        QFETCH(QSize, pixels);
        QFETCH(double, scale);
        QFETCH(bool, half);
        QFETCH(QRectF, mark);
        QFETCH(QSize, expected);
        ExportScene s = scene(page(pattern(pixels.width(), pixels.height()), scale));
        // A default QRectF is null, so the rows without a mark add nothing to bounds.
        if (!mark.isNull())
            s.bounds << mark;
        QCOMPARE(s.render(half, std::nullopt, 16).size(), expected);
    }

    // A page of marks inside the shot is the shot, bit for bit, wherever no mark is drawn.
    void exactCopyKeepsEveryPixelOutsideTheMarks()
    {
        const QImage picture = pattern(2880, 1800, 7);
        Page p = page(picture, 2.0, {});
        Item arrow = Item::arrowFrom(QPointF(300, 300), QPointF(600, 450), 0, 2);
        p.markup.items.append(arrow);
        const ExportScene s = scene(p);
        // The arrow gives the scene exactly one bounding rect.
        QCOMPARE(s.bounds.size(), 1);
        const QImage out = s.render(false, std::nullopt, 16);
        QCOMPARE(out.size(), picture.size());
        // Bounds are in points; doubling them and aligning outward gives the pixel rect the arrow
        // may touch, which samePixels leaves out of the comparison.
        const QRect drawn = QRectF(s.bounds[0].topLeft() * 2, s.bounds[0].size() * 2).toAlignedRect();
        QVERIFY(samePixels(picture, out, QPoint(0, 0), drawn));
        // Compared over the whole picture the two must differ, so an arrow that was not drawn
        // fails the test.
        QVERIFY(!samePixels(picture, out, QPoint(0, 0))); // the arrow is there
    }

    // A picture that carries a device pixel ratio for the screen (an overlay's frozen display)
    // is still drawn pixel for pixel, copied at the export density or shrunk under half size.
    void aPictureForTheScreenExportsAtItsPixels_data()
    {
        QTest::addColumn<bool>("half");
        QTest::newRow("exact") << false;
        QTest::newRow("half size") << true;
    }
    void aPictureForTheScreenExportsAtItsPixels()
    {
        QFETCH(bool, half);
        const QImage plain = pattern(400, 200, 5);
        QImage forScreen = plain;
        forScreen.setDevicePixelRatio(2);
        // The same pixels without a device pixel ratio are the reference, at full and at half
        // size.
        const QImage want = scene(page(plain, 2.0)).render(half, std::nullopt, 16);
        const QImage got = scene(page(forScreen, 2.0)).render(half, std::nullopt, 16);
        QCOMPARE(got.size(), want.size());
        QVERIFY(samePixels(want, got, QPoint(0, 0)));
    }

    void markOutOnTheLeftLeavesTheShotUnshifted()
    {
        const QImage picture = pattern(100, 80, 3);
        ExportScene s = scene(page(picture, 1.0));
        s.bounds << QRectF(-10.3, 10, 30, 20);
        const QImage out = s.render(false, std::nullopt, 16);
        // 10.3 + 16 points to the left, rounded up to whole pixels before the shot.
        QCOMPARE(out.size(), QSize(127, 80));
        // The shot starts 27 pixels in, after the rounded margin.
        QVERIFY(samePixels(picture, out, QPoint(27, 0)));
        // The added margin to the left of the shot is white.
        QCOMPARE(QColor(out.pixel(5, 40)), QColor(Qt::white));
    }

    void mixedDensitiesExportAtTheLargest()
    {
        // A flat first shot at 1x beside a second one of 200×200 pixels covering 100×100 pt, so at
        // 2x.
        Page p = page(flat(100, 100, qRgb(10, 200, 30)), 1.0);
        const QImage sharp = pattern(200, 200, 9);
        const Shot second(QUuid::createUuid(), QPointF(100, 0), QSizeF(100, 100), QRectF(100, 0, 100, 100));
        p.markup.shots << second;
        p.images.insert(second.id, ShotImage{sharp, 2.0});
        const QImage out = scene(p).render(false, std::nullopt, 16);
        // The whole picture takes the 2x density: 200×100 pt gives 400×200 pixels.
        QCOMPARE(out.size(), QSize(400, 200));
        // The 2x shot is copied pixel for pixel at x = 200, while the 1x shot is scaled up; being
        // flat, its corners still hold its colour.
        QVERIFY(samePixels(sharp, out, QPoint(200, 0)));
        QCOMPARE(out.pixel(0, 0), qRgb(10, 200, 30));
        QCOMPARE(out.pixel(199, 199), qRgb(10, 200, 30));
    }

    void redactionBlocksAreCellMeans()
    {
        const QImage picture = pattern(400, 600, 5);
        Page p = page(picture, 2.0);
        p.markup.items.append(Item::withRect(ItemKind::redaction, QRectF(20, 40, 40, 200), 0, 2));
        const QImage out = scene(p).render(false, std::nullopt, 16);
        QCOMPARE(out.size(), picture.size());
        // Cell: min(40, 200) / 4 = 10 pt = 20 px; 4 columns and 20 rows.
        for (int row = 0; row < 20; ++row) {
            for (int col = 0; col < 4; ++col) {
                // The redaction at (20, 40) pt is at (40, 80) px at 2x, with 20-pixel cells.
                const QRect cell(40 + col * 20, 80 + row * 20, 20, 20);
                double sum[3] = {0, 0, 0};
                for (int y = cell.top(); y <= cell.bottom(); ++y)
                    for (int x = cell.left(); x <= cell.right(); ++x) {
                        const QRgb c = picture.pixel(x, y);
                        sum[0] += qRed(c), sum[1] += qGreen(c), sum[2] += qBlue(c);
                    }
                const QRgb first = out.pixel(cell.topLeft());
                QCOMPARE(out.pixel(cell.bottomRight()), first); // one flat block
                // Each block must be within 1 of the mean of its 400 source pixels in each
                // channel.
                QVERIFY2(std::abs(qRed(first) - sum[0] / 400) <= 1 && std::abs(qGreen(first) - sum[1] / 400) <= 1
                             && std::abs(qBlue(first) - sum[2] / 400) <= 1,
                         qPrintable(QStringLiteral("cell %1,%2").arg(col).arg(row)));
            }
        }
        // x = 39 is the last column left of the redaction, so it keeps the source pixel.
        QCOMPARE(out.pixel(39, 100), picture.pixel(39, 100)); // outside the redaction
    }

    void fittedCoversTheTarget()
    {
        const ExportScene s = scene(page(pattern(2880, 1800), 2.0));
        // The fit is covered rather than contained: 2880×1800 has ratio 1.6, so a 480-pixel height
        // needs 768 pixels of width, overshooting the 720.
        QCOMPARE(s.render(false, QSizeF(720, 480), 16).size(), QSize(768, 480));
        // Never denser than the exact export.
        QCOMPARE(s.render(false, QSizeF(8000, 8000), 16).size(), QSize(2880, 1800));
    }

    // A fitted picture is drawn from a smaller copy of a shot when that copy still has the
    // output's density, and from the picture itself when it has not; an exact one never uses it.
    void fittedDrawsFromASmallerCopy_data()
    {
        QTest::addColumn<std::optional<QSizeF>>("fit");
        QTest::addColumn<QRgb>("seen");
        // A 200×100 fit needs 0.2 pixels per point, which the copy's 0.5 provides; 1600×800 needs
        // 1.6, which it does not.
        QTest::newRow("thumbnail: the copy") << std::optional(QSizeF(200, 100)) << qRgb(20, 40, 220);
        QTest::newRow("denser than the copy: the picture") << std::optional(QSizeF(1600, 800)) << qRgb(220, 30, 20);
        QTest::newRow("exact: the picture") << std::optional<QSizeF>() << qRgb(220, 30, 20);
    }
    void fittedDrawsFromASmallerCopy()
    {
        QFETCH(std::optional<QSizeF>, fit);
        QFETCH(QRgb, seen);
        // The shot is 2000×1000 pixels at 2x, so 1000×500 pt; the copy is 500×250 pixels at 0.5
        // per point.
        const Page p = page(flat(2000, 1000, qRgb(220, 30, 20)), 2.0);
        ExportScene s = scene(p);
        s.smaller.insert(p.markup.shots[0].id, ShotImage{flat(500, 250, qRgb(20, 40, 220)), 0.5});
        // With a margin of 0 the picture is all shot, so its centre pixel tells which image was
        // drawn.
        const QImage out = s.render(false, fit, 0);
        QVERIFY(!out.isNull());
        QCOMPARE(out.pixel(out.width() / 2, out.height() / 2), seen);
    }

    void noPicture_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("no picture") << "none";
        QTest::newRow("scale not a number") << "nan";
        QTest::newRow("scale zero") << "zero";
        QTest::newRow("too wide") << "wide";
        QTest::newRow("too many pixels") << "area";
    }
    void noPicture()
    {
        QFETCH(QString, what);
        Page p = page(pattern(10, 10), 1.0);
        // Missing pictures and unusable scales report nothing; only oversized shots report
        // tooLarge.
        ExportScene::Failure expected = ExportScene::Failure::nothing;
        if (what == "none")
            p.images.clear();
        else if (what == "nan")
            p.images[p.shot()].pixelScale = std::nan("");
        else if (what == "zero")
            p.images[p.shot()].pixelScale = 0;
        else {
            // A picture whose shot covers far more than a bitmap may: refused before anything
            // is allocated.
            p.markup.shots[0].rect = what == "wide" ? QRectF(0, 0, 40000, 10) : QRectF(0, 0, 20000, 8000);
            expected = ExportScene::Failure::tooLarge;
        }
        // Starting from none shows that render wrote the reason.
        ExportScene::Failure why = ExportScene::Failure::none;
        QVERIFY(scene(p).render(false, std::nullopt, 16, &why).isNull());
        QCOMPARE(why, expected);
    }

    void pixelatedSizes_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("expected");
        // The cell is a quarter of the shorter side, 40 / 4 = 10 pt, giving 10 by 4 cells; the
        // pixel scale does not change the count.
        QTest::newRow("cell 10 pt") << QRectF(0, 0, 100, 40) << 2.0 << QSize(10, 4);
        // A quarter of 20 is 5, held at 6 pt; 20 / 6 = 3.3 rounds to 3 cells each way.
        QTest::newRow("cell held at 6 pt") << QRectF(0, 0, 20, 20) << 1.0 << QSize(3, 3);
        // A quarter of 300 is 75, held at 14 pt; 400 / 14 = 28.6 and 300 / 14 = 21.4 round to 29
        // and 21.
        QTest::newRow("cell held at 14 pt") << QRectF(0, 0, 400, 300) << 1.0 << QSize(29, 21);
        QTest::newRow("half a point wide") << QRectF(0, 0, 0.5, 40) << 1.0 << QSize(0, 0);
        // The picture is 500 pt wide, so a rect at x = 600 covers none of it and gives an empty
        // mosaic.
        QTest::newRow("outside the picture") << QRectF(600, 0, 40, 40) << 1.0 << QSize(0, 0);
    }
    void pixelatedSizes()
    {
        QFETCH(QRectF, rect);
        QFETCH(double, scale);
        QFETCH(QSize, expected);
        // Pixel sizes scale with the density so the picture is always 500×400 pt.
        const ShotImage shot{pattern(int(500 * scale), int(400 * scale)), scale};
        QCOMPARE(shot.pixelated(rect).size(), expected);
    }

    // Averages, not samples: a one-pixel checkerboard is mid grey in every block.
    void pixelatedCheckerboardIsGrey()
    {
        QImage board(120, 90, QImage::Format_RGB32);
        for (int y = 0; y < board.height(); ++y)
            for (int x = 0; x < board.width(); ++x)
                board.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        // The fractional offset puts the cells across pixel boundaries, so an averaging that
        // dropped edge pixels would skew the grey.
        const QImage mosaic = ShotImage{board, 1.0}.pixelated(QRectF(3.5, 2.25, 100, 70));
        QVERIFY(!mosaic.isNull());
        for (int y = 0; y < mosaic.height(); ++y)
            for (int x = 0; x < mosaic.width(); ++x)
                QVERIFY2(std::abs(qGray(mosaic.pixel(x, y)) - 127) <= 2, qPrintable(QString::number(qGray(mosaic.pixel(x, y)))));
    }

    // --- The scene of a stored page

    void blankTextIsLeftOut()
    {
        Page p = page(flat(200, 100, qRgb(255, 255, 255)), 1.0);
        Item note = Item::noteAt(QPointF(20, 20), TextSide::right, 120, QString(), 0, 2);
        // Whitespace alone counts as blank text.
        note.string = QStringLiteral(" \n\t ");
        p.markup.items.append(note);
        const ExportScene s = scene(p);
        QVERIFY(s.texts.isEmpty());
        QVERIFY(s.bounds.isEmpty());
        QCOMPARE(s.markup.items.size(), 1); // the document itself is unchanged
    }

    void plateOnlyOverAClashingPicture_data()
    {
        QTest::addColumn<QRgb>("under");
        QTest::addColumn<bool>("plated");
        QTest::newRow("near-black over dark") << qRgb(20, 20, 24) << true;
        QTest::newRow("near-black over white") << qRgb(255, 255, 255) << false;
    }
    void plateOnlyOverAClashingPicture()
    {
        QFETCH(QRgb, under);
        QFETCH(bool, plated);
        Page p = page(flat(400, 200, under), 1.0);
        // unit scales the plate's padding: 7 and 3 units become 8.75 and 3.75 pt.
        p.markup.unit = 1.25;
        Item note = Item::noteAt(QPointF(40, 60), TextSide::right, 200, QString(), 4, 2);
        note.string = QStringLiteral("Look here");
        p.markup.items.append(note);
        const ExportScene s = scene(p);
        QCOMPARE(s.texts.size(), 1);
        // A near-black note gets a plate over a dark picture but not over white.
        QCOMPARE(s.plates.contains(note.id), plated);
        const double w = 1.25;
        const QRectF r = s.texts[0]->textRect();
        // Only the plate, when present, widens the bounds beyond the text rect.
        QCOMPARE(s.bounds, QList<QRectF>{plated ? r.adjusted(-7 * w, -3 * w, 7 * w, 3 * w) : r});
    }

    void arrowBoundsGrowWithItsOutline_data()
    {
        QTest::addColumn<QRgb>("under");
        QTest::addColumn<bool>("outlined");
        QTest::newRow("red on red") << qRgb(255, 41, 31) << true;
        QTest::newRow("red on white") << qRgb(255, 255, 255) << false;
    }
    void arrowBoundsGrowWithItsOutline()
    {
        QFETCH(QRgb, under);
        QFETCH(bool, outlined);
        Page p = page(flat(400, 300, under), 1.0);
        p.markup.unit = 2;
        const Item arrow = Item::arrowFrom(QPointF(50, 50), QPointF(250, 200), 0, 3);
        p.markup.items.append(arrow);
        const ExportScene s = scene(p);
        // A red arrow over a red picture gets an outline; over white it does not.
        QCOMPARE(s.outlines.contains(arrow.id), outlined);
        const double w = 2 * 1.4;
        // With w = 2.8 the bounds grow by 3.25 × 2.8 + 0.5 = 9.6 pt when the arrow is outlined and
        // by 0.75 × 2.8 + 0.5 = 2.6 pt when it is not.
        const double grow = (outlined ? 3.25 : 0.75) * w + 0.5;
        const QRectF box = ShapeRules::arrowPath(arrow, w).boundingRect();
        QCOMPARE(s.bounds, QList<QRectF>{box.adjusted(-grow, -grow, grow, grow)});
    }

    void redactionOffEveryShotAddsNothing()
    {
        Page p = page(flat(100, 100, qRgb(0, 0, 0)), 1.0);
        p.markup.items.append(Item::withRect(ItemKind::redaction, QRectF(300, 300, 40, 40), 0, 2));
        p.markup.items.append(Item::withRect(ItemKind::redaction, QRectF(80, 80, 40, 40), 0, 2));
        // The redaction wholly outside the shot adds nothing; the one that overlaps it is cut to
        // the 100×100 pt shot, leaving 20×20 pt.
        QCOMPARE(scene(p).bounds, QList<QRectF>{QRectF(80, 80, 20, 20)});
    }

    // The canvas's scene: blank texts dropped from the document, its own colours and frames; a
    // text the canvas has no frame for yet (laid out on a worker) covers its layout.
    void ofCanvasTakesTheCanvasParts()
    {
        Page p = page(flat(200, 100, qRgb(255, 255, 255)), 1.0);
        Item blank = Item::noteAt(QPointF(10, 10), TextSide::right, 80, QString(), 0, 2);
        Item note = Item::noteAt(QPointF(10, 50), TextSide::right, 80, QString(), 0, 2);
        note.string = QStringLiteral("Hi");
        const Item box = Item::withRect(ItemKind::box, QRectF(20, 20, 40, 40), 1, 2);
        p.markup.items.append(blank);
        p.markup.items.append(note);
        p.markup.items.append(box);
        ExportScene::CanvasParts parts{p.markup, p.images, {{box.id, RGB::white()}}, {{note.id, RGB::nearBlack()}}, {},
                                       {{box.id, QRectF(15, 15, 50, 50)}, {note.id, QRectF()}, {blank.id, QRectF(1, 1, 2, 2)}}};
        const ExportScene s = ExportScene::ofCanvas(parts);
        // The blank note is removed from the scene's copy of the document, leaving the note and
        // the box.
        QCOMPARE(s.markup.items.size(), 2);
        QVERIFY(!s.markup.item(blank.id));
        QCOMPARE(s.texts.size(), 1);
        QCOMPARE(s.texts[0]->itemID(), note.id);
        QCOMPARE(s.outlines.value(box.id), RGB::white());
        // Bounds follow the order of the items: the note's text rect, then the box's given frame.
        QCOMPARE(s.bounds, (QList<QRectF>{s.texts[0]->textRect(), QRectF(15, 15, 50, 50)}));
    }

    // Arrows and boxes the canvas gives no frame for cover their drawing with the outline it
    // shows, as the canvas works it out: one sticking out of the shot widens the picture.
    void ofCanvasFramesMarksByTheirOutlines()
    {
        Page p = page(flat(200, 100, qRgb(255, 255, 255)), 1.0);
        const Item arrow = Item::arrowFrom(QPointF(150, 50), QPointF(260, 80), 1, 3);
        const Item box = Item::withRect(ItemKind::box, QRectF(-40, 20, 60, 30), 5, 1);
        p.markup.items = {arrow, box};
        // Only the box has an outline colour; neither mark is given a frame.
        ExportScene::CanvasParts parts{p.markup, p.images, {{box.id, RGB::nearBlack()}}, {}, {}, {}};
        const ExportScene s = ExportScene::ofCanvas(parts);
        const QRectF arrowFrame = ShapeRules::extent(arrow, std::nullopt, arrow.scaled(p.markup.unit));
        const QRectF boxFrame = ShapeRules::extent(box, RGB::nearBlack(), box.scaled(p.markup.unit));
        QCOMPARE(s.bounds, (QList<QRectF>{arrowFrame, boxFrame}));
        // The outline widens the box's extent, so the scene used the canvas's outline when framing
        // it.
        QVERIFY(boxFrame.width() > ShapeRules::extent(box, std::nullopt, box.scaled(p.markup.unit)).width());
        // The arrow ends past x = 200 and the box starts at x = −40, so the picture is wider than
        // the shot plus a 16-pixel margin on each side.
        QVERIFY(s.render(false, std::nullopt, 16).width() > 200 + 2 * 16);
    }
};

QUILLET_TEST_MAIN(TestExportRender)
#include "tst_exportrender.moc"
