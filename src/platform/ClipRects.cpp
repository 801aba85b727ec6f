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

} // namespace ClipRects
