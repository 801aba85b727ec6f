/*
 * Builds and keeps the scene items that draw one arrow, box or redaction. drawnFor works out an
 * arrow's or box's drawing from values alone, and apply stores it, touching the halo and fill
 * items only when the drawing differs. Those two items are made lazily by makeMarkItems, which
 * then pushes the stored drawing into them. Redactions go through updateRedaction instead: it
 * hands the pieces that have pictures to a RedactionMosaic under the mosaic group item and clears
 * the path drawing.
 */
#include "canvas/ShapeLayers.h"

#include "canvas/MarkSheetItem.h"
#include "canvas/RedactionMosaic.h"

#include "document/Palette.h"
#include "export/ShapeRules.h"

#include <QGraphicsPathItem>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>

namespace {
// The miter limit for a box's hit stroke, which bounds how far a sharp corner of the hit area may
// reach past the path.
constexpr double boxHitMiterLimit = 4;

// The items are drawn by the owner's container; this one only groups the mosaic's pieces.
class MosaicItem : public QGraphicsItem
{
public:
    // With no contents and empty bounds, this item is never painted itself; only its
    // MosaicPieceItem children are.
    MosaicItem() { setFlag(QGraphicsItem::ItemHasNoContents); }
    QRectF boundingRect() const override { return {}; }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}
};

// A mark's path drawn with its pen. Its bounds come from the path's own bounds grown by half the
// pen (round joins and flat caps reach no further), not from stroking the path as the stock item
// does: a page of many thousand marks would otherwise stroke every one of them before its first
// frame, and again on every change of pen or path.
class MarkPathItem : public QGraphicsPathItem
{
public:
    QRectF boundingRect() const override
    {
        // For example, a pen 6 wide grows the path's bounds by 3.5 on each side.
        const double grow = pen().widthF() / 2 + 0.5;
        return path().boundingRect().adjusted(-grow, -grow, grow, grow);
    }
};

// Both the mark's pen and its halo's pen are made here, so the halo follows the mark's round
// corners.
QPen roundPen(const QColor &color, double width)
{
    QPen pen(color, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}
} // namespace

MosaicPieceItem::MosaicPieceItem(const QRectF &rect, const QImage &picture, QGraphicsItem *parent)
    : QGraphicsItem(parent)
    , m_rect(rect)
    , m_picture(picture)
{
}

void MosaicPieceItem::setRect(const QRectF &rect)
{
    // An unchanged rect returns early; otherwise prepareGeometryChange must come before m_rect
    // changes, because boundingRect returns m_rect.
    if (rect == m_rect)
        return;
    prepareGeometryChange();
    m_rect = rect;
}

void MosaicPieceItem::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void MosaicPieceItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (m_picture.isNull())
        return;
    // Without smoothing, each picture pixel is stretched into one flat block.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(m_rect, m_picture);
}

ShapeLayers::ShapeLayers()
{
    // As an item drawn before its first update: nothing, with pens of no width (shared: a page of
    // thousands makes as many).
    static const QPen none = roundPen(Qt::transparent, 0);
    m_drawing.haloPen = none;
    m_drawing.pen = none;
}

ShapeLayers::~ShapeLayers()
{
    // Released first: its pieces are children of m_mosaic, so it goes while that item still
    // exists.
    m_pictures.reset();
    delete m_fill;
    delete m_halo;
    delete m_mosaic;
}

void ShapeLayers::makeMarkItems()
{
    // A set m_fill means both items already exist.
    if (m_fill)
        return;
    m_halo = new MarkPathItem;
    m_fill = new MarkPathItem;
    // Items made late start with the drawing already stored, not the transparent one.
    showDrawing();
}

void ShapeLayers::showDrawing()
{
    // Until the items exist, the drawing lives only in m_drawing.
    if (!m_fill)
        return;
    m_halo->setPath(m_drawing.path);
    m_halo->setPen(m_drawing.haloPen);
    m_halo->setBrush(Qt::NoBrush);
    m_halo->setVisible(m_drawing.halo);
    m_fill->setPath(m_drawing.path);
    m_fill->setPen(m_drawing.pen);
    m_fill->setBrush(m_drawing.brush);
}

QGraphicsPathItem *ShapeLayers::halo()
{
    makeMarkItems();
    return m_halo;
}

QGraphicsPathItem *ShapeLayers::fill()
{
    makeMarkItems();
    return m_fill;
}

QGraphicsItem *ShapeLayers::mosaic()
{
    if (!m_mosaic) {
        m_mosaic = new MosaicItem;
        // Hidden until a redaction finds pieces to show.
        m_mosaic->setVisible(false);
    }
    return m_mosaic;
}

void ShapeLayers::addTo(QGraphicsItem *container)
{
    // Siblings stack in the order they are added, so the mosaic ends up lowest and the fill on
    // top.
    mosaic()->setParentItem(container);
    halo()->setParentItem(container);
    fill()->setParentItem(container);
}

QList<MosaicPieceItem *> ShapeLayers::pieces() const
{
    QList<MosaicPieceItem *> out;
    if (!m_mosaic)
        return out;
    for (QGraphicsItem *child : m_mosaic->childItems())
        out << static_cast<MosaicPieceItem *>(child);
    return out;
}

