#pragma once
#include <QImage>
#include <QSize>

// Makes a picture smaller with a linear (tent) filter reaching a pixel of the result to each side:
// every pixel of the result is a weighted mean of the picture's pixels under it and around it, so
// that fine patterns (1-pixel lines, checkerboards, small text) come out as their mean colour
// rather than as a beat of light and dark pixels.
namespace SmoothShrink {
// The picture at the given size (at most its own size in each direction; a larger side is kept).
// The result is premultiplied ARGB32, or RGB32 for an opaque RGB32 picture.
QImage shrunk(const QImage &image, QSize size);
// A quick stand-in for the shrunk picture while shrunk() runs on a worker: at the given size (at
// most the picture's own in each direction), each pixel the picture's pixel under its centre. It
// reads only the pixels it keeps, so its cost follows the size asked for, never the picture's.
// Same formats as shrunk().
QImage sampled(const QImage &image, QSize size);
} // namespace SmoothShrink
