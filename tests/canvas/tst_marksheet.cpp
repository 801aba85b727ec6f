#include "CanvasFixture.h"

#include "TestEnv.h"

#include "../capture/SessionFixture.h"

#include "canvas/MarkSheet.h"
#include "canvas/MarkSheetItem.h"
#include "canvas/ShapeLayers.h"
#include "document/Palette.h"
#include "export/ShapeRules.h"
#include "platform/fake/FakeScheduler.h"

#include <QPainter>

namespace {
// 400 × 300: the left half red, the right half stripes of black and white, so that marks get
// halos of both colours.
QImage twoHalves()
{
    QImage img(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            img.setPixel(x, y, x < 200 ? qRgb(255, 40, 30) : ((x / 3) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0)));
    return img;
}

std::shared_ptr<const PixelSampler> samplerOf(const QImage &img)
{
    return PixelSampler::make(PixelView{img.width(), img.height(), img.bytesPerLine(), img.constBits(), PixelView::bgra});
}

// Crossing arrows and boxes of every colour and size, over both halves.
QList<Item> crossingMarks(int count)
{
    QList<Item> items;
    for (int i = 0; i < count; ++i) {
        const QPointF at(15 + (i * 37) % 370, 15 + (i * 23) % 270);
        if (i % 5 == 4)
            items << Item::withRect(ItemKind::box, QRectF(at, QSizeF(40 + i % 30, 30 + i % 20)), i % 6, i % 4);
        else
            items << Item::arrowFrom(at, QPointF(200 + (i % 7) * 10, 150 - (i % 5) * 12), i % 6, i % 4);
    }
    return items;
}

// A picture of marks laid over the shot (or pictures of its squares) differs from the marks
// drawn over it one by one only where antialiased edges of marks meet, by the rounding of their
// blending: at most this much a channel.
constexpr int edgeRounding = 4;

int largestDifference(const QImage &a, const QImage &b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            most = std::max({most, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                             std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
        }
    }
    return most;
}
} // namespace

// A page of many marks painted from pictures drawn on workers looks as its marks' own items draw
// it, at once after an edit and once the pictures are there.
class TestMarkSheet : public QObject
{
    Q_OBJECT

    std::unique_ptr<CanvasFixture> f;
    CanvasController *c = nullptr;
    FakeScheduler clock;
    QImage picture;

    void setPage(const QList<Item> &items)
    {
        picture = twoHalves();
        const Shot shot(QUuid::createUuid(), QPointF(0, 0), QSizeF(400, 300), QRectF(0, 0, 400, 300));
        c->markup = Markup({shot}, 1, ItemList(items));
        c->images = {{shot.id, ShotImage{picture, 1}}};
        c->samplers.insert(shot.id, samplerOf(picture));
        c->refresh(true);
    }

    MarkSheet *sheet() const { return c->docView->markSheet(); }

