#include "document/NoteLayout.h"
#include "document/Plane.h"

#include "TestEnv.h"

Q_DECLARE_METATYPE(NoteLayout::Side)

namespace {
QString describe(const QRectF &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}
} // namespace

class TestNoteLayout : public QObject
{
    Q_OBJECT
private slots:
    void isWide()
    {
        QVERIFY(NoteLayout::isWide(1000, 400));
        QVERIFY(!NoteLayout::isWide(999, 400));
        QVERIFY(!NoteLayout::isWide(1000, 0));
        QVERIFY(!NoteLayout::isWide(0, 0));
    }

    void fit_data()
    {
        QTest::addColumn<QRectF>("shot");
        QTest::addColumn<QRectF>("visible");
        QTest::addColumn<double>("k");
        QTest::addColumn<NoteLayout::Side>("side");
        QTest::addColumn<QRectF>("expected");
        QTest::addColumn<double>("bar"); // the toolbar's rows past the first
        QTest::newRow("fits: own size, notes beside")
            << QRectF(0, 0, 400, 300) << QRectF(0, 0, 2000, 1200) << 1.0 << NoteLayout::Side::beside
            << QRectF(520, 260, 400, 300) << 0.0;
        QTest::newRow("offset visible area")
            << QRectF(0, 0, 400, 300) << QRectF(100, 50, 2000, 1200) << 1.0
            << NoteLayout::Side::beside << QRectF(620, 310, 400, 300) << 0.0;
        QTest::newRow("wide: notes above, shrunk")
            << QRectF(0, 0, 1000, 400) << QRectF(0, 0, 1200, 1000) << 1.0 << NoteLayout::Side::above
            << QRectF(120, 170, 960, 384) << 0.0;
        QTest::newRow("too small: 2 %")
            << QRectF(0, 0, 1000, 800) << QRectF(0, 0, 100, 100) << 1.0 << NoteLayout::Side::beside
            << QRectF(32, 12, 20, 16) << 0.0;
        QTest::newRow("short area: centred vertically")
            << QRectF(0, 0, 200, 100) << QRectF(0, 0, 2000, 500) << 1.0 << NoteLayout::Side::beside
            << QRectF(620, 170, 200, 100) << 0.0;
        // Short: the shot as high as its note's room over it lets it be (inset 32, line, gap, 1).
        QTest::newRow("a wide strip goes above even with room beside")
            << QRectF(0, 0, 400, 100) << QRectF(0, 0, 2000, 500) << 1.0 << NoteLayout::Side::above
            << QRectF(800, 113, 400, 100) << 0.0;
        // The canvas window of a small screen in points: the full room above and below would
        // leave the shot a sliver (8 %, 5 %); a short area keeps only what the notes and the
        // toolbar need, a wrapped toolbar's rows included.
        QTest::newRow("1366 x 768 at 1.5: notes beside")
            << QRectF(0, 0, 910, 512) << QRectF(0, 0, 810, 400) << 1.0 << NoteLayout::Side::beside
            << QRectF(32, 52, 358, 512.0 * 358 / 910) << 34.0;
        QTest::newRow("1366 x 768 at 1.75: notes beside")
            << QRectF(0, 0, 780, 439) << QRectF(0, 0, 681, 326) << 1.0 << NoteLayout::Side::beside
            << QRectF(32, 52, 229, 439.0 * 229 / 780) << 34.0;
        QTest::newRow("1280 x 1024 at 2: notes above")
            << QRectF(0, 0, 640, 512) << QRectF(0, 0, 540, 402) << 1.0 << NoteLayout::Side::above
            << QRectF(157, 103, 226.25, 181) << 34.0;
        // With the rail and a toolbar of three rows little room is left: the notes go above the
        // shot, whose room between them and the toolbar (23 pt) would be less than half of what
        // the area gives it without notes (82 pt): it is shown at that half, its note below it.
        QTest::newRow("683 x 384 with the rail: notes above, half the bare fit")
            << QRectF(0, 0, 683, 384) << QRectF(0, 0, 435, 274) << 1.0 << NoteLayout::Side::above
            << QRectF(181, 53, 683 * 41.0 / 384, 41) << 68.0;
        // Under a title bar 6 pt taller, the shot above its notes would be shown at 4.4 %, less
        // than a canvas zooms out to: the last resort, half of what the area holds without notes
        // (the note then goes over the shot).
        QTest::newRow("683 x 384 under a title bar: half the bare fit")
            << QRectF(0, 0, 683, 384) << QRectF(0, 0, 435, 268) << 1.0 << NoteLayout::Side::above
            << QRectF(184, 51, 683 * 0.5 * 76 / 384, 38) << 68.0;
        // No room for notes on either side at all: the last resort too.
        QTest::newRow("no room for notes: half the bare fit")
            << QRectF(0, 0, 683, 384) << QRectF(0, 0, 435, 230) << 1.0 << NoteLayout::Side::beside
            << QRectF(32, 42, 683 * 19.0 / 384, 19) << 68.0;
        QTest::newRow("a tall area keeps room for the rows")
            << QRectF(0, 0, 400, 300) << QRectF(0, 0, 2000, 1200) << 1.0 << NoteLayout::Side::beside
            << QRectF(520, 260, 400, 300) << 68.0;
    }
    void fit()
    {
        QFETCH(QRectF, shot);
        QFETCH(QRectF, visible);
        QFETCH(double, k);
        QFETCH(NoteLayout::Side, side);
        QFETCH(QRectF, expected);
        QFETCH(double, bar);
        QCOMPARE(NoteLayout::side(shot.size(), visible.size(), 60, k, bar), side);
        const QRectF got = NoteLayout::fit(shot, visible, 60, k, bar);
        const auto near = [](double a, double b) { return qAbs(a - b) < 1e-9; };
        QVERIFY2(near(got.x(), expected.x()) && near(got.y(), expected.y()) && near(got.width(), expected.width())
                     && near(got.height(), expected.height()),
                 qPrintable(describe(got)));
    }

