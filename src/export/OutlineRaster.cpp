#include "export/OutlineRaster.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace OutlineRaster {
namespace {
// Positions are in 1/256 pixel while lines are walked; the outline's corners are on a grid of
// 1/64 pixel before that.
constexpr int pixelBits = 8;
constexpr long onePixel = 1L << pixelBits;
constexpr int cornerGrid = 64;
// A path reaching beyond this many pixels from the origin, or wider or higher than that, is cut to
// the picture by the engine before it is filled; such a path is left to the painter.
constexpr double coordinateLimit = farthest;

long wholePixels(long x)
{
    return x >> pixelBits;
}
long pixelFraction(long x)
{
    return x & (onePixel - 1);
}
// Division rounding down, with the remainder in [0, divisor).
void divide(long dividend, long divisor, long &quotient, long &remainder)
{
    quotient = dividend / divisor;
    remainder = dividend % divisor;
    if (remainder < 0) {
        --quotient;
        remainder += divisor;
    }
}

struct Cell {
    int x;
    int y;
    int cover;
    long area;
};
} // namespace

struct Workspace {
    std::vector<QPointF> points;      // the outline in points, curves cut
    std::vector<int> contourStarts;   // where each contour starts in points
    std::vector<QPoint> corners;      // the outline on the 1/64 pixel grid
    std::vector<Cell> cells;          // as they come
    std::vector<Cell> sorted;         // by row, each row by x
    std::vector<int> rowStarts;       // where each row starts in sorted
    std::vector<int> rowNext;         // the next free place of each row while sorting
};

Workspace &threadWorkspace()
{
    static thread_local Workspace workspace;
    return workspace;
}

namespace {
// Cuts a cubic into straight pieces, appending the end of each: halves are taken until both
// control points lie close enough to the chord, at most nine times.
void cutCurve(QPointF p1, QPointF c1, QPointF c2, QPointF p4, double threshold, std::vector<QPointF> &out)
{
    struct Bezier {
        double x1, y1, x2, y2, x3, y3, x4, y4;
    };
    Bezier stack[10];
    int levels[10];
    stack[0] = {p1.x(), p1.y(), c1.x(), c1.y(), c2.x(), c2.y(), p4.x(), p4.y()};
    levels[0] = 9;
    int top = 0;
    while (top >= 0) {
        Bezier &b = stack[top];
        const double y4y1 = b.y4 - b.y1;
        const double x4x1 = b.x4 - b.x1;
        double l = std::abs(x4x1) + std::abs(y4y1);
        double d;
        if (l > 1.) {
            d = std::abs((x4x1) * (b.y1 - b.y2) - (y4y1) * (b.x1 - b.x2))
                + std::abs((x4x1) * (b.y1 - b.y3) - (y4y1) * (b.x1 - b.x3));
        } else {
            d = std::abs(b.x1 - b.x2) + std::abs(b.y1 - b.y2) + std::abs(b.x1 - b.x3) + std::abs(b.y1 - b.y3);
            l = 1.;
        }
        if (d < threshold * l || levels[top] == 0) {
            out.emplace_back(b.x4, b.y4);
            --top;
            continue;
        }
        // The first half goes on top, the second stays below it.
        const auto mid = [](double a, double c) { return (a + c) * .5; };
        const double x12 = mid(b.x1, b.x2), y12 = mid(b.y1, b.y2);
        const double x23 = mid(b.x2, b.x3), y23 = mid(b.y2, b.y3);
        const double x34 = mid(b.x3, b.x4), y34 = mid(b.y3, b.y4);
        const double x123 = mid(x12, x23), y123 = mid(y12, y23);
        const double x234 = mid(x23, x34), y234 = mid(y23, y34);
        const double xm = mid(x123, x234), ym = mid(y123, y234);
        const Bezier first{b.x1, b.y1, x12, y12, x123, y123, xm, ym};
        const Bezier second{xm, ym, x234, y234, x34, y34, b.x4, b.y4};
        stack[top] = second;
        stack[top + 1] = first;
        levels[top + 1] = --levels[top];
        ++top;
    }
}

// The cells of one outline: for each pixel the outline's edges pass, the signed height they
// cross it by (cover) and twice the area they leave to its left (area), both in 1/256 pixel,
// clipped to the picture as the engine clips them (cells left of it gather in one at -1, cells
// right of it are dropped).
class Cells
{
public:
    Cells(std::vector<Cell> &cells, long minX, long minY, long maxX, long maxY)
        : m_cells(cells), m_minX(minX), m_minY(minY), m_maxX(maxX), m_maxY(maxY), m_countX(maxX - minX),
          m_countY(maxY - minY)
    {
        m_cells.clear();
    }

