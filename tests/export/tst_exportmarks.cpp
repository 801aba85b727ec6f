#include "capture/SessionPage.h"
#include "export/ExportScene.h"
#include "export/MarkBands.h"
#include "export/OutlineRaster.h"
#include "export/ShapeRules.h"

#include "ExportFixture.h"
#include "MarkedPages.h"
#include "TestEnv.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <QRandomGenerator>
#include <QThread>

#include <cmath>

using namespace ExportFixture;

Q_DECLARE_METATYPE(MarkedPages::Recipe)
Q_DECLARE_METATYPE(MarkBands::Way)

namespace {
// The way marks are drawn for the length of a test.
struct DrawnBy {
    explicit DrawnBy(MarkBands::Way way) { MarkBands::way() = way; }
    ~DrawnBy() { MarkBands::way() = MarkBands::Way::automatic; }
};

QImage rendered(const ExportScene &scene, MarkBands::Way way, bool half, std::optional<QSizeF> fit,
                const std::function<void(double)> &progress = {})
{
    const DrawnBy by(way);
    return scene.render(half, fit, 16, nullptr, progress);
}

// A background whose every pixel differs from its neighbours, so that any blend shows.
QImage background(int w, int h)
{
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.setPixel(x, y, qRgb(x * 7 & 255, y * 3 & 255, (x ^ y) & 255));
    return out;
}

// Where two pictures differ first, for the failure message.
QString firstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes %1x%2 and %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("pixel %1,%2: %3 and %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16);
    return {};
}

QPen roundPen(double width)
{
    QPen p(Qt::black, width);
    p.setJoinStyle(Qt::RoundJoin);
    p.setCapStyle(Qt::RoundCap);
    return p;
}
} // namespace

