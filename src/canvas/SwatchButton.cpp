#include "canvas/SwatchButton.h"

#include "platform/PaintInOnePiece.h"

#include <QPainter>

#include <cmath>

SwatchButton::SwatchButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(30, 30);
}

void SwatchButton::paintLook(QPainter &p, QSizeF size, RGB rgb, bool chosen, const QColor &ring)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(QPointF(), size).center();
    const QRectF dot(centre.x() - 10, centre.y() - 10, 20, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(float(rgb.r), float(rgb.g), float(rgb.b)));
    p.drawEllipse(dot);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 64), 0.5));
    p.drawEllipse(dot.adjusted(0.25, 0.25, -0.25, -0.25));
    if (chosen) {
        p.setPen(QPen(ring, 2));
        p.drawEllipse(dot.adjusted(-3.5, -3.5, 3.5, 3.5));
    }
}

void SwatchButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor ring = palette().color(QPalette::WindowText);
    ring.setAlphaF(0.75f);
    const QTransform t = p.deviceTransform();
    // A painter that turns, skews or mirrors (a render into another device) paints it straight.
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) {
        paintLook(p, size(), rgb, isChosen, ring);
        return;
    }
    // The picture starts at the whole device pixel at or before the swatch's top left and keeps
    // the fraction of a pixel beyond it, so that its pixels are those the swatch would paint there.
    const QRectF onDevice = t.mapRect(QRectF(rect()));
    const QPoint origin(int(std::floor(onDevice.left())), int(std::floor(onDevice.top())));
    const QTransform local(t.m11(), 0, 0, t.m22(), t.dx() - origin.x(), t.dy() - origin.y());
    const Look look{rgb, isChosen, ring.rgba(), size(), local};
    if (m_picture.isNull() || !(look == m_look)) {
        QImage picture(int(std::ceil(onDevice.right())) - origin.x(), int(std::ceil(onDevice.bottom())) - origin.y(),
                       QImage::Format_ARGB32_Premultiplied);
        if (picture.isNull()) {
            paintLook(p, size(), rgb, isChosen, ring);
            return;
        }
        picture.fill(Qt::transparent);
        // On a pool thread, where the engine fills the ring in one piece.
        PaintInOnePiece::run([&] {
            QPainter q(&picture);
            q.setTransform(local);
            paintLook(q, QSizeF(size()), rgb, isChosen, ring);
        });
        m_picture = picture;
        m_look = look;
        ++m_looksPainted;
    }
    PaintInOnePiece::layOver(p, m_picture, origin);
}
