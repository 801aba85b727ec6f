#pragma once
#include "TextSide.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Room for the comments ("notes") shown with a shot: beside it, or above it when the shot is a
// wide strip. Rectangles are in the caller's view or screen coordinates, y downwards. Lengths
// that belong to the notes are multiplied by the text-size scale k (1 for the standard size).
namespace NoteLayout {

enum class Side { beside, above };

// The first note of a shot: its side relative to its corner (right or aboveLeading), the point
// it is anchored at and its width in whole points.
struct Note {
    TextSide side;
    QPointF corner;
    double width = 0;
};

// A note column: its left edge and its width in whole points.
struct Column {
    double x = 0;
    double width = 0;
};

// Lengths in points, before multiplying by k.
inline constexpr double widestColumn = 520;
inline constexpr double widestAbove = 940;
inline constexpr double narrowestColumn = 340;
inline constexpr double narrowestInside = 200;
inline constexpr double gap = 40;
inline constexpr double largestInset = 32;
inline constexpr double roomAboveBelow = 170;
inline constexpr double published120 = 120; // published; the rules below do not use it
inline constexpr double published150 = 150; // published; the rules below do not use it
// A short area keeps less room than 300 pt and the caller's extra above and below a shot, and
// the shot is then up to `shortRoom` high. Notes above it keep what the first note needs over it
// (the inset of the visible frame, its line of 60 k and its gap of 20 k) and, besides the extra,
// `leastRoomBelowAbove` under it: the canvas's toolbar of one row (42 pt, 34 pt above the bottom)
// and a gap. A column beside it keeps `leastRoomBeside`, half of it above the shot and half below
// with the extra, where the toolbar is.
inline constexpr double leastRoomBelowAbove = 24;
inline constexpr double leastRoomBeside = 100;
inline constexpr double shortRoom = 240;
// The shot is never shown at less than `leastShare` of the size it could have in the area without
// notes: where no side leaves it that (no side has room for its notes with the shot at
// `leastWithNotes` of its size, the least a canvas zooms out to, or the notes' room would take
// more than that share of a small area), it is shown at that share, and its first note goes where
// there is room, over the shot at worst.
inline constexpr double leastWithNotes = 0.05;
inline constexpr double leastShare = 0.5;
// A note above or below a shot that starts at the shot's left edge ends at least this far inside
// its right edge (unless it is the narrowest note and the shot narrower still): an exported
// picture keeps a margin of 16 of its pixels (16 pt or less, at a pixel a point or more) beside
// a note that sticks out above or below, and a note ending within that margin of the shot's edge
// would widen the picture on that side by a sliver.
inline constexpr double clearOfEdge = 16;
inline constexpr double wideRatio = 2.5;
inline constexpr double besidePreference = 0.9;

// Tests: while set, every shot gets its notes above it, never beside it (a fault a check of the
// layout must catch).
bool &neverBesideForTesting();

// Height above 0 and width at least 2.5 times the height.
bool isWide(double width, double height);
// Where a shot's notes go when the shot is shown in the visible size.
Side side(QSizeF shot, QSizeF visible, double extra, double k, double bar = 0);
// The rect in which the shot is shown (its size times a scale of at most 1, at least 2 %) so
// that its notes fit too, and the canvas's toolbar below it. Every caller passes extra = 60.
// bar: how much more than one row the caller's toolbar takes at the bottom of the area (it
// wraps in a narrow one); a short area keeps that free as well.
QRectF fit(const QRectF &shot, const QRectF &visible, double extra, double k, double bar = 0);
// Where the first note of a newly shown shot goes.
Note place(const QRectF &shot, const QRectF &visible, double k);
// A note column starting at x within [left, right], moved left when there is not enough room.
Column column(double x, double left, double right, double k);

} // namespace NoteLayout