    void moveTo(long x, long y)
    {
        if (!m_invalid)
            record();
        startCell(wholePixels(x), wholePixels(y));
        m_x = x;
        m_y = y;
    }
    void lineTo(long toX, long toY);
    void finish()
    {
        if (!m_invalid)
            record();
    }
    long countX() const { return m_countX; }
    long countY() const { return m_countY; }
    long minX() const { return m_minX; }
    long minY() const { return m_minY; }

private:
    void record()
    {
        if (m_area | m_cover)
            m_cells.push_back({int(m_cellX), int(m_cellY), m_cover, m_area});
    }
    void setCell(long ex, long ey)
    {
        ey -= m_minY;
        if (ex > m_maxX)
            ex = m_maxX;
        ex -= m_minX;
        if (ex < 0)
            ex = -1;
        if (ex != m_cellX || ey != m_cellY) {
            if (!m_invalid)
                record();
            m_area = 0;
            m_cover = 0;
            m_cellX = ex;
            m_cellY = ey;
        }
        m_invalid = ey < 0 || ey >= m_countY || ex >= m_countX;
    }
    void startCell(long ex, long ey)
    {
        if (ex > m_maxX)
            ex = m_maxX;
        if (ex < m_minX)
            ex = m_minX - 1;
        m_area = 0;
        m_cover = 0;
        m_cellX = ex - m_minX;
        m_cellY = ey - m_minY;
        m_invalid = false;
        setCell(ex, ey);
    }
    void scanline(long ey, long x1, long y1, long x2, long y2);

    std::vector<Cell> &m_cells;
    const long m_minX, m_minY, m_maxX, m_maxY, m_countX, m_countY;
    long m_cellX = 0, m_cellY = 0;
    long m_area = 0;
    int m_cover = 0;
    bool m_invalid = true;
    long m_x = 0, m_y = 0;
};

// How an edge crosses pixel boundaries along one axis: its direction, the start's distance to the
// first boundary it meets times the other axis's change (p), and the steps across the other axis
// from boundary to boundary, each `across` / d with the remainders carried so that they add up
// exactly.
struct Crossing {
    long p = 0, first = 0, incr = 0, d = 0;

