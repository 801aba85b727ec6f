#pragma once
#include "Autopilot.h"

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>

class CanvasController;

// Comment placement, crop handles and the crop pan, on the canvas of a shot taken 40 points
// short of the staged screen's right edge: where a comment's box goes and how a long comment
// wraps, a crop handle that grows near the pointer and crops, a comment that lights up, edits
// in one click and moves by a drag, a box by the window's edge, and a crop handle held in the
// window's corner that pans only until the picture's end is in sight.
namespace Autopilot {

struct Handover;

// The checks (writes "13-note-beside" … "13f-crop-at-its-end"); then closes the canvas, opens
// the wide-shot canvas and schedules the wide-shot checks. Ends the run without a canvas.
void commentChecks(const Handover &handover);

// The comment stage's text size and shot, chosen from the room a screen of that size leaves the
// canvas (its area, never where the canvas puts the shot or its comment), with comments in the
// named font: the largest size step up to `size` at which a comment column of the narrowest
// width, and a full column of 380 pt right of the shot, fit beside a shot of at least `leastShot`
// pt shown at its own width and at least as tall as the long comment in that column; the shot
// 600 × 380 pt (on the screen, 40 pt short of its right edge), or as wide as leaves that column its
// room, of the same proportions. Where no size leaves it that room, the smallest size and the
// largest such shot the screen holds, and `beside` names the room missing for the checks of the
// column.
struct CommentRoom
{
    int size = 2;
    QSizeF shot;
    Room beside;
};
inline constexpr double leastShot = 120;
CommentRoom commentRoom(QSize screen, int size, const QString &font);

// Where the click by the right edge of the canvas area (host coordinates) goes: 30 points in from
// it and 120 down, or, where the comment it makes (as long as those already there) would run into
// one of them, just below it, or above it when the window has no room below.
QPointF clickByTheEdge(const CanvasController *c, const QRectF &area);

// Tests: the step the canvas allows while the crop handle is held in the window's corner; by
// default the canvas's own edgePanStep.
std::function<QPointF(CanvasController *, QPointF step)> &cornerPanStepForTesting();

} // namespace Autopilot
