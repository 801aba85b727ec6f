#include "rail/CardLayers.h"

#include "platform/PaintInOnePiece.h"

#include <QList>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <functional>

namespace CardLayers {
namespace {
// Layers kept of each kind: cards share a size when their pictures share a shape, and a card's
// states (current, picked, hovered) make a few more; the cards near the current one are drawn
// ahead in both of their states.
constexpr qsizetype kept = 32;

struct UnderKey {
    Frame frame;
    QRgb accent = 0;
    bool picked = false;
    bool hovered = false;
    bool hoverRing = false;
    friend bool operator==(const UnderKey &a, const UnderKey &b) = default;
};

struct OverKey {
    Frame frame;
    QRectF capsule;
    QRgb accent = 0;
    bool current = false;
    friend bool operator==(const OverKey &a, const OverKey &b) = default;
};

template <typename Key>
struct Shelf {
    QList<std::pair<Key, QImage>> layers; // the most recently used last

    QImage take(const Key &key, const std::function<void(QPainter &)> &draw)
    {
        for (qsizetype i = 0; i < layers.size(); ++i) {
            if (layers[i].first == key) {
                layers.move(i, layers.size() - 1);
                return layers.last().second;
            }
        }
        QImage layer(key.frame.pixels, QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(key.frame.ratio);
        layer.fill(Qt::transparent);
        // A layer is a dozen soft rounded shapes, each a fill of a card's rows: drawn here, each
        // would be handed out to Qt's painting threads and waited for.
        PaintInOnePiece::run([&] {
            QPainter p(&layer);
            p.setRenderHint(QPainter::Antialiasing);
            draw(p);
        });
        layers.append({key, layer});
        if (layers.size() > kept)
            layers.removeFirst();
        return layer;
    }
};

Shelf<UnderKey> &unders()
{
    static Shelf<UnderKey> s;
    return s;
}

Shelf<OverKey> &overs()
{
    static Shelf<OverKey> s;
    return s;
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// A soft shadow of a rounded rectangle: a few widening translucent outlines.
void paintShadow(QPainter &p, const QRectF &r, double radius, double blur, QPointF offset, double opacity)
{
    p.save();
    p.setPen(Qt::NoPen);
    const int steps = std::max(3, int(blur / 1.5));
    for (int i = steps; i >= 1; --i) {
        const double grow = blur * i / steps;
        const double a = opacity * (1.0 - double(i - 1) / steps) / steps * 1.6;
        p.setBrush(QColor(0, 0, 0, std::clamp(int(a * 255), 0, 255)));
        const QRectF s = r.translated(offset).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2);
        p.drawRoundedRect(s, radius + grow / 2, radius + grow / 2);
    }
    p.restore();
}
} // namespace

QPainterPath cardShape(const QRectF &card)
{
    QPainterPath shape;
    shape.addRoundedRect(card, 11, 11);
    return shape;
}

QImage under(const Frame &frame, QRgb accentRgb, bool picked, bool hovered, bool hoverRing)
{
    return unders().take({frame, accentRgb, picked, hovered, hoverRing}, [&](QPainter &p) {
        const QRectF &c = frame.card;
        const QColor accent = QColor::fromRgba(accentRgb);
        if (hoverRing) {
            p.setPen(QPen(withAlpha(accent, 0.45), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(c.adjusted(-4 + 0.75, -4 + 0.75, 4 - 0.75, 4 - 0.75), 15, 15);
        }
        if (picked) {
            const QRectF ring = c.adjusted(-5, -5, 5, 5);
            paintShadow(p, ring, 16, 6, QPointF(0, 0), 0.55 * accent.alphaF() * 0.6);
            p.setPen(QPen(accent, 2.5));
            p.setBrush(withAlpha(accent, 0.14));
            p.drawRoundedRect(ring.adjusted(1.25, 1.25, -1.25, -1.25), 16, 16);
        }
        if (hovered)
            paintShadow(p, c, 11, 8, QPointF(0, 3), 0.32);
        else
            paintShadow(p, c, 11, 5, QPointF(0, 1.5), 0.2);
        p.fillPath(cardShape(c), Qt::white);
    });
}

QImage over(const Frame &frame, const QRectF &capsule, QRgb accent, bool current)
{
    return overs().take({frame, capsule, accent, current}, [&](QPainter &p) {
        p.setPen(QPen(QColor(0, 0, 0, 26), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame.card.adjusted(0.25, 0.25, -0.25, -0.25), 11, 11);
        paintShadow(p, capsule, 10, 3, QPointF(0, 1), 0.18);
        p.setPen(current ? Qt::NoPen : QPen(QColor(0, 0, 0, 20), 0.5));
        p.setBrush(current ? QColor::fromRgba(accent) : QColor(255, 255, 255, 224));
        p.drawRoundedRect(capsule, 10, 10);
    });
}

int count()
{
    return int(unders().layers.size() + overs().layers.size());
}

void clear()
{
    unders().layers.clear();
    overs().layers.clear();
}
} // namespace CardLayers
