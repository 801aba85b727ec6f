#pragma once
#include <QColor>
#include <QPainterPath>
#include <QRgb>
#include <QSize>
#include <QTransform>

#include <vector>

// Filling a path with antialiasing exactly as the painter's raster engine fills it on a picture
// (an ARGB32 premultiplied QImage of the given size, with no clip): the path's curves are cut into
// straight pieces as the engine cuts them, the corners are put on its grid of 1/64 pixel, the
// exact area each pixel's square has inside the outline is taken as its coverage, and a solid
// colour is blended over the pixel by that coverage with the engine's own integer arithmetic.
// The same pixels come out, bit for bit.
//
// The engine goes over the whole outline once for every 40 or so rows the path spans, so a path
// crossing the picture costs it time in proportion to its length times its height; here the
// outline is gone over once, and the coverage can be laid on any band of rows alone, so that
// several threads can draw the bands of one picture side by side.
namespace OutlineRaster {

// A run of pixels of one row with one coverage (1 to 255).
struct Span {
    int y = 0;
    int x = 0;
    int length = 0;
    int coverage = 0;
};

// What the spans of one path are made in; kept by a thread from path to path.
struct Workspace;
Workspace &threadWorkspace();

// The spans of path (its own fill rule) under toPixels (a scale and a move) on a picture of that
// size, row by row from the top, each row from the left: none when the engine would draw none.
// False (and no spans) for a path the engine cuts to the picture before filling it, one reaching
// millions of pixels away, and for another transform: the painter must fill that one.
bool spans(const QPainterPath &path, const QTransform &toPixels, QSize picture, std::vector<Span> &out,
           Workspace &workspace = threadWorkspace());
// How far (in pixels) a path may reach from the origin and be filled here.
constexpr double farthest = (1 << 23) - 1;

// The pixel the painter fills with a colour (its own rounding of the colour, premultiplied).
QRgb pixelOf(const QColor &color);

// Blends a premultiplied colour (pixelOf) over the spans' pixels in the rows from top to bottom
// (excluded) of the picture whose pixels start at bits, each by its coverage, as the engine does.
void blend(uchar *bits, qsizetype bytesPerLine, const std::vector<Span> &spans, QRgb color, int top, int bottom);

} // namespace OutlineRaster
