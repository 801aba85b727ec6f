#pragma once
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

// The room a canvas opened on the staged screen has for its shot, worked out from the screen and
// the canvas window's own layout as it applies it, with what the run has at that moment: its
// history (the rail takes its width once there is an entry), the rail's stored size, the window
// manager's title bar and the text size new canvases open at. A stage whose shot is meant to get
// its comment beside it asks whether the screen leaves the canvas room enough for that column that
// the comment must go there; on a smaller screen the stage says so instead of checking. The
// answer never comes from the note layout whose choice the stage checks.
namespace Autopilot::CanvasRoom {

// The area (host points) a canvas window opened from an overlay over the staged screen shows
// its shot in: its content less the rail and the command sidebar.
QRectF area(QSize screen);
// The text scale a canvas opens with: the stored size when the style is remembered, else the
// standard one.
double textScale();
// The scales at which the rule for the note side shows a shot in a canvas area of room with its
// notes above it and beside it, at text scale k, and whether it goes beside.
struct BesideRule
{
    double above = 0;
    double beside = 0;
    bool wide = false;
    bool besideChosen() const;
};
BesideRule besideRule(QSizeF room, QSizeF shot, double k);
// Why the checks of a comment column beside a shot of that size cannot be made on a screen of
// that size at text scale k: empty when the rule for the note side puts the comment beside the
// shot in the canvas's area there, else the reason, in terms of the screen.
QString besideUnchecked(QSize screen, QSizeF shot, double k);

} // namespace Autopilot::CanvasRoom
