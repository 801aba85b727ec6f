// The export half of the canvas checks: the first export E, its pixels where the redactions lie,
// the zoom commands, and an export size that depends neither on zoom nor on a hair's move of
// the comments.
#include "CanvasChecks.h"

#include "Autopilot.h"
#include "Detail.h"
#include "Lookups.h"

#include "canvas/CanvasController.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/TextItemView.h"
#include "capture/ClipboardPicture.h"
#include "document/Trim.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace Autopilot {
namespace {

// The pixel of E that shows canvas point p, E framing the shot with its content bounds C.
QList<int> pixelOf(const QImage &picture, const QRectF &shot, const QRectF &content, QPointF p)
{
    const int column = int(std::ceil((shot.left() - content.left()) * 2)) + int(std::trunc((p.x() - shot.left()) * 2));
    const int row = int(std::ceil((shot.top() - content.top()) * 2)) + int(std::trunc((p.y() - shot.top()) * 2));
    return pixel(picture, column, row);
}

// The redaction the stage drew with Option (step 13).
const QRectF optionRedaction(720, 120, 180, 80);

// The cells a redaction of that size is pixelated in, in points: the cell side is a quarter of
// its shorter side within 6 to 14 points, and as many cells as fit to the nearest whole number
// share each side.
QList<QRectF> cellsOf(const QRectF &r)
{
    const double side = std::clamp(std::min(r.width(), r.height()) * 0.25, 6.0, 14.0);
    const int columns = std::max(1, int(std::round(r.width() / side)));
    const int rows = std::max(1, int(std::round(r.height() / side)));
    const double w = r.width() / columns, h = r.height() / rows;
    QList<QRectF> cells;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            cells.append(QRectF(r.left() + column * w, r.top() + row * h, w, h));
    return cells;
}

// Two canvas points inside one cell of the redaction (1.5 points clear of its edges) where the
// shot's own picture has different colours: a patterned part, where only a mosaic that averages
// the cell shows one colour at both.
std::optional<std::pair<QPointF, QPointF>> patternedPair(const CanvasController *canvas, const QRectF &redaction)
{
    if (canvas->markup.shots.isEmpty())
        return std::nullopt;
    const Shot &shot = canvas->markup.shots.first();
    const auto picture = canvas->images.constFind(shot.id);
    if (picture == canvas->images.constEnd() || picture->image.isNull())
        return std::nullopt;
    const double scale = picture->pixelScale;
    auto colour = [&](QPointF p) {
        const QPointF at = (p - shot.origin) * scale;
        return pixel(picture->image, int(at.x()), int(at.y()));
    };
    for (const QRectF &cell : cellsOf(redaction & canvas->markup.shotRect())) {
        const QRectF inside = cell.adjusted(1.5, 1.5, -1.5, -1.5);
        const QPointF first = inside.topLeft();
        const QList<int> seen = colour(first);
        for (double y = inside.top(); y <= inside.bottom(); y += 0.5)
            for (double x = inside.left(); x <= inside.right(); x += 0.5)
                if (colour(QPointF(x, y)) != seen)
                    return std::pair(first, QPointF(x, y));
    }
    return std::nullopt;
}

void pixelChecks(CanvasController *canvas, const QImage &exported)
{
    const ExportScene scene = canvas->exportScene();
    const QRectF shot = canvas->markup.shotRect();
    const QRectF content = Trim::contentBounds(scene.bounds, shot, 8);
    const std::optional<std::pair<QPointF, QPointF>> pair = patternedPair(canvas, optionRedaction);
    const QList<int> a = pair ? pixelOf(exported, shot, content, pair->first) : QList<int>();
    const QList<int> b = pair ? pixelOf(exported, shot, content, pair->second) : QList<int>();
    check(QStringLiteral("redaction is solid blocks"), pair && !a.isEmpty() && a == b, [=] {
        if (!pair)
            return QStringLiteral("no patterned part of the picture under the redaction");
        return Detail::versus(a, b) + QStringLiteral(" at ") + Detail::text(pair->first) + QLatin1Char(' ')
               + Detail::text(pair->second);
    });
    const QList<int> outside = pixelOf(exported, shot, content, QPointF(1060, 480));
    check(QStringLiteral("redaction outside the shot leaves white space"), outside == QList<int>{255, 255, 255},
          [=] { return Detail::text(outside); });
}

void zoomCheck(CanvasController *canvas)
{
    const ExportScene scene = canvas->exportScene();
    canvas->zoomToFit();
    const double m1 = canvas->scrollView->magnification();
    const QRectF content = canvas->toHost(Trim::contentBounds(scene.bounds, canvas->markup.shotsBounds(), 0));
    const QRectF frame = QRectF(canvas->scrollView->geometry()).adjusted(-1, -1, 1, 1);
    canvas->zoomToActualSize();
    const double m2 = canvas->scrollView->magnification();
    check(QStringLiteral("Command-0 fits, Command-1 is 100%"), frame.contains(content) && std::abs(m2 - 1) < 0.001,
          [=] { return Detail::text(m1) + QLatin1Char(' ') + Detail::text(m2); });
}

// How many pixels two pictures differ in, all of them when their sizes differ (an image of
// that size the detail reads as such).
QString differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return Detail::text(QSizeF(a.size())) + QStringLiteral(" then ") + Detail::text(QSizeF(b.size()));
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column)
            differing += p[column] != q[column];
    }
    return Detail::text(differing) + QStringLiteral(" pixels differ");
}

