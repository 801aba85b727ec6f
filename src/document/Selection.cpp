/*
 * Pure geometry on Qt rectangles and points: it builds a drag rectangle, slides a rectangle so it
 * stays inside bounds, converts between a bottom-left screen frame and top-left coordinates,
 * converts window-system pixels to display points, and finds the first rectangle that holds a
 * point. Every function is stateless and independent of the others.
 */
#include "document/Selection.h"

#include <algorithm>
#include <cmath>

namespace Selection {

QRectF rect(QPointF s, QPointF c, bool square, bool fromCentre)
{
    double dx = c.x() - s.x();
    double dy = c.y() - s.y();
    if (square) {
        const double m = std::max(std::abs(dx), std::abs(dy));
        // The sign of the drag is kept and only its length changes, so a zero difference grows in
        // the positive direction. For example, s (0,0) and c (3,-5) give m 5, dx 5 and dy -5,
        // which makes the rectangle (0,-5,5,5).
        dx = dx < 0 ? -m : m;
        dy = dy < 0 ? -m : m;
    }
    if (fromCentre)
        return QRectF(s.x() - std::abs(dx), s.y() - std::abs(dy), 2 * std::abs(dx), 2 * std::abs(dy));
    return QRectF(std::min(s.x() + dx, s.x()), std::min(s.y() + dy, s.y()), std::abs(dx), std::abs(dy));
}

QRectF move(const QRectF &rIn, QPointF delta, const QRectF &bIn)
{
    const QRectF r = rIn.normalized();
    const QRectF b = bIn.normalized();
    double x = std::max(r.left() + delta.x(), b.left());
    // This is applied after the left clamp, so when r is wider than b the far edge wins. A width
    // of 120 in bounds 0 to 100 gives x = -20.
    x = std::min(x, b.right() - r.width());
    double y = std::max(r.top() + delta.y(), b.top());
    y = std::min(y, b.bottom() - r.height());
    return QRectF(x, y, r.width(), r.height());
}

QRectF inScreen(const QRectF &rIn, const QRectF &screenFrame, double globalHeight)
{
    const QRectF r = rIn.normalized();
    const QRectF f = screenFrame.normalized();
    // f.bottom() is the frame's maximum y: its top edge in bottom-left coordinates.
    return QRectF(r.left() - f.left(), r.top() - (globalHeight - f.bottom()), r.width(), r.height());
}

QRectF fromPixels(const QRectF &pixels, QPointF origin, double scale)
{
    // A scale of zero or below falls back to 1 rather than dividing by it. For example, pixels
    // (200,100,400,300) with origin (100,0) and scale 2 give (50,50,200,150).
    const double s = scale > 0 ? scale : 1.0;
    const QRectF r = pixels.normalized();
    return QRectF((r.topLeft() - origin) / s, r.size() / s);
}

std::optional<QRectF> firstContaining(const QList<QRectF> &rects, QPointF p)
{
    for (const QRectF &raw : rects) {
        const QRectF r = raw.normalized();
        // The test is half-open, and the raw rectangle is returned as given, not in its normalized
        // form.
        if (p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom())
            return raw;
    }
    return std::nullopt;
}

} // namespace Selection
