#include "canvas/MarkSheetItem.h"

#include "canvas/ShapeLayers.h"
#include "document/Markup.h"
#include "export/MarkBands.h"
#include "platform/ClipRects.h"
#include "platform/WorkerPriority.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsPathItem>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QThreadPool>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
// The whole picture is drawn this many marks at a time, so that a drawing of marks changed meanwhile
// (their outline colours come, the page is left) is let go soon.
constexpr qsizetype marksInRun = 4096;
// What drawing one mark into a square costs, as a paint weighs whether to make a square itself.
constexpr double markInTileMs = 0.05;
// The most marks drawn over a waiting square (the marks that changed); with more, the square
// shows the picture as it was until its own picture comes.
constexpr qsizetype mostDrawnOver = 16;
// Squares the page remembers the last change of; beyond it the oldest memories are let go.
constexpr qsizetype mostRemembered = 8 * MarkSheetItem::mostTiles;

// The picture's margin around the view's area (w × h pixels): as wide as fits in `pixels`, at
// most a view's width or height.
int marginFor(qint64 w, qint64 h, qint64 pixels)
{
    if (w <= 0 || h <= 0 || w * h >= pixels)
        return 0;
    const double sum = double(w + h);
    const double m = (-sum + std::sqrt(sum * sum - 4.0 * (double(w) * double(h) - double(pixels)))) / 4;
    return int(std::min(m, double(std::max(w, h))));
}

int floorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

QRect tileRect(QPoint tile)
{
    return QRect(tile.x() * MarkSheetItem::tileSide, tile.y() * MarkSheetItem::tileSide, MarkSheetItem::tileSide,
                 MarkSheetItem::tileSide);
}

// The marks that meet the area (scene points), drawn in order into a picture of `pixels` (grid
// pixels) on the grid, as the exported picture draws them.
// With stop given, the marks are drawn a run at a time and the drawing ends early (the picture
// then unfinished) once it is set.
QImage drawMarks(const MarkSheetItem::Marks &marks, const QList<qsizetype> &which, double unit, const SheetGrid &grid,
                 const QRect &pixels, const std::atomic<bool> *stop = nullptr)
{
    QImage picture(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    const QRectF area = grid.toScene(pixels);
    QList<Item> items;
    QHash<QUuid, RGB> outlines;
    for (qsizetype i : which) {
        const MarkSheetItem::Mark &m = marks.at(i);
        if (!m.drawing.bounds.intersects(area))
            continue;
        items << m.item;
        if (m.outline)
            outlines.insert(m.id, *m.outline);
    }
    if (items.isEmpty())
        return picture;
    const QTransform toPixels(grid.scale, 0, 0, grid.scale, grid.offset.x() - pixels.x(), grid.offset.y() - pixels.y());
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(toPixels);
    const qsizetype run = stop ? marksInRun : items.size();
    for (qsizetype from = 0; from < items.size(); from += run) {
        if (stop && stop->load())
            break;
        Markup drawn;
        drawn.unit = unit;
        drawn.items = items.mid(from, run);
        MarkBands(drawn, outlines, toPixels, picture.size()).draw(picture, p);
    }
    return picture;
}

// The pool the whole picture is drawn on: of the main thread's priority, as what it draws is
// missing from the page until it comes. A picture nobody will see is let go at the exit.
QThreadPool *picturePool()
{
    static QThreadPool *pool = WorkerPriority::processPool("mark sheet", 2, WorkerPriority::AtExit::drop);
    return pool;
}

QList<qsizetype> range(qsizetype from, qsizetype to)
{
    QList<qsizetype> out;
    out.reserve(to - from);
    for (qsizetype i = from; i < to; ++i)
        out << i;
    return out;
}
} // namespace

// ---- drawings and grids ----

MarkDrawing MarkDrawing::of(const ShapeLayers &layers)
{
    return layers.drawing();
}