    // A shot fitted into a short canvas gets its first note outside it, above or beside it
    // and clear of the toolbar's rows at the bottom (the canvas places it over the area less
    // 100 pt and those rows).
    void fittedShotHasRoomForItsNote_data()
    {
        QTest::addColumn<QSizeF>("shot");
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<double>("bar");
        QTest::addColumn<double>("k");
        QTest::newRow("1366 x 768 at 1.5") << QSizeF(910, 512) << QSizeF(810, 400) << 34.0 << 1.0;
        QTest::newRow("1366 x 768 at 1.75") << QSizeF(780, 439) << QSizeF(681, 326) << 34.0 << 1.0;
        QTest::newRow("1280 x 1024 at 2") << QSizeF(640, 512) << QSizeF(540, 402) << 34.0 << 1.0;
        QTest::newRow("1440 x 900 at 2") << QSizeF(720, 450) << QSizeF(620, 340) << 34.0 << 1.0;
        QTest::newRow("1366 x 768 at 1.5, smallest text") << QSizeF(910, 512) << QSizeF(810, 400) << 34.0 << 0.6;
        QTest::newRow("1920 x 1080 at 2, the rail") << QSizeF(960, 540) << QSizeF(675, 430) << 34.0 << 1.0;
        // The canvas areas left beside the page rail: narrower, the toolbar wrapped.
        QTest::newRow("1366 x 768 at 1.5, the rail") << QSizeF(910, 512) << QSizeF(627, 399) << 34.0 << 1.0;
        QTest::newRow("1366 x 768 at 1.75, the rail") << QSizeF(780, 439) << QSizeF(520, 328) << 34.0 << 1.0;
        QTest::newRow("1280 x 1024 at 2, the rail") << QSizeF(640, 512) << QSizeF(392, 402) << 102.0 << 1.0;
    }
    void fittedShotHasRoomForItsNote()
    {
        QFETCH(QSizeF, shot);
        QFETCH(QSizeF, area);
        QFETCH(double, bar);
        QFETCH(double, k);
        const QRectF visible(QPointF(), area);
        const QRectF fitted = NoteLayout::fit(QRectF(QPointF(), shot), visible, 60, k, bar);
        // Not a sliver: at least a quarter of the area's height.
        QVERIFY2(fitted.height() >= area.height() / 4, qPrintable(describe(fitted)));
        const QRectF placing = visible.adjusted(0, 0, 0, -100 - bar);
        const NoteLayout::Note note = NoteLayout::place(fitted, placing, k);
        const QRectF shotInset = fitted.adjusted(1, 1, -1, -1);
        QVERIFY2(note.side == TextSide::aboveLeading ? note.corner.y() <= fitted.top()
                                                     : !shotInset.contains(note.corner),
                 qPrintable(QStringLiteral("note at %1,%2 for %3").arg(note.corner.x()).arg(note.corner.y())
                                .arg(describe(fitted))));
        QVERIFY(note.corner.x() >= 0 && note.corner.x() + note.width <= area.width());
        QVERIFY(fitted.bottom() <= area.height() - 60 - bar);
    }

