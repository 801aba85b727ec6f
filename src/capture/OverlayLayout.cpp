/*
 * Implements the overlay's geometry in plain functions with no shared state: each converts between
 * overlay points and device pixels at the caller's scale (pixels per point), formats pixel sizes
 * and positions for the chrome, or places the size chip and pointer label inside the view.
 * Conversions to pixels allow `pixelHair` of error, so a point that came from whole pixels does
 * not round onto a neighbouring pixel.
 */
#include "capture/OverlayLayout.h"

#include <algorithm>
#include <cmath>

namespace OverlayLayout {

QRectF pictureBounds(QSize pixels, double scale)
{
    // A zero or negative scale falls back to 1, so the division always has a positive divisor.
    const double s = scale > 0 ? scale : 1.0;
    return QRectF(0, 0, pixels.width() / s, pixels.height() / s);
}

QRect pixelsUnder(const QRectF &points, double scale)
{
    // Unlike pictureBounds, this expects a positive scale.
    const double s = scale;
    const int left = int(std::floor(points.left() * s + pixelHair)), top = int(std::floor(points.top() * s + pixelHair));
    // The hair keeps a near-whole product on its pixel: a right edge that comes to 200.0000000001
    // px gives 200, not 201.
    const int right = int(std::ceil(points.right() * s - pixelHair)), bottom = int(std::ceil(points.bottom() * s - pixelHair));
    return QRect(left, top, right - left, bottom - top);
}

QPointF snapped(QPointF p, double scale)
{
    // At scale 2, x = 10.3 gives round(20.6) = 21, hence 10.5.
    return {std::round(p.x() * scale) / scale, std::round(p.y() * scale) / scale};
}

QPointF reachingEdges(QPointF p, QSizeF bounds, double scale)
{
    // The last pixel's corner, allowing for a point that came from pixels and back.
    const double last = (1 + pixelHair) / scale;
    // With width 1706.67 at scale 1.5, last is about 0.667, so any x from 1706.0 on becomes
    // 1706.67.
    return {p.x() >= bounds.width() - last ? bounds.width() : p.x(),
            p.y() >= bounds.height() - last ? bounds.height() : p.y()};
}

QString sizeText(QSizeF size, double scale)
{
    const auto w = static_cast<long long>(std::llround(size.width() * scale));
    const auto h = static_cast<long long>(std::llround(size.height() * scale));
    return QStringLiteral("%1 \u00d7 %2").arg(w).arg(h);
}

QString pointerText(QPointF p, double scale)
{
    const auto x = static_cast<long long>(std::floor(p.x() * scale + pixelHair));
    const auto y = static_cast<long long>(std::floor(p.y() * scale + pixelHair));
    return QStringLiteral("%1  %2").arg(x).arg(y);
}

QPointF chipOrigin(const QRectF &r, QSizeF chip, QSizeF bounds)
{
    double x = r.center().x() - chip.width() / 2;
    x = std::max(x, chipMargin);
    // The right clamp comes last, so it wins when the chip is wider than the bounds.
    x = std::min(x, bounds.width() - chip.width() - chipMargin);
    double y = r.bottom() + chipGap;
    if (y + chip.height() > bounds.height() - chipMargin)
        y = r.bottom() - chip.height() - chipGap;
    return {std::round(x), std::round(y)};
}

QPointF pointerLabelOrigin(QPointF p, QSizeF label, QSizeF bounds)
{
    double x = p.x() + 14;
    if (x + label.width() > bounds.width() - 4)
        x = p.x() - label.width() - 10;
    double y = p.y() + 16;
    if (y + label.height() > bounds.height() - 4)
        y = p.y() - label.height() - 10;
    return {std::round(x), std::round(y)};
}

bool showsHandles(const QRectF &r)
{
    return r.width() >= handleMinSide && r.height() >= handleMinSide;
}

bool isChoice(const QRectF &r)
{
    return r.width() >= minAreaSide && r.height() >= minAreaSide;
}

QRectF pickedWindowRect(const QRectF &hovered, QSize imagePixels, double scale, const QRect &box)
{
    const double width = imagePixels.width() / scale;
    const double height = imagePixels.height() / scale;
    // The box is measured with y upwards. For a picture 200 px tall with box y 20 and height 150,
    // the top margin is 30 px, 15 pt at scale 2.
    const double topMargin = imagePixels.height() - (box.y() + box.height());
    return {hovered.left() - box.x() / scale, hovered.top() - topMargin / scale, width, height};
}

} // namespace OverlayLayout
