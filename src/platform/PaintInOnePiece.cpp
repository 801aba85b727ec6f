#include "platform/PaintInOnePiece.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

namespace PaintInOnePiece {

namespace {
// The raster engine fills fewer spans than this at once on the painting thread.
constexpr int inlineSpans = 95;

std::atomic<int> handed{0};
}

void run(const std::function<void()> &paint)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        paint();
        return;
    }
    QSemaphore done;
    // tryStart runs the job only on a thread that is free now: a job queued behind other work on
    // the pool would hold this thread up for as long as that work takes.
    const bool started = pool->tryStart([&paint, &done] {
        paint();
        done.release();
    });
    if (!started) {
        paint();
        return;
    }
    ++handed;
    done.acquire();
}

int handedOut()
{
    return handed;
}

void runInBands(QPainter &painter, const QRectF &bounds, const std::function<void()> &fill)
{
    const QTransform toDevice = painter.deviceTransform();
    const QRect device = toDevice.mapRect(bounds).toAlignedRect();
    if (!toDevice.isInvertible() || toDevice.type() > QTransform::TxScale || device.isEmpty()
        || device.width() > inlineSpans) {
        run(fill);
        return;
    }
    runInRowBands(painter, device, device.width(), fill);
}

void runInRowBands(QPainter &painter, const QRect &device, int spansPerRow, const std::function<void()> &fill)
{
    if (device.isEmpty())
        return;
    const QTransform toDevice = painter.deviceTransform();
    bool invertible = false;
    const QTransform toLogical = toDevice.inverted(&invertible);
    if (!invertible) {
        run(fill);
        return;
    }
    const int perRow = std::clamp(spansPerRow, 1, device.width());
    if (toDevice.type() > QTransform::TxScale || perRow > inlineSpans) {
        painter.save();
        painter.setClipRect(toLogical.mapRect(QRectF(device)), Qt::IntersectClip);
        run(fill);
        painter.restore();
        return;
    }
    const int rows = inlineSpans / perRow;
    for (int top = device.top(); top <= device.bottom(); top += rows) {
        // Taken back to the painter's coordinates, the band's edges fall on the very device rows
        // they came from: no row is filled twice nor left out.
        const int height = std::min(rows, device.bottom() + 1 - top);
        const QRectF band = toLogical.mapRect(QRectF(device.left(), top, device.width(), height));
        painter.save();
        painter.setClipRect(band, Qt::IntersectClip);
        fill();
        painter.restore();
    }
}

void layOver(QPainter &painter, const QImage &picture, QPoint origin, const QList<QRect> &parts)
{
    if (picture.isNull())
        return;
    painter.save();
    painter.setWorldTransform(painter.deviceTransform().inverted());
    const QRegion region = painter.paintEngine() ? painter.paintEngine()->systemClip() : QRegion();
    const QRect whole(origin, picture.size());
    const QList<QRect> within = region.isEmpty() ? QList<QRect>{whole} : QList<QRect>(region.begin(), region.end());
    const QList<QRect> pieces = parts.isEmpty() ? QList<QRect>{picture.rect()} : parts;
    for (const QRect &clip : within) {
        const QRect room = clip & whole;
        if (room.isEmpty())
            continue;
        // Within any clip of the painter's own as well.
        painter.save();
        painter.setClipRect(room, Qt::IntersectClip);
        for (const QRect &piece : pieces) {
            const QRect part = piece.translated(origin) & room;
            if (!part.isEmpty())
                painter.drawImage(part.topLeft(), picture, part.translated(-origin));
        }
        painter.restore();
    }
    painter.restore();
}

} // namespace PaintInOnePiece
