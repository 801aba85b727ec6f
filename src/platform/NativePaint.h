#pragma once
#include <QImage>
#include <QPoint>

class QWindow;

// Paints device pixels of a window that its toolkit backing store does not reach. Qt sizes a
// window's backing store as its size in points times the scale, rounded: a window placed on a
// monitor's whole width (PixelPlacement) of 1280 pixels at 1.75 (731 points) gets a store of 1279
// pixels, and its last column would show whatever lay beneath it. Nothing happens off X11.
namespace NativePaint {
// Puts an opaque picture (device pixels, RGB32 or premultiplied ARGB32) onto the (created)
// window at a position in its device pixels. It stays until something draws over it or the
// window is exposed there again.
void put(QWindow *window, const QPoint &at, const QImage &picture);
// Asks the X server to keep what is drawn in the (created) window while other windows cover it,
// for as long as it is mapped: drawn beneath another window, it shows the moment that window goes,
// without waiting for the toolkit to be told and to draw it again. Such a window is also told it
// is exposed as it is mapped, covered or not. The server keeps a copy of the window's size for it
// and copies every frame drawn once more: keep false lets it go. A server that keeps no contents
// ignores it.
void keepWhileCovered(QWindow *window, bool keep = true);
} // namespace NativePaint
