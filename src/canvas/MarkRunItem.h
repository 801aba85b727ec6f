#pragma once
#include <QBrush>
#include <QGraphicsItem>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRect>

#include <atomic>
#include <functional>
#include <memory>

class ShapeLayers;

// How one arrow or box is drawn, as values a worker thread may use: its path, drawn with the
// halo's pen first (when it has one), then with its own pen and brush.
struct MarkDrawing {
    QPainterPath path;
    QPen haloPen;
    bool halo = false;
    QPen pen;
    QBrush brush;
    QRectF bounds; // scene points, everything drawn included

    static MarkDrawing of(const ShapeLayers &layers);
    bool operator==(const MarkDrawing &other) const = default;
    void draw(QPainter *painter) const;
};

// The device grid a picture is drawn on: device pixels per point, and where the scene's origin
// lies within a device pixel. Two views with the same grid differ only by whole pixels, so a
// picture drawn for one is, moved by those pixels, exactly what the other would draw.
struct SheetGrid {
    double scale = 0;
    QPointF offset; // in [0, 1) on each axis

    bool operator==(const SheetGrid &other) const;
    bool isNull() const { return scale <= 0; }
    // The grid of a painter whose device transform is a plain scale and move (with the whole
    // pixels of the move in *whole); a null grid for any other transform.
    static SheetGrid of(const QTransform &device, QPoint *whole = nullptr);
    // A scene rect on this grid, in the grid's pixels (device pixels less the whole move).
    QRect toPixels(const QRectF &scene) const;
};

// One run of consecutive marks (none edited since the run was made) painted from one picture
// drawn on a worker: the picture covers the marks where they are shown, and a margin around,
// on the grid of the view last painted. Until a picture is there the run draws nothing, or,
// for a run made by an edit, its marks themselves so that the edit shows at once (a long run
// without antialiasing, for those few frames). A picture of
// another grid (after a zoom) is drawn scaled until the new one comes.
class MarkRunItem : public QGraphicsItem
{
public:
    // The most pixels a run's picture covers beyond the view (16 MiB); less when the marks cover
    // less. The pictures of the shares it is drawn in hold at most shareBytes together.
    static constexpr qint64 picturePixels = 4 * 1024 * 1024;
    static constexpr qint64 shareBytes = 64 * 1024 * 1024;

    MarkRunItem(QList<ShapeLayers *> marks, bool drawMeanwhile, QGraphicsItem *parent = nullptr);
    ~MarkRunItem() override;

    const QList<ShapeLayers *> &marks() const { return m_marks; }
    QRectF boundingRect() const override { return m_bounds; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Asks for a picture covering `shown` (grid pixels, the view's area) on that grid, unless the
    // one held already covers it there.
    void request(const SheetGrid &grid, const QRect &shown);
    // Whether the picture held covers `shown` on the grid (a run off the view counts).
    bool covers(const SheetGrid &grid, const QRect &shown) const;
    bool drawing() const { return m_drawing; }
    bool hasPicture() const { return !m_picture.isNull(); }

    // Called on the main thread after a picture landed, and after each paint with the grid
    // and the view's area painted (both for the sheet, which asks for pictures ahead).
    std::function<void()> onPictured;
    std::function<void(const SheetGrid &, const QRect &)> onPainted;

private:
    void land(const QImage &picture, const SheetGrid &grid, const QRect &rect);

    QList<ShapeLayers *> m_marks;
    std::shared_ptr<const QList<MarkDrawing>> m_drawings;
    QRectF m_bounds;
    bool m_drawMeanwhile = false;
    QImage m_picture;
    SheetGrid m_grid;   // the grid of m_picture
    QRect m_rect;       // where m_picture lies on it
    SheetGrid m_wantGrid;
    QRect m_wantShown;
    bool m_drawing = false;
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};
