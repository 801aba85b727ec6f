/*
 * Turns arrow and box items into what drawing needs: an outline colour that Contrast picks from
 * colours sampled under the mark, the area the mark covers, and non-zero winding paths built from
 * ArrowShape's figures or a rounded rect. extent can reuse an arrow path the caller already built
 * with arrowPath.
 */
#include "export/ShapeRules.h"

#include "document/ArrowShape.h"
#include "document/ArrowStyle.h"
#include "document/Contrast.h"
#include "document/Palette.h"

#include <QColor>

#include <algorithm>

namespace ShapeRules {
namespace {
constexpr int arrowSamples = 28;
constexpr int edgeSamples = 10;
} // namespace

std::optional<RGB> outlineColor(const Item &item, const CanvasGeometry &geometry)
{
    const RGB mark = Palette::color(item.color);
    if (item.kind == ItemKind::arrow)
        return Contrast::outline(geometry.colors(item.tail, item.head, arrowSamples), mark);
    if (item.kind != ItemKind::box)
        return std::nullopt;
    const QRectF r = item.rect;
    const QPointF corners[4] = {{r.left(), r.top()}, {r.right(), r.top()}, {r.right(), r.bottom()},
                                {r.left(), r.bottom()}};
    QList<RGB> samples;
    samples.reserve(4 * edgeSamples);
    // Each edge runs from one corner to the next, and the modulo closes the loop back to the first
    // corner, giving 40 samples.
    for (int i = 0; i < 4; ++i)
        samples << geometry.colors(corners[i], corners[(i + 1) % 4], edgeSamples);
    return Contrast::outline(samples, mark);
}

QRectF extent(const Item &item, const std::optional<RGB> &outline, double s, const QPainterPath *arrow)
{
    // The halo widens the extent only when an outline colour was found.
    const double pad = outline ? haloEachSide * s : 0;
    if (item.kind == ItemKind::arrow) {
        // With s = 2 and an outline, the growth is 1.5 / 2 × 2 + 2.5 × 2 + 0.5 = 7 on each side.
        const double grow = arrowStroke / 2 * s + pad + 0.5;
        return (arrow ? arrow->boundingRect() : arrowPath(item, s).boundingRect()).adjusted(-grow, -grow, grow, grow);
    }
    if (item.kind == ItemKind::box) {
        const double grow = boxStroke / 2 * s + pad + 0.5;
        return item.rect.adjusted(-grow, -grow, grow, grow);
    }
    return item.rect;
}

QPainterPath painterPath(const ShapePath &shape)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const ShapePath::Figure &figure : shape.figures) {
        path.moveTo(figure.start);
        for (const ShapePath::Segment &segment : figure.segments) {
            // Any segment kind other than cubic is drawn as a straight line.
            if (segment.kind == ShapePath::Segment::cubic)
                path.cubicTo(segment.c1, segment.c2, segment.to);
            else
                path.lineTo(segment.to);
        }
        if (figure.closed)
            path.closeSubpath();
    }
    return path;
}

QPainterPath arrowPath(const Item &item, double s)
{
    return painterPath(ArrowShape::path(item.tail, item.head, ArrowStyle::forScale(s)));
}

QPainterPath boxPath(const Item &item, double s)
{
    return boxPath(item.rect, s);
}

QPainterPath boxPath(const QRectF &r, double s)
{
    // Capping at half of each side keeps the corners inside the rect: a 8 × 20 box at s = 2 gets
    // radius 4, not 12, so its short ends come out as half circles.
    const double radius = std::min({6 * s, r.width() / 2, r.height() / 2});
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(r, radius, radius);
    return path;
}

QColor qColor(const RGB &c, double alpha)
{
    return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(alpha));
}

} // namespace ShapeRules