void MarkDrawing::draw(QPainter *painter) const
{
    if (halo) {
        painter->setPen(haloPen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(path);
    }
    painter->setPen(pen);
    painter->setBrush(brush);
    painter->drawPath(path);
}

bool SheetGrid::operator==(const SheetGrid &other) const
{
    return std::abs(scale - other.scale) <= 1e-12 * std::max(1.0, scale)
        && std::abs(offset.x() - other.offset.x()) < 1e-6 && std::abs(offset.y() - other.offset.y()) < 1e-6;
}

SheetGrid SheetGrid::of(const QTransform &device, QPoint *whole)
{
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0
        || std::abs(device.m11() - device.m22()) > 1e-12 * device.m11())
        return {};
    const double x = std::floor(device.dx()), y = std::floor(device.dy());
    if (whole)
        *whole = QPoint(int(x), int(y));
    return {device.m11(), QPointF(device.dx() - x, device.dy() - y)};
}

QRect SheetGrid::toPixels(const QRectF &scene) const
{
    return QRectF(scene.x() * scale + offset.x(), scene.y() * scale + offset.y(), scene.width() * scale,
                  scene.height() * scale)
        .toAlignedRect();
}

QRectF SheetGrid::toScene(const QRect &pixels) const
{
    return QRectF((pixels.x() - offset.x()) / scale, (pixels.y() - offset.y()) / scale, pixels.width() / scale,
                  pixels.height() / scale);
}

// ---- the sheet ----

double &MarkSheetItem::paintBudgetMs()
{
    static double ms = 8;
    return ms;
}

// The picture and what it was drawn from.
struct MarkSheetItem::Base {
    QImage picture;              // null where no mark meets the area
    SheetGrid grid;
    QRect area;                  // what it covers, grid pixels
    QRect rect;                  // where the picture lies
    std::shared_ptr<const Marks> marks;
    QHash<QUuid, qsizetype> index; // id -> place in marks
    QRectF bounds;               // the marks' scene bounds
};

MarkSheetItem::MarkSheetItem(QGraphicsItem *parent) : QGraphicsItem(parent)
{
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
}

MarkSheetItem::~MarkSheetItem()
{
    m_alive->store(false);
}

void MarkSheetItem::updateBounds()
{
    QRectF bounds;
    for (const Mark &m : *m_marks)
        bounds |= m.drawing.bounds;
    if (m_base)
        bounds |= m_base->bounds;
    if (bounds != m_bounds) {
        prepareGeometryChange();
        m_bounds = bounds;
    }
}

QSet<QPoint> MarkSheetItem::tilesOf(const MarkDrawing &drawing) const
{
    QSet<QPoint> out;
    if (!m_base || m_base->grid.isNull())
        return out;
    const SheetGrid &grid = m_base->grid;
    const QRect px = grid.toPixels(drawing.bounds) & m_base->area;
    if (px.isEmpty())
        return out;
    const int x0 = floorDiv(px.left(), tileSide), x1 = floorDiv(px.right(), tileSide);
    const int y0 = floorDiv(px.top(), tileSide), y1 = floorDiv(px.bottom(), tileSide);
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    if (qint64(w) * h <= 4) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                out.insert(QPoint(x, y));
        return out;
    }
    // The squares the drawing's strokes and fill touch: it drawn a pixel a square, its pens
    // widened by more than a square's diagonal, so that no square it touches is missed.
    QImage mask(w, h, QImage::Format_Grayscale8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setTransform(QTransform(grid.scale / tileSide, 0, 0, grid.scale / tileSide,
                                  (grid.offset.x() - double(x0) * tileSide) / tileSide,
                                  (grid.offset.y() - double(y0) * tileSide) / tileSide));
        const double widest = std::max(drawing.halo ? drawing.haloPen.widthF() : 0.0, drawing.pen.widthF());
        QPen pen(Qt::white, widest + 3.0 * tileSide / grid.scale);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(drawing.brush.style() == Qt::NoBrush ? QBrush() : QBrush(Qt::white));
        p.drawPath(drawing.path);
    }
    for (int y = 0; y < h; ++y) {
        const uchar *line = mask.constScanLine(y);
        for (int x = 0; x < w; ++x)
            if (line[x])
                out.insert(QPoint(x0 + x, y0 + y));
    }
    return out;
}

