#pragma once
#include <QSize>
#include <QSizeF>
#include <QString>

// The room a canvas opened on the staged screen gives the checks of a comment's place, measured
// from the screen and the canvas's bounds and never from where the canvas put a shot or its
// comment: the area between the rail and the sidebar (as the canvas window's opening layout makes
// them, with the rail the run's history gives it), the published widths a comment column and the
// margins beside a shot take, the room a short area keeps a shot, and the height a text takes
// laid out as a comment. A stage chooses its shots from it, and says which room is missing where
// a check cannot be made.
namespace Autopilot::CanvasRoom {

// The canvas area (points) of a canvas opened now on a screen of that size.
QSizeF area(QSize screen);

// What a comment column of the narrowest width (340 pt times the text scale k) and the margins
// beside a shot take across, next to a shot shown at its own width: 104 × max(k, 1) + 340 k + 8.
double besideWidth(double k);
// What the margins beside a shot with its comment above it take across: 240.
double aboveWidth();

// The height a shot may be shown at in an area that high: the room kept above and below it
// (300 pt and the 60 pt held back), or, in a short area, up to 240 pt less what is kept there for
// its comment (`kept`: 100 beside it, the first line's room and the toolbar's above it).
double shotHeightIn(double areaHeight, double kept);
// What a short area keeps for a comment above a shot: the window's inset, a line and its gap,
// and the toolbar's room under the shot.
double keptForAbove(double areaWidth, double k);

// The inset of the visible area in which comments are placed: 4 % of its width, at most 32 k.
double inset(double areaWidth, double k);

// The height of a text laid out as a comment `width` pt wide at the text scale k in the named
// font (on the canvas at its opening zoom, where a document point of text is a point on screen).
double textHeight(const QString &text, const QString &font, double k, double width);
// One line of a comment at the text scale k in the named font.
double lineHeight(const QString &font, double k);

} // namespace Autopilot::CanvasRoom
