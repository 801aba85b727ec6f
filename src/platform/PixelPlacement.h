#pragma once
#include <QRect>

class QWindow;

// Puts a window on whole device pixels that Qt cannot name. Qt places a window at its geometry
// in points times the scale, rounded, so a window over a whole screen of 2560 pixels at 1.5
// (1707 points) comes out 2561 pixels wide and reaches into the next monitor, and one over 1280
// pixels at 1.75 (731 points) comes out 1279 wide and leaves the last column uncovered.
namespace PixelPlacement {
// Moves and sizes the (created) window to the given rectangle of root-window pixels. Qt reads the
// new size back as the same size in points, so its geometry stays as it was. Nothing happens off
// X11.
void place(QWindow *window, const QRect &rootPixels);
// Places a window that covers a screen (logical frame == the screen's geometry) on that screen's
// monitor exactly. False when no screen has that geometry.
bool coverScreen(QWindow *window, const QRect &frame);
} // namespace PixelPlacement
