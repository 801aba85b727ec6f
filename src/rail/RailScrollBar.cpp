#include "rail/RailScrollBar.h"

#include "platform/PaintInOnePiece.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionSlider>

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
    PaintInOnePiece::runInBands(p, path.boundingRect(), [&] { p.fillPath(path, handleColour()); });
}