    // An edge changing by d along the axis, starting a fraction `fraction` into its pixel, while
    // the other axis changes by `other`.
    Crossing(long change, long fraction, long other)
    {
        if (change > 0) {
            p = (onePixel - fraction) * other;
            first = onePixel;
            incr = 1;
            d = change;
        } else {
            p = fraction * other;
            first = 0;
            incr = -1;
            d = -change;
        }
        divide(p, d, m_step, m_mod);
    }
    // The step to the first boundary.
    long firstStep() const { return m_step; }
    // The steps from boundary to boundary: start once, then next for each.
    void start(long across) { divide(across, d, m_lift, m_rem); }
    long next()
    {
        long delta = m_lift;
        m_mod += m_rem;
        if (m_mod >= d) {
            m_mod -= d;
            ++delta;
        }
        return delta;
    }

private:
    long m_step = 0, m_mod = 0, m_lift = 0, m_rem = 0;
};

// The part of a line within one row ey, from (x1, y1) to (x2, y2), y within the row.
void Cells::scanline(long ey, long x1, long y1, long x2, long y2)
{
    long ex1 = wholePixels(x1);
    const long ex2 = wholePixels(x2);
    if (y1 == y2) {
        setCell(ex2, ey);
        return;
    }
    long fx1 = pixelFraction(x1);
    const long fx2 = pixelFraction(x2);
    if (ex1 != ex2) {
        const long dy = y2 - y1;
        Crossing across(x2 - x1, fx1, dy);
        long delta = across.firstStep();
        m_area += (fx1 + across.first) * delta;
        m_cover += int(delta);
        y1 += delta;
        ex1 += across.incr;
        setCell(ex1, ey);
        if (ex1 != ex2) {
            across.start(onePixel * dy);
            do {
                delta = across.next();
                m_area += onePixel * delta;
                m_cover += int(delta);
                y1 += delta;
                ex1 += across.incr;
                setCell(ex1, ey);
            } while (ex1 != ex2);
        }
        fx1 = onePixel - across.first;
    }
    const long dy = y2 - y1;
    m_area += (fx1 + fx2) * dy;
    m_cover += int(dy);
}

void Cells::lineTo(long toX, long toY)
{
    long ey1 = wholePixels(m_y);
    const long ey2 = wholePixels(toY);
    // Rows outside the picture are passed over; the line's end is where the next one starts.
    if ((ey1 >= m_maxY && ey2 >= m_maxY) || (ey1 < m_minY && ey2 < m_minY)) {
        m_x = toX;
        m_y = toY;
        return;
    }
    const long fy1 = pixelFraction(m_y);
    const long fy2 = pixelFraction(toY);
    if (ey1 == ey2) {
        scanline(ey1, m_x, fy1, toX, fy2);
        m_x = toX;
        m_y = toY;
        return;
    }
    const long dx = toX - m_x;
    const long dy = toY - m_y;
    if (dx == 0) {
        // Vertical: the same cell column in every row.
        const long ex = wholePixels(m_x);
        const long twoFx = pixelFraction(m_x) << 1;
        const long first = dy > 0 ? onePixel : 0;
        long delta = first - fy1;
        m_area += twoFx * delta;
        m_cover += int(delta);
        delta = first + first - onePixel;
        const long area = twoFx * delta;
        const long step = dy > 0 ? 1 : -1;
        ey1 += step;
        setCell(ex, ey1);
        while (ey1 != ey2) {
            m_area += area;
            m_cover += int(delta);
            ey1 += step;
            setCell(ex, ey1);
        }
        delta = fy2 - onePixel + first;
        m_area += twoFx * delta;
        m_cover += int(delta);
        m_x = toX;
        m_y = toY;
        return;
    }
    Crossing down(dy, fy1, dx);
    long x = m_x + down.firstStep();
    scanline(ey1, m_x, fy1, x, down.first);
    ey1 += down.incr;
    setCell(wholePixels(x), ey1);
    if (ey1 != ey2) {
        down.start(onePixel * dx);
        do {
            const long x2 = x + down.next();
            scanline(ey1, x, onePixel - down.first, x2, down.first);
            x = x2;
            ey1 += down.incr;
            setCell(wholePixels(x), ey1);
        } while (ey1 != ey2);
    }
    scanline(ey1, x, onePixel - down.first, toX, fy2);
    m_x = toX;
    m_y = toY;
}

// The coverage of an area (twice the area in 1/256 pixel units), by the fill rule.
inline __attribute__((always_inline)) int coverageOf(long area, bool oddEven)
{
    int coverage = int(area >> (pixelBits * 2 + 1 - 8));
    if (coverage < 0)
        coverage = -coverage;
    if (oddEven) {
        coverage &= 511;
        if (coverage > 256)
            coverage = 512 - coverage;
        else if (coverage == 256)
            coverage = 255;
    } else if (coverage >= 256) {
        coverage = 255;
    }
    return coverage;
}

// Puts a row's cells in order of x. They come as the edges cross the row, each edge's in order of
// x one way or the other: the runs going down are turned round first, which leaves a few runs
// going up for the insertion.
void sortRow(Cell *row, Cell *end)
{
    for (Cell *run = row; run < end;) {
        Cell *after = run + 1;
        while (after < end && after->x < (after - 1)->x)
            ++after;
        std::reverse(run, after);
        run = after;
    }
    if (end - row > 64) {
        std::sort(row, end, [](const Cell &a, const Cell &b) { return a.x < b.x; });
        return;
    }
    for (Cell *c = row + 1; c < end; ++c) {
        if (c->x >= (c - 1)->x)
            continue;
        const Cell moving = *c;
        Cell *to = c;
        for (; to > row && (to - 1)->x > moving.x; --to)
            *to = *(to - 1);
        *to = moving;
    }
}

inline __attribute__((always_inline)) void addSpan(std::vector<Span> &out, long x, long y, int coverage, long length)
{
    if (!coverage)
        return;
    if (!out.empty()) {
        Span &last = out.back();
        if (last.y == y && last.x + last.length == x && last.coverage == coverage) {
            last.length += int(length);
            return;
        }
    }
    out.push_back({int(y), int(x), int(length), coverage});
}
} // namespace

