#pragma once
#include <QList>
#include <QRect>

#include <functional>

class QImage;
class QPainter;
class QRectF;

// Qt's raster engine hands any fill of many spans out to Qt's global pool in pieces and waits for
// them, unless the painting thread is itself one of that pool's threads: then it fills in one
// piece. For thin shapes (outlines, dashed boxes, small dots) the pieces are tiny, and waking the
// pool's threads for each costs the painting thread more than the fill (most of it in a virtual
// machine, where a wake-up is a call into the host). A widget that draws such shapes over a large
// area draws them through this.
namespace PaintInOnePiece {
// Runs paint on a thread of Qt's global pool and returns once it has run, or runs it here when
// no thread of that pool is free (or this is one). paint is never run twice, nor after this
// returns; this thread waits meanwhile, so paint may use what this thread holds (a painter).
void run(const std::function<void()> &paint);
// How many paints run has handed to a thread of the pool since the program started: what this
// painting asks of the pool, for checks.
int handedOut();
// Runs fill (a fill of a shape within bounds, in the painter's coordinates) on this thread, once
// for each band of a few whole device rows across bounds, with the painter's clip narrowed to the
// band meanwhile. The engine fills fewer than 96 spans at once on the painting thread, and a span
// is a run of whole pixels of one row: a band of at most 95 / width rows stays under that, so no
// thread is woken. A shape too wide for bands of one row, or a painter that turns or skews, goes
// to run instead.
void runInBands(QPainter &painter, const QRectF &bounds, const std::function<void()> &fill);
// Runs fill once for each band of whole rows of device (a rectangle of the painter's device
// pixels), with the painter's clip narrowed to the band meanwhile: a band of at most
// 95 / spansPerRow rows, for a shape that has at most that many spans in each of those rows (a
// plain rectangle has three: its two antialiased edges and what lies between). Nothing is filled
// outside device. A painter that turns or skews, or more spans to a row than fit a band, goes to
// run, clipped to device.
void runInRowBands(QPainter &painter, const QRect &device, int spansPerRow, const std::function<void()> &fill);
// Lays picture (device pixels, its top left at origin in painter's device) over what painter has
// painted, only where parts (rects of the picture's own pixels; all of it when empty) say it holds
// pixels, and within the painter's clip. It goes one rectangle of the painter's region at a time
// with no transformation, where the engine copies the pixels row by row on this thread: nothing is
// handed to the pool. The painter is left as it was.
void layOver(QPainter &painter, const QImage &picture, QPoint origin, const QList<QRect> &parts = {});
} // namespace PaintInOnePiece