    // What the canvas view shows at a magnification, with `from` at its top-left corner.
    QImage grab(double scale, QPointF from) const
    {
        if (c->scrollView->magnification() != scale || c->scrollView->origin() != from)
            c->scrollView->setView(scale, from);
        return c->scrollView->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // What the marks' own items draw.
    QImage drawnByItems(double scale, QPointF from)
    {
        const int before = MarkSheet::threshold();
        MarkSheet::threshold() = 1000000;
        c->refresh(true);
        const QImage out = grab(scale, from);
        MarkSheet::threshold() = before;
        return out;
    }

    // Paints until the sheet's pictures are there; the picture then.
    QImage settledGrab(double scale, QPointF from)
    {
        grab(scale, from);
        if (!QTest::qWaitFor([this] { return sheet()->settled(); }, 10000))
            return {};
        return grab(scale, from);
    }

private slots:
    void init()
    {
        CanvasController::scheduler() = &clock;
        MarkSheet::threshold() = 30;
        f = std::make_unique<CanvasFixture>(QSize(1000, 700), 1, OverlayViewHost::Mode::Canvas);
        c = f->open(QRectF(100, 100, 600, 400));
        QVERIFY(c);
    }
    void cleanup()
    {
        f.reset();
        MarkSheet::threshold() = 150;
        MarkSheetItem::paintBudgetMs() = 8;
        CanvasController::scheduler() = &Scheduler::system();
    }

    // On grids of whole and part pixels, magnified and shrunk: the pictures' pixels are the
    // items' (a rounding apart where antialiased edges meet), and only a page of at least the
    // threshold is painted from them.
    void picturesLookAsItems_data()
    {
        QTest::addColumn<int>("marks");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPointF>("from");
        QTest::newRow("60 marks at 1") << 60 << 1.0 << QPointF();
        QTest::newRow("60 marks at 2, a part of a point off") << 60 << 2.0 << QPointF(0.3, 0.7);
        QTest::newRow("300 marks at 0.75") << 300 << 0.75 << QPointF(-30.1, 7.45);
        QTest::newRow("29 marks: items") << 29 << 1.0 << QPointF();
    }
    void picturesLookAsItems()
    {
        QFETCH(int, marks);
        QFETCH(double, scale);
        QFETCH(QPointF, from);
        setPage(crossingMarks(marks));
        const QImage sheetDrawn = settledGrab(scale, from);
        QVERIFY(!sheetDrawn.isNull());
        QCOMPARE(sheet()->active(), marks >= MarkSheet::threshold());
        QVERIFY(largestDifference(sheetDrawn, drawnByItems(scale, from)) <= edgeRounding);
    }

    // After an edit the next frame shows the page as edited, antialiased, each mark in its place
    // among the others, before any picture could come (the main thread has not turned since);
    // later frames too, once the pictures are there. Pages of fewer and of more marks than are
    // ever drawn one by one on the main thread.
    void editsShowAtOnce_data()
    {
        QTest::addColumn<int>("marks");
        QTest::addColumn<QString>("edit");
        for (int marks : {80, 300}) {
            for (const char *edit : {"move", "delete", "undo a deletion", "recolour", "add", "paste"})
                QTest::addRow("%d marks, %s", marks, edit) << marks << QString::fromLatin1(edit);
        }
    }
    void editsShowAtOnce()
    {
        QFETCH(int, marks);
        QFETCH(QString, edit);
        MarkSheetItem::paintBudgetMs() = 1e9; // every square made in the paint that shows it
        setPage(crossingMarks(marks));
        QVERIFY(!settledGrab(1, QPointF()).isNull());
        ItemList &items = c->markup.items;
        const qsizetype middle = items.size() / 2;
        if (edit == "move") {
            items[middle].moveBy(30, 20);
        } else if (edit == "delete") {
            items.removeAt(middle);
        } else if (edit == "undo a deletion") {
            const Item gone = items.at(middle);
            items.removeAt(middle);
            c->refresh(false);
            QVERIFY(!grab(1, QPointF()).isNull());
            items.insert(middle, gone);
        } else if (edit == "recolour") {
            items[0].color = (items[0].color + 1) % 6;
        } else if (edit == "add") {
            items.append(Item::arrowFrom(QPointF(380, 20), QPointF(20, 280), 2, 3));
        } else {
            for (const Item &mark : crossingMarks(40)) {
                Item copy = mark;
                copy.id = QUuid::createUuid();
                copy.moveBy(7, 5);
                items.append(copy);
            }
        }
        c->refresh(false);
        const QImage atOnce = grab(1, QPointF());
        const QImage pictured = settledGrab(1, QPointF());
        const QImage expected = drawnByItems(1, QPointF());
        QVERIFY(largestDifference(atOnce, expected) <= edgeRounding);
        QVERIFY(largestDifference(pictured, expected) <= edgeRounding);
    }

    // A square whose picture takes a worker shows meanwhile the page as it was with the mark that
    // changed drawn over it, antialiased: a mark deleted stays until its square's picture comes,
    // nothing else of the page changes, and then the page is as edited.
    void costlySquaresWaitForTheirPictures()
    {
        MarkSheetItem::paintBudgetMs() = 0;
        setPage(crossingMarks(300));
        const QImage before = settledGrab(1, QPointF());
        QVERIFY(!before.isNull());
        c->markup.items.removeAt(150);
        c->refresh(false);
        QVERIFY(largestDifference(grab(1, QPointF()), before) <= edgeRounding);
        const QImage pictured = settledGrab(1, QPointF());
        QVERIFY(largestDifference(pictured, drawnByItems(1, QPointF())) <= edgeRounding);
        QVERIFY(largestDifference(pictured, before) > edgeRounding);
    }

    // Every mark deleted and the deletion undone: the page shows nothing, then every mark again
    // at once, from the picture it had.
    void everyMarkBackAtOnce()
    {
        setPage(crossingMarks(300));
        const QImage before = settledGrab(1, QPointF());
        QVERIFY(!before.isNull());
        const ItemList all = c->markup.items;
        c->markup.items = ItemList();
        c->refresh(false);
        const QImage empty = grab(1, QPointF());
        c->markup.items = all;
        c->refresh(false);
        QVERIFY(largestDifference(grab(1, QPointF()), before) <= edgeRounding);
        QVERIFY(sheet()->settled());
        QVERIFY(largestDifference(empty, before) > edgeRounding);
        QVERIFY(largestDifference(empty, drawnByItems(1, QPointF())) > edgeRounding);
    }

    // A mark put back in its place under a later one (an undone deletion) is drawn under it, as
    // the exported picture draws it, not over it as the mark made last.
    void restoredMarkKeepsItsPlace_data()
    {
        QTest::addColumn<int>("others");
        QTest::newRow("a page of two marks") << 0;
        QTest::newRow("a page of many") << 100;
    }
    void restoredMarkKeepsItsPlace()
    {
        QFETCH(int, others);
        MarkSheetItem::paintBudgetMs() = 1e9;
        const Item across = Item::arrowFrom(QPointF(40, 150), QPointF(360, 150), 0, 3);
        const Item down = Item::arrowFrom(QPointF(200, 20), QPointF(200, 280), 2, 3);
        QList<Item> page = {across, down};
        for (int i = 0; i < others; ++i) // small boxes in the top-left corner, away from the crossing
            page << Item::withRect(ItemKind::box, QRectF(5 + (i % 10) * 9, 5 + (i / 10) * 9, 5, 5), i % 6, 0);
        setPage(page);
        QVERIFY(!settledGrab(1, QPointF()).isNull());
        c->markup.items.removeAt(0);
        c->refresh(false);
        grab(1, QPointF());
        c->markup.items.insert(0, across);
        c->refresh(false);
        const QColor shown = grab(1, QPointF()).pixelColor(200, 150);
        QCOMPARE(shown.rgb(), ShapeRules::qColor(Palette::color(down.color)).rgb());
    }

    // Every mark recoloured at once: drawing them all on the main thread would hold the frame as
    // a page shown does, so the page stays as it was until the one picture of them all is there.
    void manyChangedAtOnce()
    {
        setPage(crossingMarks(80));
        const QImage before = settledGrab(1, QPointF());
        QVERIFY(!before.isNull());
        for (qsizetype i = 0; i < c->markup.items.size(); ++i)
            c->markup.items[i].color = (c->markup.items[i].color + 1) % 6;
        c->refresh(false);
        QVERIFY(largestDifference(grab(1, QPointF()), before) <= edgeRounding);
        const QImage after = settledGrab(1, QPointF());
        QVERIFY(largestDifference(after, drawnByItems(1, QPointF())) <= edgeRounding);
        QVERIFY(largestDifference(after, before) > edgeRounding);
    }
};

QTEST_MAIN(TestMarkSheet)
#include "tst_marksheet.moc"
