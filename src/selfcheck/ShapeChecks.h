#pragma once
#include "Autopilot.h"

#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

class CaptureSession;

namespace Autopilot {

struct Handover;

// One shot of the shape stages: the area chosen on the staged screen (points, origin top left),
// the style size its canvas opens at, whether its comment goes above it (else beside), and the
// room its checks need (beside, both checks; above, the export's).
struct Shape
{
    QString name; // "wide", "ordinary" or "tall"
    QRect area;
    int size = 2;
    bool above = false;
    Room room;
};

// The three shapes on a screen of that size, in order: wide, ordinary, tall.
QList<Shape> shapesFor(QSize screen);
// The same, fitted to the room their canvases have on that screen (CanvasRoom::area) with the
// comment typed on them in the named font: a shot meant to get its comment beside it is made
// narrower (of the same proportions, from the same top left corner) where the canvas has no room
// for a comment column beside it at its own width, and as tall as its comment is in that column
// where it is shorter. `room` is what each shape's checks need: beside, the comment column and the
// shot at least as tall as its comment (so that the export adds no height); above, the shot shown
// at least as wide as the narrowest comment and the export's margin (so that the comment sticks
// out on no side).
QList<Shape> shapesWithRoom(QSize screen, const QString &font);

// The comment typed on every shape.
extern const QString shapeComment;

// Step 21, on the wide canvas the comment checks opened (handover.session): its comment's box
// goes above the shot, centred, and its lines grow upwards clear of the shot. Writes
// "14-note-above", closes the canvas and calls step 22. comment: the text typed, twice (once
// where the canvas has room above its toolbar for that text only once, at the narrowest a
// comment above a shot is made).
void wideShotChecks(const Handover &handover, const QString &comment);
// Step 22: opens the first shape at style size 0 and schedules step 23 for it.
void shapeStage(const Handover &handover);
// Step 23, once per shape (handover.shape, its canvas handover.session): where the comment
// goes, and that the export holds it on that side only. A shape whose room is missing on this
// screen is not checked: the run names the room for both checks. Writes "15-shape-NAME" and "15-shape-NAME-export", closes the canvas
// and opens the next shape, or after the last hands on to step 24.
void shapeChecks(const Handover &handover);

// Whether an export of that size (pixels) holds its comment on its side only, for a shot of that
// size (pixels): above it, 15 to 18 wider (the margin on the left) and more than 20 higher; beside
// it, more than 100 wider and as high within 2.
bool exportHoldsComment(bool above, QSize exported, QSizeF shot);

} // namespace Autopilot
