#pragma once
#include <QList>
#include <QRectF>

#include <functional>

class QPainter;
class QRegion;

// A picture drawn through a clip of several rectangles (a widget partly under its neighbours) is
// slow in Qt's raster engine: it is blended span by span against the clip and handed out to Qt's
// painting threads, which the painting thread then waits for. Under a clip of one rectangle the
// same picture is a plain copy. A widget that shows a picture it keeps draws it once per
// rectangle of its clip instead.
namespace ClipRects {
// The rectangles of the painter's clip on its device (the paint's region), in the painter's own
// coordinates, each exactly onto whole device pixels and none overlapping another, so that every
// pixel is drawn once at any scale. The region (in the painter's coordinates) when the painter
// has no device clip.
QList<QRectF> of(const QPainter &painter, const QRegion &region);
// Runs draw once for each rectangle of the painter's device clip that meets bounds (in the
// painter's coordinates), with the painter's clip narrowed to that rectangle meanwhile; once, as
// the painter stands, when its device clip is one rectangle or none.
void forEachRect(QPainter &painter, const QRectF &bounds, const std::function<void()> &draw);
} // namespace ClipRects
