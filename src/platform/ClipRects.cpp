#include "platform/ClipRects.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

namespace ClipRects {

QList<QRectF> of(const QPainter &painter, const QRegion &region)
{
    QList<QRectF> rects;
    const QPaintEngine *engine = painter.paintEngine();
    const QRegion device = engine ? engine->systemClip() : QRegion();
    bool invertible = false;
    const QTransform toLogical = painter.deviceTransform().inverted(&invertible);
    if (device.isEmpty() || !invertible) {
        for (const QRect &r : region)
            rects.append(QRectF(r));
        return rects;
    }
    // The device's rectangles taken back to the painter's coordinates: the painter maps each onto
    // the very pixels it came from (its edges are whole pixels there).
    for (const QRect &r : device)
        rects.append(toLogical.mapRect(QRectF(r)));
    return rects;
}

void forEachRect(QPainter &painter, const QRectF &bounds, const std::function<void()> &draw)
{
    const QList<QRectF> rects = of(painter, QRegion());
    if (rects.size() <= 1) {
        draw();
        return;
    }
    for (const QRectF &r : rects) {
        if (!r.intersects(bounds))
            continue;
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
        draw();
        painter.restore();
    }
}

} // namespace ClipRects