// The arrows and boxes of an exported picture are filled by our own rasteriser, on several
// threads in bands of rows: the picture must be the painter's own, bit for bit, whatever the
// page, its scale or the seams between bands.
class TestExportMarks : public QObject
{
    Q_OBJECT

private slots:
    // Outlines filled by OutlineRaster against the painter's fill of the same path, over a
    // background where every pixel differs: random paths of each kind at each scale, with a
    // fractional move, some reaching past every edge of the picture.
    void fillsAsThePainterDoes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("scale");
        for (const char *kind : {"arrow", "arrow halo", "arrow line", "line just over a pixel", "box", "plate",
                                 "curves odd-even", "off the edges", "tiny", "upright and level"}) {
            for (double scale : {1.0, 2.0, 1.5, 0.5, 0.37})
                QTest::newRow(qPrintable(QStringLiteral("%1 at %2").arg(kind).arg(scale))) << QString::fromLatin1(kind) << scale;
        }
    }
    void fillsAsThePainterDoes()
    {
        QFETCH(QString, kind);
        QFETCH(double, scale);
        QRandomGenerator random(quint32(qHash(kind) ^ quint32(scale * 1000)));
        const auto between = [&](double low, double high) { return low + random.generateDouble() * (high - low); };
        const QSize size(240, 180);
        const QImage base = background(size.width(), size.height());
        std::vector<OutlineRaster::Span> spans;
        for (int round = 0; round < 40; ++round) {
            const QSizeF points(size.width() / scale, size.height() / scale);
            const double reach = kind == "off the edges" ? 0.3 : 0;
            const auto at = [&] {
                return QPointF(between(-reach, 1 + reach) * points.width(), between(-reach, 1 + reach) * points.height());
            };
            const double s = Item::sizeScales[size_t(round % 4)];
            QPainterPath path;
            double pen = 0;
            if (kind.startsWith("arrow") || kind == "off the edges" || kind.startsWith("line")) {
                path = ShapeRules::arrowPath(Item::arrowFrom(at(), at(), 0, round % 4), s);
                pen = kind == "arrow halo" ? 6.5 * s : kind == "arrow line" ? 1.5 * s : 0;
                // The thinnest pen the painter does not draw as a hairline of its own.
                if (kind.startsWith("line"))
                    pen = std::nextafter(1.0, 2.0) / scale;
            } else if (kind == "box") {
                path = ShapeRules::boxPath(QRectF(at(), at()).normalized(), s);
                pen = (round % 2 ? 9 : 4) * s;
            } else if (kind == "plate") {
                const QRectF r = QRectF(at(), at()).normalized();
                path.setFillRule(Qt::WindingFill);
                path.addRoundedRect(r, 6 * s, 6 * s);
            } else if (kind == "curves odd-even") {
                path.setFillRule(Qt::OddEvenFill);
                const QPointF c = at();
                path.addEllipse(c, between(5, 60), between(5, 60));
                path.addEllipse(c + QPointF(between(-20, 20), between(-20, 20)), between(3, 40), between(3, 40));
                path.cubicTo(at(), at(), at());
            } else if (kind == "tiny") {
                path.moveTo(at());
                path.lineTo(path.currentPosition() + QPointF(between(0, 1.5), between(-1, 1)));
                path.lineTo(path.currentPosition() + QPointF(between(-1, 1), between(0, 1.5)));
                pen = round % 2 ? 3 : 0;
            } else {
                const QPointF c = at();
                path.addRect(QRectF(c, QSizeF(between(0, 80), between(0, 50))));
                path.addRect(QRectF(c, QSizeF(between(0, 80), 0)));
                pen = round % 2 ? 2.5 : 0;
            }
            if (pen > 0 && pen * scale <= 1)
                pen = 1.1 / scale; // a hairline is the painter's own: not ours to fill
            const QTransform toPixels = QTransform::fromScale(scale, scale).translate(between(-3, 3), between(-3, 3));
            // Plates are see-through; everything else is opaque.
            const QColor color = QColor::fromRgbF(float(between(0, 1)), float(between(0, 1)), float(between(0, 1)),
                                                  kind == "plate" ? float(between(0.05, 1)) : 1.0f);

            QImage want = base.copy();
            {
                QPainter p(&want);
                p.setRenderHint(QPainter::Antialiasing);
                p.setTransform(toPixels);
                if (pen > 0)
                    p.strokePath(path, roundPen(pen));
                else
                    p.fillPath(path, color);
            }
            // A stroke is the fill of its outline (of the painter's stroker), in black.
            const QPainterPath outline = pen > 0 ? QPainterPathStroker(roundPen(pen)).createStroke(path) : path;
            QImage got = base.copy();
            OutlineRaster::spans(outline, toPixels, size, spans);
            OutlineRaster::blend(got.bits(), got.bytesPerLine(), spans, OutlineRaster::pixelOf(pen > 0 ? QColor(Qt::black) : color),
                                 0, size.height());
            QVERIFY2(got == want, qPrintable(QStringLiteral("round %1: %2").arg(round).arg(firstDifference(want, got))));
        }
    }

    // A path reaching millions of pixels away is cut to the picture by the painter before it is
    // filled: it is left to the painter.
    void aPathMillionsOfPixelsAwayIsThePainters()
    {
        QPainterPath path;
        path.addRect(QRectF(-3e6, 10, 6e6, 20));
        std::vector<OutlineRaster::Span> spans;
        QVERIFY(!OutlineRaster::spans(path, QTransform::fromScale(2, 2), QSize(100, 100), spans));
        QVERIFY(spans.empty());
        QVERIFY(OutlineRaster::spans(path, QTransform::fromScale(1, 1), QSize(100, 100), spans));
        QVERIFY(!spans.empty());
    }

    // Whole pages drawn with the painter alone (as every export was), on the calling thread,
    // side by side in bands, and as the page chooses: the same picture. The pages are crowded so
    // that marks cross the seams between bands and runs of marks.
    void pagesAsThePainterDrawsThem_data()
    {
        QTest::addColumn<MarkedPages::Recipe>("recipe");
        QTest::addColumn<bool>("half");
        QTest::addColumn<bool>("fitted");
        const auto row = [](const char *name, MarkedPages::Recipe r) {
            for (bool half : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1%2").arg(name, half ? ", half size" : ""))) << r << half << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, fitted").arg(name))) << r << false << true;
        };
        row("arrows at 2x", {2, 300, 0, 0, 0, 0, 11});
        row("arrows at 1.5x", {1.5, 300, 0, 0, 0, 0, 12});
        row("arrows at 1x", {1, 300, 0, 0, 0, 0, 13});
        row("boxes over redactions at 2x", {2, 40, 200, 12, 0, 0, 14});
        row("comments over marks at 2x", {2, 150, 60, 0, 20, 0, 15});
        row("shots of 1x and 2x", {1, 200, 80, 6, 6, 2, 16});
        row("more marks than a run at 2x", {2, 900, 300, 0, 0, 0, 17});
    }
    void pagesAsThePainterDrawsThem()
    {
        QFETCH(MarkedPages::Recipe, recipe);
        QFETCH(bool, half);
        QFETCH(bool, fitted);
        const ExportFixture::Page p = MarkedPages::page(recipe);
        const ExportScene scene = ExportScene::fromPage(p.markup, p.images);
        const std::optional<QSizeF> fit = fitted ? std::optional(QSizeF(360, 240)) : std::nullopt;
        const QImage painted = rendered(scene, MarkBands::Way::painter, half, fit);
        QVERIFY(!painted.isNull());
        for (MarkBands::Way way : {MarkBands::Way::oneThread, MarkBands::Way::sideBySide, MarkBands::Way::automatic}) {
            const QImage drawn = rendered(scene, way, half, fit);
            QVERIFY2(drawn == painted, qPrintable(QStringLiteral("way %1: %2").arg(int(way)).arg(firstDifference(painted, drawn))));
        }
    }

    // A long drawing tells how far it is, on the thread that asked for it, from the start to the
    // end and never back: to the progress given, or else to whoever waits on this thread's
    // drawing of a page.
    void progressIsToldToTheEnd_data()
    {
        QTest::addColumn<MarkBands::Way>("way");
        QTest::addColumn<bool>("given");
        QTest::newRow("one thread") << MarkBands::Way::oneThread << true;
        QTest::newRow("side by side") << MarkBands::Way::sideBySide << true;
        QTest::newRow("one thread, to the waiting one") << MarkBands::Way::oneThread << false;
        QTest::newRow("side by side, to the waiting one") << MarkBands::Way::sideBySide << false;
    }
    void progressIsToldToTheEnd()
    {
        QFETCH(MarkBands::Way, way);
        QFETCH(bool, given);
        const ExportFixture::Page p = MarkedPages::page({2, 1500, 0, 0, 0, 0, 21});
        const ExportScene scene = ExportScene::fromPage(p.markup, p.images);
        QList<double> told;
        bool elsewhere = false;
        QThread *asking = QThread::currentThread();
        const std::function<void(double)> hear = [&](double part) {
            told << part;
            elsewhere = elsewhere || QThread::currentThread() != asking;
        };
        {
            const PageDrawingProgress waiting(given ? std::function<void(double)>() : hear);
            QVERIFY(!rendered(scene, way, false, std::nullopt, given ? hear : std::function<void(double)>()).isNull());
        }
        QVERIFY(!PageDrawingProgress::listener());
        QVERIFY(told.size() >= 2);
        QVERIFY(!elsewhere);
        QCOMPARE(told.last(), 1.0);
        for (qsizetype i = 1; i < told.size(); ++i)
            QVERIFY2(told[i] >= told[i - 1] && told[i] >= 0, qPrintable(QString::number(told[i])));
        QVERIFY(told.first() < 1);
    }
};

QUILLET_TEST_MAIN(TestExportMarks)
#include "tst_exportmarks.moc"
