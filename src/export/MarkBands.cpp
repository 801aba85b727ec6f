#include "export/MarkBands.h"

#include "document/ArrowShape.h"
#include "document/ArrowStyle.h"
#include "document/Palette.h"
#include "export/OutlineRaster.h"
#include "export/ShapeRules.h"
#include "platform/WorkerPriority.h"

#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {
constexpr double arrowHaloStroke = ShapeRules::arrowStroke + 2 * ShapeRules::haloEachSide;
constexpr double boxHaloStroke = ShapeRules::boxStroke + 2 * ShapeRules::haloEachSide;
// Fewer marks than this are drawn on the calling thread alone.
constexpr qsizetype fewestShared = 32;
// The marks worked out at once: at most this many, and at most about this many rows of spans
// (of 16 bytes, some six to a row of a mark), so that a run of long marks holds some 12 MB.
constexpr qsizetype mostInRun = 512;
constexpr qint64 mostRowsInRun = 1 << 17;
// Bands of the picture drawn side by side: rows in each.
constexpr int bandRows = 32;
// How often the calling thread tells the progress while helpers finish.
constexpr auto progressEvery = std::chrono::milliseconds(100);

QPen pen(const QColor &color, double width)
{
    QPen p(color, width);
    p.setJoinStyle(Qt::RoundJoin);
    p.setCapStyle(Qt::RoundCap);
    return p;
}

// The pool whose threads help a drawing: of the calling thread's priority, so that a picture
// drawn for a view at low priority never takes the processors from the main thread.
QThreadPool *helpers()
{
    if (WorkerPriority::isThisThreadLowered())
        return WorkerPriority::pool();
    static QThreadPool *pool = WorkerPriority::processPool("export bands", std::max(QThread::idealThreadCount(), 2));
    return pool;
}

// Runs work(i) for i from 0 to count on the calling thread and on up to helping helpers; returns
// once every i is done. Helpers that start after all were taken do nothing; the calling thread
// takes what no helper took, so the work gets done with no helper at all. The calling thread
// first does its own work alone (alone()) while the helpers start on the items; between() is called
// on it after each item it takes and meanwhile while it waits.
class SharedLoop
{
public:
    template <typename Work, typename Between, typename Alone>
    static void run(int count, int helping, Work work, Between between, Alone alone)
    {
        struct State {
            std::atomic<int> next{0};
            std::mutex lock;
            std::condition_variable changed;
            int done = 0;
        };
        auto state = std::make_shared<State>();
        const auto take = [count, &work](State &s) {
            const int i = s.next.fetch_add(1);
            if (i >= count)
                return false;
            work(i);
            {
                const std::lock_guard<std::mutex> hold(s.lock);
                ++s.done;
            }
            s.changed.notify_all();
            return true;
        };
        QThreadPool *pool = helpers();
        const bool lowered = WorkerPriority::isThisThreadLowered();
        for (int h = 0; h < std::min(helping, count); ++h) {
            // A helper touches the work only while it takes an item, which this thread waits for.
            pool->start([state, take, lowered] {
                if (lowered)
                    WorkerPriority::lowerThisThread();
                while (take(*state)) {
                }
            });
        }
        alone();
        while (take(*state))
            between();
        std::unique_lock<std::mutex> hold(state->lock);
        while (state->done < count) {
            state->changed.wait_for(hold, progressEvery);
            hold.unlock();
            between();
            hold.lock();
        }
    }
};
} // namespace

MarkBands::Way &MarkBands::way()
{
    static Way chosen = Way::automatic;
    return chosen;
}

MarkBands::MarkBands(const Markup &markup, const QHash<QUuid, RGB> &outlines, const QTransform &toPixels,
                     QSize picture)
    : m_toPixels(toPixels)
    , m_picture(picture)
{
    // The painter measures a transform's scale so for its hairlines and its curves.
    m_scale = toPixels.type() <= QTransform::TxTranslate ? 1 : std::max(std::abs(toPixels.m11()), std::abs(toPixels.m22()));
    for (const Item &item : markup.items) {
        if (item.kind != ItemKind::arrow && item.kind != ItemKind::box)
            continue;
        Mark mark;
        mark.arrow = item.kind == ItemKind::arrow;
        mark.s = item.scaled(markup.unit);
        mark.color = ShapeRules::qColor(Palette::color(item.color));
        const auto outline = outlines.constFind(item.id);
        if (outline != outlines.constEnd())
            mark.outline = ShapeRules::qColor(*outline);
        if (mark.arrow)
            mark.shape = ArrowShape::path(item.tail, item.head, ArrowStyle::forScale(mark.s));
        else
            mark.rect = item.rect;
        // Everything its strokes reach, joins and caps included, is within the widest pen's width.
        const double grow = boxHaloStroke * mark.s;
        const QRectF reach = toPixels.mapRect(
            (mark.arrow ? mark.shape.controlBounds() : mark.rect.normalized()).adjusted(-grow, -grow, grow, grow));
        const double far = OutlineRaster::farthest / 2;
        m_farOut = m_farOut
            || !(reach.left() > -far && reach.right() < far && reach.top() > -far && reach.bottom() < far);
        m_marks.append(std::move(mark));
    }
}