bool spans(const QPainterPath &path, const QTransform &toPixels, QSize picture, std::vector<Span> &out,
           Workspace &workspace)
{
    out.clear();
    const int count = path.elementCount();
    if (toPixels.type() > QTransform::TxScale)
        return false;
    if (count == 0)
        return true;
    // A path that by its control points lies off the picture is not filled.
    const QRectF device = toPixels.mapRect(path.controlPointRect());
    if (!device.intersects(QRectF(QPointF(), QSizeF(picture))) || !device.isValid())
        return true;
    const double scale =
        toPixels.type() <= QTransform::TxTranslate ? 1 : std::max(std::abs(toPixels.m11()), std::abs(toPixels.m22()));
    const double threshold = scale == 0 ? 0.25 : 0.25 / scale;

    // The outline in points: contours from each move, curves cut, each contour closed.
    std::vector<QPointF> &points = workspace.points;
    std::vector<int> &starts = workspace.contourStarts;
    points.clear();
    starts.clear();
    int subpath = 0;
    const auto close = [&] {
        if (!points.empty() && points.back() != points[size_t(subpath)])
            points.push_back(points[size_t(subpath)]);
    };
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            if (i == count - 1)
                continue;
            close();
            subpath = int(points.size());
            starts.push_back(subpath);
            points.emplace_back(e.x, e.y);
            break;
        case QPainterPath::LineToElement:
            points.emplace_back(e.x, e.y);
            break;
        case QPainterPath::CurveToElement:
            if (!points.empty())
                cutCurve(points.back(), e, path.elementAt(i + 1), path.elementAt(i + 2), threshold, points);
            i += 2;
            break;
        default:
            break;
        }
    }
    close();
    if (points.empty())
        return true;

    // In pixels, then on the grid of 1/64 pixel.
    double left = 0, right = 0, top = 0, bottom = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        points[i] = toPixels.map(points[i]);
        left = i ? std::min(left, points[i].x()) : points[i].x();
        right = i ? std::max(right, points[i].x()) : points[i].x();
        top = i ? std::min(top, points[i].y()) : points[i].y();
        bottom = i ? std::max(bottom, points[i].y()) : points[i].y();
    }
    if (!(left >= -coordinateLimit && right <= coordinateLimit && top >= -coordinateLimit && bottom <= coordinateLimit
          && right - left <= coordinateLimit && bottom - top <= coordinateLimit))
        return false;
    std::vector<QPoint> &corners = workspace.corners;
    corners.resize(points.size());
    long minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const QPointF p = points[i];
        corners[i] = QPoint(qRound(p.x() * cornerGrid), qRound(p.y() * cornerGrid));
        minX = i ? std::min<long>(minX, corners[i].x()) : corners[i].x();
        minY = i ? std::min<long>(minY, corners[i].y()) : corners[i].y();
        maxX = i ? std::max<long>(maxX, corners[i].x()) : corners[i].x();
        maxY = i ? std::max<long>(maxY, corners[i].y()) : corners[i].y();
    }
    // Whole pixels, clipped to the picture.
    minX = std::max<long>(minX >> 6, 0);
    minY = std::max<long>(minY >> 6, 0);
    maxX = std::min<long>((maxX + 63) >> 6, picture.width());
    maxY = std::min<long>((maxY + 63) >> 6, picture.height());
    if (maxX <= minX || maxY <= minY)
        return true;

    constexpr long upscale = onePixel / cornerGrid;
    Cells cells(workspace.cells, minX, minY, maxX, maxY);
    if (starts.empty() || starts.front() != 0)
        starts.insert(starts.begin(), 0);
    for (size_t c = 0; c < starts.size(); ++c) {
        const size_t first = size_t(starts[c]);
        const size_t end = c + 1 < starts.size() ? size_t(starts[c + 1]) : corners.size();
        if (first >= end)
            continue;
        cells.moveTo(corners[first].x() * upscale, corners[first].y() * upscale);
        for (size_t i = first + 1; i < end; ++i)
            cells.lineTo(corners[i].x() * upscale, corners[i].y() * upscale);
        cells.lineTo(corners[first].x() * upscale, corners[first].y() * upscale);
    }
    cells.finish();

    // Each row from the left: the cells in order of x, those of one pixel together.
    const std::vector<Cell> &all = workspace.cells;
    std::vector<int> &rowStarts = workspace.rowStarts;
    rowStarts.assign(size_t(cells.countY()) + 1, 0);
    for (const Cell &cell : all)
        ++rowStarts[size_t(cell.y) + 1];
    for (size_t y = 1; y < rowStarts.size(); ++y)
        rowStarts[y] += rowStarts[y - 1];
    std::vector<Cell> &sorted = workspace.sorted;
    sorted.resize(all.size());
    std::vector<int> &next = workspace.rowNext;
    next.assign(rowStarts.begin(), rowStarts.end() - 1);
    for (const Cell &cell : all)
        sorted[size_t(next[size_t(cell.y)]++)] = cell;
    const bool oddEven = path.fillRule() == Qt::OddEvenFill;
    const long x0 = cells.minX(), y0 = cells.minY();
    for (long y = 0; y < cells.countY(); ++y) {
        Cell *row = sorted.data() + rowStarts[size_t(y)];
        Cell *rowEnd = sorted.data() + rowStarts[size_t(y) + 1];
        if (row == rowEnd)
            continue;
        sortRow(row, rowEnd);
        int cover = 0;
        long x = 0;
        for (Cell *c = row; c < rowEnd;) {
            const long cx = c->x;
            int cellCover = 0;
            long cellArea = 0;
            for (; c < rowEnd && c->x == cx; ++c) {
                cellCover += c->cover;
                cellArea += c->area;
            }
            if (cx > x && cover != 0)
                addSpan(out, x + x0, y + y0, coverageOf(cover * (onePixel * 2), oddEven), cx - x);
            cover += cellCover;
            const long area = cover * (onePixel * 2) - cellArea;
            if (area != 0 && cx >= 0)
                addSpan(out, cx + x0, y + y0, coverageOf(area, oddEven), 1);
            x = cx + 1;
        }
        if (cells.countX() > x && cover != 0)
            addSpan(out, x + x0, y + y0, coverageOf(cover * (onePixel * 2), oddEven), cells.countX() - x);
    }
    return true;
}

