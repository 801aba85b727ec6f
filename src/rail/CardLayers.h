#pragma once
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSize>
#include <QSizeF>

// The parts of a thumbnail's card that do not depend on its picture or label, drawn once and
// shared by every card of that size and state: the rings, the shadow and the white card beneath
// the picture, and the outline and the label's capsule above it. Each is a picture of the whole
// thumbnail (card and margin), laid over the others where the card is drawn. Drawing them is
// most of a card's cost: each soft shadow is several antialiased fills, and opening a capture
// draws three cards again. A few of each are kept, the least recently used going first. Main
// thread only.
namespace CardLayers {
// What a layer is drawn for: the thumbnail's size in pixels and their ratio, and the card's
// rectangle in points inside it.
struct Frame {
    QSize pixels;
    double ratio = 1;
    QRectF card;
    friend bool operator==(const Frame &a, const Frame &b) = default;
};

// The hover ring, the ring of a picked card, the card's shadow (deeper while hovered) and the
// white card.
QImage under(const Frame &frame, QRgb accent, bool picked, bool hovered, bool hoverRing);
// The card's hairline outline, then the label's capsule with its shadow (filled with the accent
// for the current page).
QImage over(const Frame &frame, const QRectF &capsule, QRgb accent, bool current);

// The rounded shape of a card.
QPainterPath cardShape(const QRectF &card);

// Layers kept, and a reset for tests.
int count();
void clear();
} // namespace CardLayers
