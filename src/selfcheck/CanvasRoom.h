#pragma once
#include <QSize>
#include <QSizeF>
#include <QString>

// Whether a canvas opened on the staged screen leaves a shot's comment the room a stage means to
// check: worked out by the canvas window's own opening layout (the overlay's canvasLayout, with
// the rail the run's history gives it, the rail's stored size, the window manager's title bar
// and the text size new canvases open at), never by a copy of its rules. A stage whose shot is
// meant to get its comment beside it says why it does not check that on a smaller screen.
namespace Autopilot::CanvasRoom {

// Why the checks of a comment column beside a shot of that size cannot be made on a screen of
// that size (points): empty when the canvas's opening layout leaves the comment a column beside
// the shot there, else the reason, with the sizes of the screen, the canvas area and the shot.
QString besideUnchecked(QSize screen, QSizeF shot);

} // namespace Autopilot::CanvasRoom
