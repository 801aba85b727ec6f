#pragma once
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

// The room a canvas opened on the staged screen has for its shot, worked out from the layout
// rules as a canvas window applies them, with what the run has at that moment: its history (the
// rail takes its width once there is an entry), the rail's stored size, the window manager's
// title bar and the text size new canvases open at. A stage whose shot is meant to get its
// comment beside it asks whether this canvas has the room for that column; on a screen too small
// for it the stage says so instead of checking.
namespace Autopilot::CanvasRoom {

// The area (host points) a canvas window opened from an overlay over the staged screen shows
// its shot in: its content less the rail and the command sidebar.
QRectF area(QSize screen);
// The text scale a canvas opens with: the stored size when the style is remembered, else the
// standard one.
double textScale();
// Whether the note layout gives a shot of that size its comment beside it in a canvas area at
// text scale k, the canvas's toolbar wrapped as it wraps in an area that wide.
bool besideFits(QSizeF shot, const QRectF &area, double k);
// Why a check of a comment beside that shot is not made: the area is too small for the column.
QString tooSmallForBeside(QSizeF shot, const QRectF &area);

} // namespace Autopilot::CanvasRoom