void MarkSheetItem::touch(const MarkDrawing &drawing)
{
    for (const QPoint &tile : tilesOf(drawing))
        m_touched.insert(tile, m_version);
}

bool MarkSheetItem::patchValid(QPoint tile) const
{
    const auto patch = m_patches.constFind(tile);
    return patch != m_patches.constEnd() && patch->version >= m_touched.value(tile, m_touchedFloor);
}

void MarkSheetItem::setMarks(Marks given, const QSet<QUuid> &changed, double unit)
{
    ++m_version;
    m_unit = unit;
    const std::shared_ptr<const Marks> old = m_marks;
    const QHash<QUuid, qsizetype> oldIndex = m_index;
    m_marks = std::make_shared<const Marks>(std::move(given));
    const Marks &marks = *m_marks;
    m_shown = true;

    // The same marks in the same places unless some are new, gone or moved in the order: the
    // index stands; else it is made again and the marks gone are found.
    bool samePlaces = marks.size() == old->size();
    for (const QUuid &id : changed) {
        const qsizetype at = oldIndex.value(id, -1);
        samePlaces = samePlaces && at >= 0 && at < marks.size() && marks.at(at).id == id;
        if (!samePlaces)
            break;
    }
    QList<QUuid> gone;
    if (!samePlaces) {
        m_index.clear();
        m_index.reserve(marks.size());
        for (qsizetype i = 0; i < marks.size(); ++i)
            m_index.insert(marks.at(i).id, i);
        for (const Mark &m : *old)
            if (!m_index.contains(m.id))
                gone << m.id;
    }

    if (changed.size() + gone.size() > mostChanged) {
        // Many at once (a page shown, every mark restyled): compared with the picture afresh, and
        // no square's picture kept; a picture being drawn of the marks as they were is let go.
        if (m_drawing && m_pictureStale)
            m_pictureStale->store(true);
        m_touched.clear();
        m_patches.clear();
        m_touchedFloor = m_version;
        compareWithPicture();
        update();
        updateBounds();
        findDirtyTiles();
        return;
    }
    // The squares whose marks changed: where the changed marks were and where they are.
    const bool onPicture = m_base && !m_base->grid.isNull();
    for (const QUuid &id : changed) {
        const qsizetype before = oldIndex.value(id, -1);
        const qsizetype now = m_index.value(id, -1);
        if (now < 0)
            continue;
        const MarkDrawing &drawing = marks.at(now).drawing;
        update(drawing.bounds);
        if (before >= 0)
            update(old->at(before).drawing.bounds);
        if (onPicture) {
            if (before >= 0)
                touch(old->at(before).drawing);
            touch(drawing);
        }
        // Against the picture: drawn as it shows it, or otherwise.
        const qsizetype inPicture = m_base ? m_base->index.value(id, -1) : -1;
        if (inPicture >= 0 && m_base->marks->at(inPicture).drawing == drawing)
            m_differ.remove(id);
        else
            m_differ.insert(id);
        m_gone.remove(id);
    }
    for (const QUuid &id : std::as_const(gone)) {
        const MarkDrawing &drawing = old->at(oldIndex.value(id)).drawing;
        update(drawing.bounds);
        if (onPicture)
            touch(drawing);
        m_differ.remove(id);
        if (m_base && m_base->index.contains(id))
            m_gone.insert(id);
    }
    if (m_touched.size() > mostRemembered) {
        m_touched.clear();
        m_touchedFloor = m_version;
    }
    updateBounds();
    findDirtyTiles();
}