QList<MarkBands::Step> MarkBands::steps(const Mark &mark) const
{
    QList<Step> out;
    if (mark.arrow) {
        if (mark.outline)
            out.append({*mark.outline, arrowHaloStroke * mark.s});
        out.append({mark.color, 0});
        out.append({mark.color, ShapeRules::arrowStroke * mark.s});
    } else {
        if (mark.outline)
            out.append({*mark.outline, boxHaloStroke * mark.s});
        out.append({mark.color, ShapeRules::boxStroke * mark.s});
    }
    return out;
}

QPainterPath MarkBands::path(const Mark &mark) const
{
    return mark.arrow ? ShapeRules::painterPath(mark.shape) : ShapeRules::boxPath(mark.rect, mark.s);
}

bool MarkBands::hairline(double width) const
{
    return width > 0 && width * m_scale <= 1;
}

void MarkBands::draw(QImage &picture, QPainter &painter, const Progress &progress) const
{
    bool anyHairline = false;
    for (const Mark &mark : m_marks) {
        for (const Step &step : steps(mark))
            anyHairline = anyHairline || hairline(step.width);
    }
    const bool exact = picture.format() == QImage::Format_ARGB32_Premultiplied && picture.size() == m_picture;
    const bool shared = way() == Way::sideBySide
        || (way() == Way::automatic && QThread::idealThreadCount() > 1 && m_marks.size() >= fewestShared);
    if (!exact || !shared || m_farOut) {
        drawInOrder(picture, painter, !exact || way() == Way::painter, progress);
    } else if (anyHairline) {
        // The hairlines are the painter's, on this thread, in their places between the others.
        drawSideBySide(picture, &painter, progress);
    } else {
        const QPainter::RenderHints hints = painter.renderHints();
        const QTransform world = painter.transform();
        painter.end();
        drawSideBySide(picture, nullptr, progress);
        painter.begin(&picture);
        painter.setRenderHints(hints);
        painter.setTransform(world);
    }
    if (progress)
        progress(1);
}

// Every mark by the calling thread, one after another: the filled outlines by OutlineRaster, the
// hairlines (or, painterOnly, everything) by the painter.
void MarkBands::drawInOrder(QImage &picture, QPainter &painter, bool painterOnly, const Progress &progress) const
{
    uchar *bits = painterOnly ? nullptr : picture.bits();
    const qsizetype perLine = picture.bytesPerLine();
    QHash<QRgb, QRgb> pixels;
    std::vector<OutlineRaster::Span> spans;
    for (qsizetype i = 0; i < m_marks.size(); ++i) {
        const Mark &mark = m_marks.at(i);
        const QPainterPath shape = path(mark);
        for (const Step &step : steps(mark)) {
            const bool ours = !painterOnly && !hairline(step.width)
                && OutlineRaster::spans(step.width > 0 ? QPainterPathStroker(pen(step.color, step.width)).createStroke(shape)
                                                       : shape,
                                        m_toPixels, m_picture, spans);
            if (!ours) {
                if (step.width > 0)
                    painter.strokePath(shape, pen(step.color, step.width));
                else
                    painter.fillPath(shape, step.color);
                continue;
            }
            auto pixel = pixels.constFind(step.color.rgba());
            if (pixel == pixels.constEnd())
                pixel = pixels.insert(step.color.rgba(), OutlineRaster::pixelOf(step.color));
            OutlineRaster::blend(bits, perLine, spans, *pixel, 0, m_picture.height());
        }
        if (progress && (i + 1) % 256 == 0)
            progress(double(i + 1) / double(m_marks.size()));
    }
}

// A run of marks worked out at once: the spans of each step of each mark, in order (none for a
// hairline).
struct MarkBands::Chunk {
    struct Fill {
        QRgb pixel = 0;
        bool hairline = false;
        std::vector<OutlineRaster::Span> spans;
    };
    std::vector<std::vector<Fill>> marks;
};

