#include "platform/DevicePixelCopy.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace DevicePixelCopy {

void draw(QPainter &painter, const QPointF &at, const QImage &picture)
{
    const QTransform toDevice = painter.deviceTransform();
    const double ratio = picture.devicePixelRatio();
    const QPaintEngine *engine = painter.paintEngine();
    const bool oneToOne = toDevice.type() <= QTransform::TxScale && std::abs(toDevice.m11() - ratio) < 1e-9
                          && std::abs(toDevice.m22() - ratio) < 1e-9;
    if (picture.isNull() || !oneToOne || !engine || engine->type() != QPaintEngine::Raster) {
        painter.drawImage(at, picture);
        return;
    }
    // The corner's device pixel: halves go up, as the engine places a picture it scales smoothly.
    const QPointF corner = toDevice.map(at);
    const QPointF origin(std::floor(corner.x() + 0.5), std::floor(corner.y() + 0.5));
    // The same pixels read at a ratio of 1 (a new ratio on a shared picture would copy it).
    QImage pixels(picture.constBits(), picture.width(), picture.height(), picture.bytesPerLine(), picture.format());
    if (!picture.colorTable().isEmpty())
        pixels.setColorTable(picture.colorTable());
    const QTransform world = painter.worldTransform();
    // The world transform that leaves only the move to origin: the clip set earlier stays where it
    // was on the device.
    painter.setWorldTransform(QTransform::fromTranslate(origin.x(), origin.y()) * (world.inverted() * toDevice).inverted());
    painter.drawImage(QPointF(0, 0), pixels);
    painter.setWorldTransform(world);
}

} // namespace DevicePixelCopy
