#pragma once
#include "document/Markup.h"
#include "document/RGB.h"
#include "document/ShapePath.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSize>
#include <QTransform>

#include <functional>
#include <optional>

class QImage;
class QPainter;
class QPainterPath;

// The arrows and boxes of an exported picture, drawn over it in item order, each on its outline.
//
// The painter's antialiasing rasteriser goes over a path's whole outline once for every 40 or so
// rows the path spans, so a mark costs it time in proportion to its length times its height: at
// 4K a long arrow costs it milliseconds, a page of thousands of them minutes. The marks are
// therefore filled by OutlineRaster, which gives the same pixels going over each outline once.
// On a page of many marks they are also drawn on several threads (the calling one among them):
// the outlines of a run of marks are worked out side by side, then laid on the picture in bands
// of rows side by side, each band by one thread with every mark of the run, in item order.
// A stroke of at most one pixel, which the painter draws as a hairline of its own making, is drawn
// by the painter on the calling thread, in its place: on a page with one, the outlines are still
// worked out side by side, but laid on the picture by the calling thread alone.
class MarkBands
{
public:
    // How far the drawing is, from 0 to 1; called on the drawing thread.
    using Progress = std::function<void(double)>;

    // The arrows and boxes of the markup, with the outline colours of those that have one, to be
    // drawn on a picture of that size whose pixels are toPixels of the points (a scale and a move).
    MarkBands(const Markup &markup, const QHash<QUuid, RGB> &outlines, const QTransform &toPixels, QSize picture);

    // Draws the marks on picture (ARGB32 premultiplied, of the size given), whose active painter
    // is `painter`, set up with toPixels and antialiasing.
    void draw(QImage &picture, QPainter &painter, const Progress &progress = {}) const;

    // How the marks are drawn: as suits the page (automatic), or as a test asks: all by the
    // painter, on the calling thread alone, or side by side.
    enum class Way { automatic, painter, oneThread, sideBySide };
    static Way &way();

private:
    struct Mark {
        bool arrow = true;
        ShapePath shape; // an arrow's outline
        QRectF rect;     // a box's rect
        double s = 1;    // stroke unit
        QColor color;
        std::optional<QColor> outline;
    };
    // One fill of a mark: its outline filled (width 0), or stroked with a pen of that width.
    struct Step {
        QColor color;
        double width = 0;
    };
    struct Chunk;

    QList<Step> steps(const Mark &mark) const;
    QPainterPath path(const Mark &mark) const;
    // Whether the painter would stroke with that width as a hairline of its own.
    bool hairline(double width) const;
    void drawInOrder(QImage &picture, QPainter &painter, bool painterOnly, const Progress &progress) const;
    void drawSideBySide(QImage &picture, QPainter *hairlines, const Progress &progress) const;

    QList<Mark> m_marks;
    QTransform m_toPixels;
    QSize m_picture;
    double m_scale = 1; // the painter's measure of toPixels
    bool m_farOut = false; // a mark reaches so far that the painter cuts it to the picture
};
