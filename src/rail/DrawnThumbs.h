#pragma once
#include <QColor>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

// Thumbnails as drawn (card, shadow, picture, label capsule and rings), kept for the life of the
// process by what they show: a new canvas's rail shows the same earlier captures, its first page's
// blank card and the same labels as the last one, and takes them from here instead of drawing
// each card again. At most a few megabytes; the least recently used go first. Main thread only.
namespace DrawnThumbs {
struct Key {
    QString badge;
    qint64 picture = 0; // the picture's cache key, 0 for none
    QSizeF card;        // the card's size in points
    QSize pixels;       // the drawn image's size in pixels
    double ratio = 1;   // its device pixel ratio
    QRgb accent = 0;
    bool current = false;
    bool picked = false;
    bool hovered = false;
    bool hoverRing = false;
    friend bool operator==(const Key &a, const Key &b) = default;
};
size_t qHash(const Key &key, size_t seed = 0);

// The thumbnail drawn for that key, or a null image.
QImage find(const Key &key);
void keep(const Key &key, const QImage &drawn);
// Read-outs and a reset for tests.
int count();
void clear();
} // namespace DrawnThumbs