void MarkSheetItem::clearMarks()
{
    if (!m_shown)
        return;
    setMarks({}, {});
    m_shown = false;
    update();
}

void MarkSheetItem::compareWithPicture()
{
    m_differ.clear();
    m_gone.clear();
    if (!m_base)
        return;
    for (const Mark &m : *m_marks) {
        const qsizetype at = m_base->index.value(m.id, -1);
        if (at < 0 || !(m_base->marks->at(at).drawing == m.drawing))
            m_differ.insert(m.id);
    }
    for (const Mark &m : *m_base->marks)
        if (!m_index.contains(m.id))
            m_gone.insert(m.id);
}

void MarkSheetItem::findDirtyTiles()
{
    m_dirty.clear();
    m_anew = false;
    m_foreign = false;
    if (!m_base || m_base->grid.isNull())
        return;
    if (m_differ.size() + m_gone.size() > mostChanged) {
        // Drawing the whole picture again costs less than patching it square by square. Until it
        // comes the picture there stands in, unless it is of other marks altogether (another page).
        m_anew = true;
        m_foreign = std::none_of(m_marks->cbegin(), m_marks->cend(),
                                 [&](const Mark &m) { return m_base->index.contains(m.id); });
    } else {
        for (const QUuid &id : std::as_const(m_differ)) {
            m_dirty |= tilesOf(m_marks->at(m_index.value(id)).drawing);
            const qsizetype at = m_base->index.value(id, -1);
            if (at >= 0)
                m_dirty |= tilesOf(m_base->marks->at(at).drawing);
        }
        for (const QUuid &id : std::as_const(m_gone))
            m_dirty |= tilesOf(m_base->marks->at(m_base->index.value(id)).drawing);
        if (m_dirty.size() > mostTiles)
            m_anew = true;
    }
    if (m_anew)
        m_dirty.clear();
    for (auto it = m_patches.begin(); it != m_patches.end();)
        it = m_dirty.contains(it.key()) ? std::next(it) : m_patches.erase(it);
}

bool MarkSheetItem::covers(const SheetGrid &grid, const QRect &shown) const
{
    if (!m_base || !(m_base->grid == grid))
        return false;
    const QRect needed = grid.toPixels(m_bounds) & shown;
    return needed.isEmpty() || m_base->area.contains(needed);
}

void MarkSheetItem::requestPicture(const SheetGrid &grid, const QRect &shown)
{
    m_wantGrid = grid;
    m_wantShown = shown;
    if (m_drawing || grid.isNull() || m_marks->isEmpty() || (!m_anew && covers(grid, shown)))
        return;
    const int margin = marginFor(shown.width(), shown.height(), picturePixels);
    const QRect area = shown.adjusted(-margin, -margin, margin, margin);
    const std::shared_ptr<const Marks> marks = m_marks;
    QRectF bounds;
    for (const Mark &m : *marks)
        bounds |= m.drawing.bounds;
    const QRect rect = grid.toPixels(bounds) & area;
    m_drawing = true;
    m_anew = false;
    m_pictureStale = std::make_shared<std::atomic<bool>>(false);
    picturePool()->start([this, grid, rect, area, bounds, marks, unit = m_unit, alive = m_alive, stale = m_pictureStale] {
        // A sheet gone (its page left) before its turn is not drawn.
        if (!alive->load())
            return;
        auto base = std::make_shared<Base>();
        if (!rect.isEmpty())
            base->picture = drawMarks(*marks, range(0, marks->size()), unit, grid, rect, stale.get());
        if (stale->load()) {
            // The marks changed too much meanwhile: the picture of them as they are is asked for.
            QMetaObject::invokeMethod(qApp, [this, alive] {
                if (!alive->load())
                    return;
                m_drawing = false;
                requestPicture(m_wantGrid, m_wantShown);
                update();
            });
            return;
        }
        base->grid = grid;
        base->area = area;
        base->rect = rect;
        base->marks = marks;
        base->bounds = bounds;
        base->index.reserve(marks->size());
        for (qsizetype k = 0; k < marks->size(); ++k)
            base->index.insert(marks->at(k).id, k);
        QMetaObject::invokeMethod(qApp, [this, alive, base = std::shared_ptr<const Base>(std::move(base))] {
            if (alive->load())
                landPicture(base);
        });
    });
}

