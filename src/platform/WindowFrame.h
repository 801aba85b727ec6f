#pragma once
#include <QMargins>

#include <optional>

class QScreen;

// The window manager's frame around our titled windows.
namespace WindowFrame {
// The borders the window manager puts around a normal window (its _NET_FRAME_EXTENTS: the title
// bar on top), in device pixels, asked for once and kept. None without a window manager, or when
// it does not answer.
QMargins extentsPixels();
// The same in points on a screen (the primary screen when none is given).
QMarginsF extents(const QScreen *screen = nullptr);
// The same in whole points, rounded up: what a window placed in points must leave room for.
QMargins around(const QScreen *screen = nullptr);
// The height in points of the title bar on a screen (the top of the extents).
double titleBarHeight(const QScreen *screen = nullptr);
// The same in device pixels.
double titleBarPixels();
// Tests: fixed extents (or a title bar alone) in device pixels instead of asking (none asks again).
void setExtentsForTesting(std::optional<QMargins> pixels);
void setTitleBarHeightForTesting(std::optional<double> pixels);
} // namespace WindowFrame
