// Comments of several lines on a canvas, measured by the lines they really have: the comment's
// frame (its hover box and hit area) is as tall as its lines, and the copied picture is the shot,
// pixel for pixel, everywhere outside the text and its plate.
#include "CanvasFixture.h"

#include "CommentTexts.h"
#include "TestEnv.h"

#include "export/TextLayout.h"
#include "platform/fake/FakeScheduler.h"

#include <cmath>

namespace {
// A dark picture with a different colour at every pixel of a 64 × 64 tile, so that a dark
// comment over it gets a plate and a picture moved by a pixel shows.
QImage darkPattern(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb(x & 63, y & 63, 40);
    }
    return img;
}

// Pixels of out that differ from the picture's pixels at offset, outside keep (pixels of out).
qsizetype differing(const QImage &picture, const QImage &out, QPoint offset, const QRect &keep, QRect *where)
{
    const QImage a = picture.convertToFormat(QImage::Format_RGB32), b = out.convertToFormat(QImage::Format_RGB32);
    qsizetype n = 0;
    for (int y = 0; y < b.height(); ++y) {
        const auto *l = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        const auto *r = reinterpret_cast<const QRgb *>(a.constScanLine(y + offset.y())) + offset.x();
        for (int x = 0; x < b.width(); ++x) {
            if (!keep.contains(x, y) && l[x] != r[x]) {
                ++n;
                *where |= QRect(x, y, 1, 1);
            }
        }
    }
    return n;
}

QString text(const QRectF &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}
} // namespace

class TestCommentMeasure : public QObject
{
    Q_OBJECT

    FakeScheduler clock;

private slots:
    void init() { CanvasController::scheduler() = &clock; }
    void cleanup() { CanvasController::scheduler() = &Scheduler::system(); }

    void exportKeepsTheShotOutsideTheLines_data()
    {
        QTest::addColumn<QString>("string");
        QTest::addColumn<int>("side");
        QTest::addColumn<double>("scale");
        const auto texts = CommentTexts::multiLine();
        for (const auto &[name, string] : texts) {
            QTest::addRow("%s above", name) << string << int(TextSide::above) << 1.0;
            QTest::addRow("%s below", name) << string << int(TextSide::below) << 1.0;
        }
        QTest::addRow("3 lines above at 1.5") << texts[2].second << int(TextSide::above) << 1.5;
        QTest::addRow("a list below at 1.75") << texts[4].second << int(TextSide::below) << 1.75;
    }
    void exportKeepsTheShotOutsideTheLines()
    {
        QFETCH(QString, string);
        QFETCH(int, side);
        QFETCH(double, scale);
        const QImage picture = darkPattern(qRound(1200 * scale), qRound(800 * scale));
        CanvasFixture f(picture, scale);
        CanvasController *c = f.open(QRectF(100, 100, 800, 560));
        QVERIFY(c);
        c->endEditing();
        QTRY_VERIFY(c->samplersReady()); // the colours under the comment decide its plate

        // A near-black comment over the dark shot, its anchor (an arrow's tail) mid-shot.
        const QRectF shot = c->markup.shotRect();
        const QPointF anchor = shot.center();
        Item note = Item::noteAt(anchor, TextSide::Value(side), 300, c->font, 4, 2);
        note.string = string;
        c->markup.items = QList<Item>{note};
        c->refresh(false);
        QVERIFY(c->plates.contains(note.id));

        // Where the lines really are: one line height per line, the gap from the anchor.
        const double w = note.scaled(c->markup.unit);
        const double line = TextLayout::lineHeight(TextLayout::font(note, w));
        const double lines = string.count(QLatin1Char('\n')) + 1;
        const double gap = 10 * w;
        const double top = TextSide::Value(side) == TextSide::above ? anchor.y() - gap - lines * line : anchor.y() + gap;
        const QRectF real(anchor.x() - 150, top, 300, lines * line);
        const QRectF plated = real.adjusted(-7 * w, -3 * w, 7 * w, 3 * w);

        // The comment's frame (the hover box, the hit area and the export's bounds) is its lines.
        const QRectF frame = c->itemFrame(note);
        QVERIFY2(plated.adjusted(-0.5, -0.5, 0.5, 0.5).contains(frame), qPrintable(text(frame) + " in " + text(plated)));
        QVERIFY2(frame.height() > plated.height() - line, qPrintable(text(frame) + " in " + text(plated)));
        const QPointF belowLast(anchor.x(), plated.bottom() + line);
        const QPointF aboveFirst(anchor.x(), plated.top() - line);
        QVERIFY(c->itemAt(belowLast) != note.id);
        QVERIFY(c->itemAt(aboveFirst) != note.id);
        QCOMPARE(c->itemAt(real.center()), std::optional(note.id));

        // The copied picture: the shot's pixels outside the plate (a pixel more for its
        // antialiased edge), and the text drawn within it.
        const RenderedPage page = c->renderCurrentPage(false);
        QCOMPARE(page.scale, scale);
        const QImage out = page.picture;
        QCOMPARE(out.size(), QSize(qRound(shot.width() * scale), qRound(shot.height() * scale)));
        const QRectF inOut = plated.translated(-shot.topLeft());
        const QRect keep = QRectF(inOut.topLeft() * scale, inOut.size() * scale).toAlignedRect().adjusted(-1, -1, 1, 1);
        QRect where;
        const QPoint offset = (shot.topLeft() * scale).toPoint();
        QCOMPARE(differing(picture, out, offset, keep, &where), qsizetype(0));
        QVERIFY(differing(picture, out, offset, QRect(), &where) > 0); // the comment is drawn
        QVERIFY2(where.bottom() > keep.bottom() - 3 * line * scale, qPrintable(text(where) + " in " + text(keep)));
    }
};

QUILLET_TEST_MAIN(TestCommentMeasure)
#include "tst_commentmeasure.moc"