namespace {
// Each byte of x times a, over 255, rounded as the engine rounds it.
inline quint32 byteMul(quint32 x, quint32 a)
{
    quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return quint32(t) | quint32(t >> 24);
}
} // namespace

QRgb pixelOf(const QColor &color)
{
    QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
    one.fill(0);
    QPainter p(&one);
    p.fillRect(QRect(0, 0, 1, 1), color);
    p.end();
    return one.pixel(0, 0);
}

void blend(uchar *bits, qsizetype perLine, const std::vector<Span> &spans, QRgb color, int top, int bottom)
{
    auto it = std::lower_bound(spans.begin(), spans.end(), top, [](const Span &s, int y) { return s.y < y; });
    for (; it != spans.end() && it->y < bottom; ++it) {
        auto *line = reinterpret_cast<quint32 *>(bits + it->y * perLine) + it->x;
        // The colour as far as the pixel is covered, over what is there by what it leaves.
        const quint32 c = it->coverage == 255 ? quint32(color) : byteMul(color, quint32(it->coverage));
        const quint32 left = 255 - qAlpha(c);
        if (left == 0) {
            std::fill(line, line + it->length, c);
            continue;
        }
        int i = 0;
#ifdef __SSE2__
        // Four pixels at a time, with the same arithmetic.
        const __m128i colour = _mm_set1_epi32(int(c));
        const __m128i factor = _mm_set1_epi16(short(left));
        const __m128i low = _mm_set1_epi32(0x00ff00ff);
        const __m128i half = _mm_set1_epi16(0x80);
        for (; i + 4 <= it->length; i += 4) {
            const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + i));
            __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(under, 8), factor);
            __m128i rb = _mm_mullo_epi16(_mm_and_si128(under, low), factor);
            ag = _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half);
            rb = _mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half);
            const __m128i kept = _mm_or_si128(_mm_andnot_si128(low, ag), _mm_srli_epi16(rb, 8));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(line + i), _mm_add_epi8(colour, kept));
        }
#endif
        for (; i < it->length; ++i)
            line[i] = c + byteMul(line[i], left);
    }
}

} // namespace OutlineRaster