void moveComments(CanvasController *canvas, QPointF by)
{
    for (TextItemView *view : std::as_const(canvas->texts))
        if (view)
            view->setPos(view->pos() + by);
}

} // namespace

bool canvasExportChecks(CanvasController *canvas, QWidget *overlay, QImage &exported)
{
    exported = exportPicture(canvas);
    if (exported.isNull()) {
        stageFailed(QStringLiteral("export"));
        return false;
    }
    check(QStringLiteral("export"), true);
    writePicture(ClipboardPicture::pngData(exported, 2), QStringLiteral("3-export"));
    sink()(QStringLiteral("     export %1 x %2 px").arg(exported.width()).arg(exported.height()));

    pixelChecks(canvas, exported);
    zoomCheck(canvas);
    // E was made at the zoom the canvas opened at; the canvas is at 100 % now, then at half that.
    const QImage actualSize = exportPicture(canvas);
    const double actual = canvas->scrollView->magnification();
    canvas->zoomBy(0.5);
    writePicture(overlay, QStringLiteral("5-zoomed-out"));

    const QImage zoomedOut = exportPicture(canvas);
    // The same picture, pixel for pixel, at 100 % and below it: a size alone would pass an export
    // drawn at the zoom, and two zooms below 100 % alone one that differs only there.
    check(QStringLiteral("the export does not depend on zoom"), actualSize == exported && zoomedOut == exported, [&] {
        return QStringLiteral("at %1 %: ").arg(Detail::text(std::round(actual * 1000) / 10))
               + differingPixels(exported, actualSize)
               + QStringLiteral("; at %1 %: ").arg(Detail::text(std::round(canvas->scrollView->magnification() * 1000) / 10))
               + differingPixels(exported, zoomedOut);
    });

    const QString hair = QStringLiteral("a comment's box moved a hair by the pixel grid changes nothing in the export");
    const ExportScene before = canvas->exportScene();
    if (before.texts.isEmpty()) {
        check(hair, false);
        return true;
    }
    const QImage unmoved = before.render(ExportScene::halfSizePreferred(), std::nullopt, 16);
    moveComments(canvas, QPointF(-0.03, -0.061));
    const ExportScene after = canvas->exportScene();
    const QImage moved = after.render(ExportScene::halfSizePreferred(), std::nullopt, 16);
    check(hair, after.bounds == before.bounds && moved == unmoved, [&] {
        return (after.bounds == before.bounds ? QString() : QStringLiteral("the marks' extents moved, "))
               + differingPixels(unmoved, moved);
    });
    moveComments(canvas, QPointF(0.03, 0.061));
    return true;
}

} // namespace Autopilot