void MarkSheetItem::landPicture(const std::shared_ptr<const Base> &base)
{
    m_drawing = false;
    // Squares and their pictures belong to a grid.
    if (!m_base || !(m_base->grid == base->grid)) {
        m_patches.clear();
        m_touched.clear();
        m_touchedFloor = m_version;
    }
    m_base = base;
    compareWithPicture();
    updateBounds();
    findDirtyTiles();
    update();
    // The view may have moved on meanwhile, or the marks changed too much.
    requestPicture(m_wantGrid, m_wantShown);
}

void MarkSheetItem::makePatches(const QList<QPoint> &tiles, double budgetMs, QList<QPoint> *left)
{
    if (tiles.isEmpty())
        return;
    const SheetGrid &grid = m_base->grid;
    QRect around;
    for (const QPoint &t : tiles)
        around |= tileRect(t);
    const QRectF aroundScene = grid.toScene(around);
    QList<qsizetype> candidates;
    const Marks &marks = *m_marks;
    for (qsizetype i = 0; i < marks.size(); ++i)
        if (marks.at(i).drawing.bounds.intersects(aroundScene))
            candidates << i;
    QElapsedTimer took;
    took.start();
    for (qsizetype k = 0; k < tiles.size(); ++k) {
        const QPoint tile = tiles.at(k);
        const QRectF scene = grid.toScene(tileRect(tile));
        QList<qsizetype> in;
        for (qsizetype i : std::as_const(candidates))
            if (marks.at(i).drawing.bounds.intersects(scene))
                in << i;
        const double spent = double(took.nsecsElapsed()) / 1e6;
        if (spent + double(in.size()) * markInTileMs > budgetMs) {
            *left << tile;
            continue;
        }
        m_patches.insert(tile, Patch{drawMarks(marks, in, m_unit, grid, tileRect(tile)), m_version});
    }
}

void MarkSheetItem::startPatchJob(const QList<QPoint> &tiles)
{
    if (m_patching || tiles.isEmpty() || !m_base)
        return;
    m_patching = true;
    const quint64 version = m_version;
    const SheetGrid grid = m_base->grid;
    WorkerPriority::pool()->start([this, tiles, version, grid, marks = m_marks, unit = m_unit, alive = m_alive] {
        QList<std::pair<QPoint, QImage>> made;
        const QList<qsizetype> all = range(0, marks->size());
        for (const QPoint &tile : tiles) {
            if (!alive->load())
                return;
            made.append({tile, drawMarks(*marks, all, unit, grid, tileRect(tile))});
        }
        QMetaObject::invokeMethod(qApp, [this, alive, version, grid, made = std::move(made)] {
            if (!alive->load())
                return;
            m_patching = false;
            if (m_base && m_base->grid == grid) {
                for (const auto &[tile, image] : made) {
                    if (m_dirty.contains(tile) && version >= m_touched.value(tile, m_touchedFloor)
                        && !patchValid(tile))
                        m_patches.insert(tile, Patch{image, version});
                }
            }
            update();
        });
    });
}

void MarkSheetItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    if (!m_shown || m_marks->isEmpty())
        return;
    const QRectF exposed = option->exposedRect.intersected(m_bounds);
    QPoint whole;
    const SheetGrid grid = SheetGrid::of(painter->deviceTransform(), &whole);
    // A turned or mirrored view has no pixel grid to keep a picture on.
    if (grid.isNull()) {
        for (const Mark &m : *m_marks)
            if (m.drawing.bounds.intersects(exposed))
                m.drawing.draw(painter);
        return;
    }
    const QTransform world = painter->worldTransform();
    const QRectF viewArea = widget ? world.inverted().mapRect(QRectF(widget->rect())) : exposed;
    const QRect shown = grid.toPixels(viewArea);
    m_grid = grid;
    m_view = shown;
    requestPicture(grid, shown);
    const std::shared_ptr<const Base> base = m_base;
    if (!base || m_foreign)
        return;
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    if (!(base->grid == grid)) {
        // The picture of the last grid (another zoom), scaled onto its marks until this one's comes.
        if (!base->picture.isNull()) {
            const QRectF where = base->grid.toScene(base->rect);
            painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter->drawImage(where, base->picture);
            painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        }
        return;
    }
    const QRect area = grid.toPixels(exposed) & base->area;
    if (area.isEmpty())
        return;
    // The squares of the area the picture shows wrongly: patched from their own pictures, made now
    // while they are cheap, else by a worker; meanwhile the picture shows there.
    QList<QPoint> wrong, missing;
    for (const QPoint &tile : std::as_const(m_dirty)) {
        if (!tileRect(tile).intersects(area))
            continue;
        wrong << tile;
        if (!patchValid(tile))
            missing << tile;
    }
    if (!missing.isEmpty()) {
        QList<QPoint> left;
        makePatches(missing, paintBudgetMs(), &left);
        startPatchJob(left);
        missing = left;
    }
    QRegion plain(area);
    QList<QPoint> patched;
    for (const QPoint &tile : std::as_const(wrong)) {
        if (patchValid(tile)) {
            plain -= tileRect(tile);
            patched << tile;
        }
    }
    // Pixel for pixel: the grid's pixels lie on the device's, moved by the whole pixels.
    const QTransform onDevice =
        QTransform::fromTranslate(whole.x(), whole.y()) * (world.inverted() * painter->deviceTransform()).inverted();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    ClipRects::forEachRect(*painter, exposed, [&] {
        painter->setWorldTransform(onDevice);
        if (!base->picture.isNull()) {
            for (const QRect &r : plain) {
                const QRect part = r & base->rect;
                if (!part.isEmpty())
                    painter->drawImage(part.topLeft(), base->picture, part.translated(-base->rect.topLeft()));
            }
        }
        for (const QPoint &tile : std::as_const(patched)) {
            const QRect part = tileRect(tile) & area;
            painter->drawImage(part.topLeft(), m_patches.value(tile).image, part.translated(-tileRect(tile).topLeft()));
        }
        painter->setWorldTransform(world);
    });
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    // Squares still waiting: the marks that changed drawn over the picture there, in their order.
    if (!missing.isEmpty() && !m_differ.isEmpty() && m_differ.size() <= mostDrawnOver) {
        QRegion waiting;
        for (const QPoint &tile : std::as_const(missing))
            waiting |= tileRect(tile) & area;
        QList<qsizetype> over;
        for (const QUuid &id : std::as_const(m_differ))
            over << m_index.value(id);
        std::sort(over.begin(), over.end());
        painter->save();
        painter->setWorldTransform(onDevice);
        painter->setClipRegion(waiting, Qt::IntersectClip);
        painter->setWorldTransform(world);
        painter->setRenderHint(QPainter::Antialiasing, true);
        for (qsizetype i : std::as_const(over))
            m_marks->at(i).drawing.draw(painter);
        painter->restore();
    }
}

bool MarkSheetItem::settled() const
{
    if (!m_shown || m_marks->isEmpty())
        return !m_drawing;
    if (m_drawing || m_patching || m_anew || m_grid.isNull() || !covers(m_grid, m_view))
        return false;
    for (const QPoint &tile : m_dirty)
        if (tileRect(tile).intersects(m_view) && !patchValid(tile))
            return false;
    return true;
}
