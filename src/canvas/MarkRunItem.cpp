#include "canvas/MarkRunItem.h"

#include "canvas/ShapeLayers.h"
#include "platform/ClipRects.h"
#include "platform/WorkerPriority.h"

#include <QApplication>
#include <QGraphicsPathItem>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QThreadPool>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
// A run's marks are drawn on up to this many workers, each into a picture of its own share,
// the shares then laid over each other in order.
constexpr int mostShares = 4;
constexpr qsizetype marksPerShare = 100;
// A run of more marks than this is drawn without antialiasing while its picture is being made
// after an edit: a mark's antialiased outline costs the main thread about a millisecond, its
// plain one about a tenth of that, and the run is shown so for a few frames at most.
constexpr qsizetype smoothMeanwhileMost = 100;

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

void drawShare(QImage &picture, const QList<MarkDrawing> &drawings, qsizetype from, qsizetype to,
               const SheetGrid &grid, const QRect &rect)
{
    picture = QImage(rect.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(QTransform(grid.scale, 0, 0, grid.scale, grid.offset.x() - rect.x(), grid.offset.y() - rect.y()));
    const QRectF area = p.transform().inverted().mapRect(QRectF(picture.rect()));
    for (qsizetype i = from; i < to; ++i) {
        if (drawings.at(i).bounds.intersects(area))
            drawings.at(i).draw(&p);
    }
}
} // namespace

MarkDrawing MarkDrawing::of(const ShapeLayers &layers)
{
    return {layers.fill->path(), layers.halo->pen(), layers.halo->isVisible(), layers.fill->pen(),
            layers.fill->brush(), layers.drawnBounds};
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

MarkRunItem::MarkRunItem(QList<ShapeLayers *> marks, bool drawMeanwhile, QGraphicsItem *parent)
    : QGraphicsItem(parent)
    , m_marks(std::move(marks))
    , m_drawMeanwhile(drawMeanwhile)
{
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    auto drawings = std::make_shared<QList<MarkDrawing>>();
    drawings->reserve(m_marks.size());
    for (const ShapeLayers *layers : std::as_const(m_marks)) {
        drawings->append(MarkDrawing::of(*layers));
        m_bounds |= drawings->last().bounds;
    }
    m_drawings = drawings;
}

MarkRunItem::~MarkRunItem()
{
    m_alive->store(false);
}

bool MarkRunItem::covers(const SheetGrid &grid, const QRect &shown) const
{
    const QRect needed = grid.toPixels(m_bounds) & shown;
    if (needed.isEmpty())
        return true;
    return !m_picture.isNull() && m_grid == grid && m_rect.contains(needed);
}

void MarkRunItem::request(const SheetGrid &grid, const QRect &shown)
{
    m_wantGrid = grid;
    m_wantShown = shown;
    if (m_drawing || grid.isNull() || covers(grid, shown))
        return;
    const int m = marginFor(shown.width(), shown.height(), picturePixels);
    const QRect rect = grid.toPixels(m_bounds) & shown.adjusted(-m, -m, m, m);
    if (rect.isEmpty())
        return;
    m_drawing = true;
    const qsizetype count = m_drawings->size();
    const qint64 bytes = std::max<qint64>(1, qint64(rect.width()) * rect.height() * 4);
    const qint64 most = std::min<qint64>(count / marksPerShare, shareBytes / bytes);
    const int shares = int(std::clamp<qint64>(most, 1, mostShares));
    struct Job {
        QList<QImage> pictures;
        std::atomic<int> left;
    };
    auto job = std::make_shared<Job>();
    job->pictures.resize(shares);
    job->left = shares;
    for (int i = 0; i < shares; ++i) {
        WorkerPriority::pool()->start([this, i, shares, count, job, grid, rect, drawings = m_drawings,
                                       alive = m_alive] {
            // A run gone (edited, or its page left) before its turn is not drawn.
            if (!alive->load())
                return;
            drawShare(job->pictures[i], *drawings, count * i / shares, count * (i + 1) / shares, grid, rect);
            if (--job->left > 0)
                return;
            // The last share done lays the later shares over the first, in their order.
            QImage picture = job->pictures.first();
            if (shares > 1) {
                QPainter p(&picture);
                for (int k = 1; k < shares; ++k)
                    p.drawImage(0, 0, job->pictures.at(k));
            }
            job->pictures.clear();
            QMetaObject::invokeMethod(qApp, [this, alive, picture, grid, rect] {
                if (alive->load())
                    land(picture, grid, rect);
            });
        });
    }
}

void MarkRunItem::land(const QImage &picture, const SheetGrid &grid, const QRect &rect)
{
    m_drawing = false;
    m_picture = picture;
    m_grid = grid;
    m_rect = rect;
    m_drawMeanwhile = false;
    update();
    // A copy: the call may replace the sheet's handler.
    if (const auto pictured = onPictured)
        pictured();
    // The view may have moved on meanwhile.
    request(m_wantGrid, m_wantShown);
}

void MarkRunItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    const QRectF exposed = option->exposedRect.intersected(m_bounds);
    const auto drawMarks = [&] {
        for (const MarkDrawing &d : *m_drawings) {
            if (d.bounds.intersects(exposed))
                d.draw(painter);
        }
    };
    QPoint whole;
    const SheetGrid grid = SheetGrid::of(painter->deviceTransform(), &whole);
    // A turned or mirrored view has no pixel grid to keep a picture on.
    if (grid.isNull()) {
        drawMarks();
        return;
    }
    const QTransform world = painter->worldTransform();
    const QRectF viewArea = widget ? world.inverted().mapRect(QRectF(widget->rect())) : exposed;
    const QRect shown = grid.toPixels(viewArea);
    request(grid, shown);
    if (onPainted)
        onPainted(grid, shown);
    if (m_picture.isNull()) {
        if (m_drawMeanwhile) {
            const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
            if (m_drawings->size() > smoothMeanwhileMost)
                painter->setRenderHint(QPainter::Antialiasing, false);
            drawMarks();
            painter->setRenderHint(QPainter::Antialiasing, antialiased);
        }
        return;
    }
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    if (m_grid == grid) {
        // Pixel for pixel: the grid's pixels lie on the device's, moved by the whole pixels.
        const QRect part = grid.toPixels(exposed) & m_rect;
        if (part.isEmpty())
            return;
        const QTransform onDevice =
            QTransform::fromTranslate(whole.x(), whole.y()) * (world.inverted() * painter->deviceTransform()).inverted();
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        ClipRects::forEachRect(*painter, exposed, [&] {
            painter->setWorldTransform(onDevice);
            painter->drawImage(part.topLeft(), m_picture, part.translated(-m_rect.topLeft()));
            painter->setWorldTransform(world);
        });
    } else {
        // The picture of the last grid (another zoom), scaled onto its marks until this one's comes.
        const QRectF where((m_rect.x() - m_grid.offset.x()) / m_grid.scale, (m_rect.y() - m_grid.offset.y()) / m_grid.scale,
                           m_rect.width() / m_grid.scale, m_rect.height() / m_grid.scale);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawImage(where, m_picture);
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}
