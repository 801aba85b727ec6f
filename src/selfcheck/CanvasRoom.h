#pragma once
#include <QRectF>
#include <QSize>

#include <functional>

// The room a canvas opened on the staged screen has for its shot, worked out from the layout
// rules as a canvas window applies them, with what the run has at that moment: its history (the
// rail takes its width once there is an entry), the rail's stored size, the window manager's
// title bar and the text size new canvases open at. The placement stages choose shots that
// are meant to get their comment beside them so that a user's canvas, rail and all, gives them
// that column.
namespace Autopilot::CanvasRoom {

// The area (host points) a canvas window opened from an overlay over the staged screen shows
// its shot in: its content less the rail and the command sidebar.
QRectF area(QSize screen);
// The text scale a canvas opens with: the stored size when the style is remembered, else the
// standard one.
double textScale();
// The widest shot, up to upTo points wide and as high as height gives for a width, whose
// comment the note layout puts beside it in area at text scale k (at least 1 point).
int widestBeside(const QRectF &area, double k, int upTo, const std::function<double(int width)> &height);

} // namespace Autopilot::CanvasRoom
