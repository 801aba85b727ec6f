#pragma once
#include <QBrush>
#include <QGraphicsItem>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSet>
#include <QUuid>

#include "document/Item.h"
#include "document/RGB.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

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
    // A rect of the grid's pixels in scene points.
    QRectF toScene(const QRect &pixels) const;
};

// The arrows and boxes of a page of many, painted from one picture drawn on workers. Drawing a
// mark costs the painting thread up to a few milliseconds however little of it is shown (its
// antialiased outline is rasterised whole), so a page of thousands could not be drawn mark by mark
// at every frame, nor even once on the main thread.
//
// The picture covers the view and a margin around it on the grid of the view last painted. After
// an edit the marks the picture shows wrongly (a mark moved, restyled, added or taken away) are
// known, and so are the squares of tileSide pixels their old and new drawings touch: those squares
// are painted from small pictures of every mark lying in them, in order, made at once when they
// are few and cheap, else on a worker, so that an edit shows exactly, in its place among the
// others, antialiased, from its first frame. A square still waiting for its small picture shows
// the picture as it was with the marks that changed drawn over it. When many marks changed, or the
// view moved off the picture or to another zoom, the whole picture is drawn again; meanwhile the
// one there is shown (scaled after a zoom), or nothing on a page just shown.
//
// The pictures are drawn from the marks' items as the exported picture draws them (MarkBands: each
// outline gone over once, the rows shared among threads), so that the screen shows the pixels a copy
// carries and a page of tens of thousands is drawn in a second or two. The whole picture is drawn at
// the main thread's priority: while it is coming the page lacks marks, and a busy machine must not
// keep the user waiting for them; squares' pictures, while which the marks that changed show over
// the old picture, are drawn lowered.
class MarkSheetItem : public QGraphicsItem
{
public:
    // The most pixels the picture covers beyond the view (16 MiB); less when the marks cover less.
    static constexpr qint64 picturePixels = 4 * 1024 * 1024;
    static constexpr int tileSide = 64;
    // Beyond this many marks drawn otherwise than the picture shows them, or this many squares
    // they touch, the picture is drawn again instead of squares patched.
    static constexpr int mostChanged = 64;
    static constexpr int mostTiles = 1024;
    // How long a paint may spend making squares' pictures itself before it hands the rest to a
    // worker (milliseconds; 8 unless a test changes it).
    static double &paintBudgetMs();

    struct Mark {
        QUuid id;
        MarkDrawing drawing;
        Item item;                   // what the pictures are drawn from
        std::optional<RGB> outline;  // its halo's colour, when it has one
    };
    using Marks = QList<Mark>;

    explicit MarkSheetItem(QGraphicsItem *parent = nullptr);
    ~MarkSheetItem() override;

    // The marks to paint, bottom first. changed: the ids whose drawing may differ from the last
    // call's (new ones among them); the drawing of every other mark is the one given last time.
    // unit: the page's base length, which the items' sizes scale.
    void setMarks(Marks marks, const QSet<QUuid> &changed, double unit = 1);
    // Paints nothing until marks are given again; the picture is kept, so that the same marks
    // given back show at once.
    void clearMarks();

    QRectF boundingRect() const override { return m_bounds; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Whether the view last painted shows the marks as they are without waiting for any picture.
    bool settled() const;
    // How many marks are drawn otherwise than the picture shows them, and how many squares are
    // patched over it (tests, benchmarks).
    int changedCount() const { return int(m_differ.size() + m_gone.size()); }
    int patchCount() const { return int(m_patches.size()); }
    // Whether the picture is being drawn again.
    bool drawing() const { return m_drawing; }

private:
    struct Base;
    struct Patch {
        QImage image;
        quint64 version = 0;
    };
    // Asks for the picture of the marks as they are for that view (grid pixels), unless the one
    // there covers it and is not to be drawn again.
    void requestPicture(const SheetGrid &grid, const QRect &shown);
    bool covers(const SheetGrid &grid, const QRect &shown) const;
    void landPicture(const std::shared_ptr<const Base> &base);
    // Works out the marks the picture shows wrongly, and the squares that makes wrong.
    void compareWithPicture();
    void findDirtyTiles();
    QSet<QPoint> tilesOf(const MarkDrawing &drawing) const;
    void touch(const MarkDrawing &drawing);
    bool patchValid(QPoint tile) const;
    void makePatches(const QList<QPoint> &tiles, double budgetMs, QList<QPoint> *left);
    void startPatchJob(const QList<QPoint> &tiles);
    void updateBounds();

    std::shared_ptr<const Marks> m_marks = std::make_shared<const Marks>();
    double m_unit = 1;
    QHash<QUuid, qsizetype> m_index; // id -> place in m_marks
    bool m_shown = false;             // setMarks called since the last clearMarks
    QRectF m_bounds;

    std::shared_ptr<const Base> m_base; // the picture and the marks it was drawn from
    QSet<QUuid> m_differ;               // marks drawn otherwise than the picture shows (or not in it)
    QSet<QUuid> m_gone;                 // marks in the picture that are no more
    QSet<QPoint> m_dirty;               // squares the picture shows wrongly (its grid)
    bool m_anew = false;                // the picture is to be drawn again whatever it covers
    bool m_foreign = false;             // ... and shows none of the marks there are now
    quint64 m_version = 0;              // counts the setMarks calls
    QHash<QPoint, quint64> m_touched;   // version at which a square last changed
    quint64 m_touchedFloor = 0;         // ... for a square not in m_touched
    QHash<QPoint, Patch> m_patches;     // squares' pictures of the marks as they are

    SheetGrid m_wantGrid;
    QRect m_wantShown;
    bool m_drawing = false;
    std::shared_ptr<std::atomic<bool>> m_pictureStale; // set to let the picture being drawn go
    bool m_patching = false;
    SheetGrid m_grid; // of the view last painted
    QRect m_view;     // its area, in that grid's pixels
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};