    void place_data()
    {
        QTest::addColumn<QRectF>("shot");
        QTest::addColumn<double>("k");
        QTest::addColumn<int>("side");
        QTest::addColumn<QPointF>("corner");
        QTest::addColumn<double>("width");
        // Visible area (0, 0, 1600, 1000): inset 32.
        QTest::newRow("wide with room above") << QRectF(100, 200, 1000, 300) << 1.0
            << int(TextSide::aboveLeading) << QPointF(100, 180) << 940.0;
        // Its lines end clear of the shot's right edge, where an export adds its margin.
        QTest::newRow("wide, narrower than the widest note") << QRectF(100, 200, 800, 300) << 1.0
            << int(TextSide::aboveLeading) << QPointF(100, 180) << 784.0;
        QTest::newRow("room on the right") << QRectF(100, 100, 400, 300) << 1.0
            << int(TextSide::right) << QPointF(540, 100) << 520.0;
        QTest::newRow("room on the right, k 2") << QRectF(100, 100, 400, 300) << 2.0
            << int(TextSide::right) << QPointF(580, 100) << 956.0;
        QTest::newRow("room on the left only") << QRectF(1100, 100, 400, 300) << 1.0
            << int(TextSide::right) << QPointF(540, 100) << 520.0;
        QTest::newRow("room below only") << QRectF(100, 32, 1400, 300) << 1.0
            << int(TextSide::right) << QPointF(100, 352) << 940.0;
        QTest::newRow("fills the area: inside") << QRectF(0, 0, 1600, 1000) << 1.0
            << int(TextSide::right) << QPointF(56, 52) << 520.0;
        QTest::newRow("fractional room is floored") << QRectF(100, 100, 400, 300) << 0.75
            << int(TextSide::right) << QPointF(530, 100) << 390.0;
    }
    void place()
    {
        QFETCH(QRectF, shot);
        QFETCH(double, k);
        QFETCH(int, side);
        QFETCH(QPointF, corner);
        QFETCH(double, width);
        const NoteLayout::Note note = NoteLayout::place(shot, QRectF(0, 0, 1600, 1000), k);
        QCOMPARE(int(note.side), side);
        QVERIFY2(Plane::same(note.corner, corner),
                 qPrintable(QStringLiteral("%1,%2").arg(note.corner.x()).arg(note.corner.y())));
        QCOMPARE(note.width, width);
    }

    void placeInsideASmallArea()
    {
        // The note is at least 200 k wide, or the (inset) visible width when smaller.
        const NoteLayout::Note note = NoteLayout::place(QRectF(0, 0, 150, 100), QRectF(0, 0, 150, 100), 1);
        QCOMPARE(note.width, 138.0); // 150 minus an inset of 0.04 × 150 on both sides
        QCOMPARE(note.corner, QPointF(6, 26));
    }

    void column()
    {
        auto check = [](double x, double left, double right, double cx, double width) {
            const NoteLayout::Column c = NoteLayout::column(x, left, right, 1);
            return c.x == cx && c.width == width;
        };
        QVERIFY(check(100, 0, 1000, 100, 520));
        QVERIFY(check(900, 0, 1000, 660, 340));
        QVERIFY(check(10, 0, 200, 0, 200));
        QVERIFY(check(600.5, 0, 1000, 600.5, 399));
    }
};

QUILLET_TEST_MAIN_CORE(TestNoteLayout)
#include "tst_notelayout.moc"
