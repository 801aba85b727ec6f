#pragma once
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QStringList>

class QFont;
class QWidget;

// Shows text in a small glass capsule just above the pointer for a number of seconds (0.9 for
// most messages), then fades it out over 0.25 s. A newer toast replaces the one showing at once.
// Text too long for one line across the free part of the screen wraps onto more lines, in a
// plate with rounded corners as wide as that allows. Never takes focus or clicks. Main thread only.
void toast(const QString &text, double seconds = 0.9);

namespace Toast {
// Where a capsule of the given size goes for a pointer at p: centred on it, its bottom 18 pt
// above it, kept 8 pt inside the visible frame on every side (the left side wins when it is too
// wide, the top when it is too high). A null frame (no screen under the pointer) leaves the
// position unchanged.
QPoint placement(const QPoint &pointer, const QSize &size, const QRect &visibleFrame);
// The text in lines no wider than `width` in the font, broken between words where it can be and
// anywhere in a word longer than a line; at most `maxLines` of them, the last one ending in "…"
// when the text goes on.
QStringList wrapped(const QString &text, const QFont &font, int width, int maxLines);
// The capsule's own area in a panel of the given size: the window's shape where no compositing
// manager blends its transparent corners.
QRegion capsuleMask(const QSize &size);
// The toast showing now, or none (tests).
QWidget *current();
// Takes the toast showing now off the screen at once, so that a capture about to freeze the
// displays does not picture it. Answers whether one was showing.
bool dismiss();
} // namespace Toast