// The outlines of runs of marks worked out side by side, each run then laid on the picture: in
// bands side by side, or, with the painter for hairlines, by this thread in order. While one run
// is laid the next is worked out, so that threads done with the one go on with the other.
void MarkBands::drawSideBySide(QImage &picture, QPainter *hairlines, const Progress &progress) const
{
    uchar *bits = picture.bits(); // detached here, once, before the threads share its pixels
    const qsizetype perLine = picture.bytesPerLine();
    const int height = m_picture.height();
    const int bands = (height + bandRows - 1) / bandRows;
    const int helping = std::max(QThread::idealThreadCount(), 2) - 1;

    // The colours' pixels, found before the threads start.
    QHash<QRgb, QRgb> pixels;
    for (const Mark &mark : m_marks) {
        for (const Step &step : steps(mark)) {
            if (!pixels.contains(step.color.rgba()))
                pixels.insert(step.color.rgba(), OutlineRaster::pixelOf(step.color));
        }
    }
    // The runs, cut by the rows their marks may span.
    QList<qsizetype> runStarts{0};
    qint64 rows = 0;
    for (qsizetype i = 0; i < m_marks.size(); ++i) {
        const Mark &mark = m_marks.at(i);
        const double h = m_toPixels.mapRect(mark.arrow ? mark.shape.controlBounds() : mark.rect.normalized()).height();
        const qint64 markRows = qint64(std::clamp(std::isfinite(h) ? h : double(height), 1.0, double(height))) + 16;
        if (i > runStarts.last() && (i - runStarts.last() >= mostInRun || rows >= mostRowsInRun)) {
            runStarts << i;
            rows = 0;
        }
        rows += markRows * steps(mark).size();
    }
    runStarts << m_marks.size();
    const qsizetype runs = runStarts.size() - 1;

    Chunk chunks[2];
    const auto workOut = [&](qsizetype run, int i) {
        const Mark &mark = m_marks.at(runStarts.at(run) + i);
        const QPainterPath shape = path(mark);
        std::vector<Chunk::Fill> &fills = chunks[run % 2].marks[size_t(i)];
        const QList<Step> list = steps(mark);
        fills.resize(size_t(list.size()));
        for (size_t k = 0; k < fills.size(); ++k) {
            const Step &step = list.at(qsizetype(k));
            fills[k].pixel = pixels.value(step.color.rgba());
            fills[k].hairline = hairline(step.width);
            fills[k].spans.clear();
            if (fills[k].hairline)
                continue;
            const QPainterPath outline =
                step.width > 0 ? QPainterPathStroker(pen(step.color, step.width)).createStroke(shape) : shape;
            // Never refused: marks reaching that far are drawn in order (m_farOut).
            OutlineRaster::spans(outline, m_toPixels, m_picture, fills[k].spans);
        }
    };
    const auto layBand = [&](qsizetype run, int b) {
        const int top = b * bandRows, bottom = std::min(top + bandRows, height);
        for (const std::vector<Chunk::Fill> &fills : chunks[run % 2].marks) {
            for (const Chunk::Fill &fill : fills) {
                if (!fill.spans.empty() && fill.spans.front().y < bottom && fill.spans.back().y >= top)
                    OutlineRaster::blend(bits, perLine, fill.spans, fill.pixel, top, bottom);
            }
        }
    };
    const auto layInOrder = [&](qsizetype run) {
        const std::vector<std::vector<Chunk::Fill>> &marks = chunks[run % 2].marks;
        for (size_t i = 0; i < marks.size(); ++i) {
            const Mark &mark = m_marks.at(runStarts.at(run) + qsizetype(i));
            const QList<Step> list = steps(mark);
            for (size_t k = 0; k < marks[i].size(); ++k) {
                const Chunk::Fill &fill = marks[i][k];
                if (fill.hairline)
                    hairlines->strokePath(path(mark), pen(list.at(qsizetype(k)).color, list.at(qsizetype(k)).width));
                else
                    OutlineRaster::blend(bits, perLine, fill.spans, fill.pixel, 0, height);
            }
        }
    };

    // Round r lays run r - 1 and works out run r.
    for (qsizetype r = 0; r <= runs; ++r) {
        const bool laying = r > 0;
        const int making = r < runs ? int(runStarts.at(r + 1) - runStarts.at(r)) : 0;
        if (making > 0)
            chunks[r % 2].marks.resize(size_t(making));
        const int layingBands = laying && !hairlines ? bands : 0;
        const auto tell = [&] {
            if (progress)
                progress(double(runStarts.at(std::max<qsizetype>(r - 1, 0))) / double(m_marks.size()));
        };
        SharedLoop::run(
            layingBands + making, helping,
            [&](int i) {
                if (i < layingBands)
                    layBand(r - 1, i);
                else
                    workOut(r, i - layingBands);
            },
            tell,
            [&] {
                if (laying && hairlines)
                    layInOrder(r - 1);
            });
    }
}
