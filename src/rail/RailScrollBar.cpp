#include "rail/RailScrollBar.h"

#include "platform/PaintInOnePiece.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

RailScrollBar::RailScrollBar(QWidget *parent) : QScrollBar(Qt::Vertical, parent) {}

QString RailScrollBar::styleSheet()
{
    return QStringLiteral(
        "QScrollArea { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 14px 1px 14px 0; }"
        "QScrollBar::handle:vertical { background: rgba(0,0,0,70); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");
}

QPainterPath RailScrollBar::handlePath(const QRect &rect, int radius)
{
    // Radii are halved where the rectangle is too small for them, as the style sheet does.
    const int rx = std::min(radius, rect.width() / 2), ry = std::min(radius, rect.height() / 2);
    const QRectF r(rect);
    QPainterPath path;
    path.moveTo(r.x() + rx, r.y());
    path.lineTo(r.right() - rx, r.y());
    path.arcTo(r.right() - 2 * rx, r.y(), 2 * rx, 2 * ry, 90, -90);
    path.lineTo(r.right(), r.bottom() - ry);
    path.arcTo(r.right() - 2 * rx, r.bottom() - 2 * ry, 2 * rx, 2 * ry, 0, -90);
    path.lineTo(r.x() + rx, r.bottom());
    path.arcTo(r.x(), r.bottom() - 2 * ry, 2 * rx, 2 * ry, 270, -90);
    path.lineTo(r.x(), r.y() + ry);
    path.arcTo(r.x(), r.y(), 2 * rx, 2 * ry, 180, -90);
    return path;
}

void RailScrollBar::paintEvent(QPaintEvent *)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    if (handle.isEmpty())
        return;
    QPainter p(this);
    const QPainterPath path = handlePath(handle, radius);
    p.setRenderHint(QPainter::Antialiasing);
    const auto fillHandle = [&] { p.fillPath(path, handleColour()); };
    const QTransform toDevice = p.deviceTransform();
    const QRect device = toDevice.mapRect(path.boundingRect()).toAlignedRect();
    if (toDevice.type() > QTransform::TxScale || device.isEmpty()) {
        PaintInOnePiece::runInBands(p, path.boundingRect(), fillHandle);
        return;
    }
    // Between its rounded ends the handle is a plain rectangle: the device rows wholly there are
    // filled from that rectangle, whose rows have three spans at most, in bands that many times
    // taller. Each band rasterizes its whole shape, so a tall handle drawn from its outline alone
    // took dozens of bands (half a millisecond a paint). Across those rows the rectangle's edges
    // are the outline's very edges: the pixels are the same.
    const int ry = std::min(radius, handle.height() / 2);
    const int straightTop = std::max(int(std::ceil(toDevice.map(QPointF(0, handle.y() + ry)).y())), device.top());
    const int straightEnd = std::min(int(std::floor(toDevice.map(QPointF(0, handle.y() + handle.height() - ry)).y())),
                                     device.bottom() + 1);
    if (straightEnd <= straightTop) {
        PaintInOnePiece::runInBands(p, path.boundingRect(), fillHandle);
        return;
    }
    QPainterPath straight;
    straight.addRect(QRectF(handle).adjusted(0, ry, 0, -ry));
    const int w = device.width();
    PaintInOnePiece::runInRowBands(p, QRect(device.left(), device.top(), w, straightTop - device.top()), w, fillHandle);
    PaintInOnePiece::runInRowBands(p, QRect(device.left(), straightTop, w, straightEnd - straightTop), 3,
                                   [&] { p.fillPath(straight, handleColour()); });
    PaintInOnePiece::runInRowBands(p, QRect(device.left(), straightEnd, w, device.bottom() + 1 - straightEnd), w,
                                   fillHandle);
}