std::optional<RGB> ShapeLayers::outlineColor(const Item &item, const CanvasGeometry &geometry)
{
    return ShapeRules::outlineColor(item, geometry);
}

QRectF ShapeLayers::extent(const Item &item, const std::optional<RGB> &outline, double s)
{
    return ShapeRules::extent(item, outline, s);
}

ShapeLayers::Drawn ShapeLayers::drawnFor(const Item &item, double unit, const CanvasGeometry &geometry,
                                         const std::optional<RGB> *knownOutline)
{
    Drawn out;
    out.unit = unit;
    const double s = item.scaled(unit);
    const QColor color = ShapeRules::qColor(Palette::color(item.color));
    // A given knownOutline spares recomputing the colour from geometry; null means it is worked
    // out here.
    out.outline = knownOutline ? *knownOutline : outlineColor(item, geometry);
    const QColor haloColor = out.outline ? ShapeRules::qColor(*out.outline) : QColor(Qt::transparent);
    MarkDrawing &d = out.drawing;
    if (item.kind == ItemKind::arrow) {
        d.path = ShapeRules::arrowPath(item, s);
        d.brush = QBrush(color);
        d.pen = roundPen(color, ShapeRules::arrowStroke * s);
        // The halo pen is wider by haloEachSide on both sides. For example, arrowStroke 3,
        // haloEachSide 1 and s 2 give a fill pen of 6 and a halo pen of 10.
        d.haloPen = roundPen(haloColor, (ShapeRules::arrowStroke + 2 * ShapeRules::haloEachSide) * s);
        // An arrow's filled path is its hit area; a box's hit area is only its stroked outline, so
        // clicks inside the box miss it.
        out.hitPath = d.path;
    } else {
        d.path = ShapeRules::boxPath(item, s);
        d.brush = QBrush(Qt::NoBrush);
        d.pen = roundPen(color, ShapeRules::boxStroke * s);
        d.haloPen = roundPen(haloColor, (ShapeRules::boxStroke + 2 * ShapeRules::haloEachSide) * s);
        QPainterPathStroker stroker;
        stroker.setWidth(ShapeRules::boxStroke * s);
        stroker.setCapStyle(Qt::FlatCap);
        stroker.setJoinStyle(Qt::MiterJoin);
        stroker.setMiterLimit(boxHitMiterLimit);
        out.hitPath = stroker.createStroke(d.path);
        // Winding fill makes the overlapping parts of the stroke still count as inside.
        out.hitPath.setFillRule(Qt::WindingFill);
    }
    d.halo = out.outline.has_value();
    d.bounds = ShapeRules::extent(item, out.outline, s, &d.path);
    return out;
}

bool ShapeLayers::apply(Drawn drawn)
{
    // Outline, hit path, bounds and unit are always taken; the items are touched only when the
    // drawing changed.
    const bool changed = !(drawn.drawing == m_drawing);
    outline = drawn.outline;
    hitPath = std::move(drawn.hitPath);
    drawnBounds = drawn.drawing.bounds;
    m_unit = drawn.unit;
    if (changed) {
        m_drawing = std::move(drawn.drawing);
        showDrawing();
    }
    return changed;
}

bool ShapeLayers::update(const Item &item, const Markup &markup, const CanvasGeometry &geometry,
                         const ShotImages &images, const std::optional<RGB> *knownOutline)
{
    switch (item.kind) {
    case ItemKind::arrow:
    case ItemKind::box:
        return apply(drawnFor(item, markup.unit, geometry, knownOutline));
    case ItemKind::redaction:
        updateRedaction(item, markup, images);
        return true;
    default:
        // Other kinds get only an outline and bounds; their drawing is left as it is.
        outline = knownOutline ? *knownOutline : outlineColor(item, geometry);
        drawnBounds = item.rect;
        return false;
    }
}

void ShapeLayers::updateRedaction(const Item &item, const Markup &markup, const ShotImages &images)
{
    const QList<Markup::ShotPiece> found = markup.shotPieces(item);
    mosaic()->setVisible(!found.isEmpty());
    QPainterPath hit;
    hit.setFillRule(Qt::WindingFill);
    QList<RedactionMosaic::Piece> shown;
    for (const Markup::ShotPiece &piece : found) {
        // Every piece counts for hits, even one whose shot has no picture in images and so is not
        // shown.
        hit.addRect(piece.rect);
        // Moving the rect by minus the shot's origin gives inShot in that shot's own coordinates.
        const auto picture = images.constFind(piece.shot.id);
        if (picture != images.constEnd())
            shown.append({piece.rect, piece.rect.translated(-piece.shot.origin), *picture});
    }
    if (!m_pictures)
        m_pictures = std::make_unique<RedactionMosaic>();
    m_pictures->show(shown, m_mosaic);
    outline.reset();
    hitPath = hit;
    // An empty path and a hidden halo leave the halo and fill items drawing nothing for a
    // redaction.
    m_drawing.path = QPainterPath();
    m_drawing.haloPen.setColor(Qt::transparent);
    m_drawing.halo = false;
    m_drawing.bounds = markup.visibleRect(item);
    drawnBounds = m_drawing.bounds;
    showDrawing();
}
