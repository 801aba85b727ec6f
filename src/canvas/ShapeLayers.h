#pragma once
#include "capture/ShotImage.h"
#include "document/CanvasGeometry.h"
#include "document/Item.h"
#include "document/Markup.h"
#include "document/RGB.h"
#include "canvas/MarkSheetItem.h"

#include <QGraphicsItem>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

#include <memory>
#include <optional>

class QGraphicsPathItem;
class RedactionMosaic;

// One pixelated piece of a redaction: its small picture stretched over the piece's rect, each
// picture pixel drawn as a flat block (nearest-neighbour).
class MosaicPieceItem : public QGraphicsItem
{
public:
    MosaicPieceItem(const QRectF &rect, const QImage &picture, QGraphicsItem *parent = nullptr);
    QRectF boundingRect() const override { return m_rect; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override;
    const QImage &picture() const { return m_picture; }
    void setRect(const QRectF &rect);
    void setPicture(const QImage &picture);

private:
    QRectF m_rect;
    QImage m_picture;
};

// What draws one arrow, box or redaction on the canvas, with what the rest of the canvas needs of
// that drawing: the outline colour chosen for it, the area it covers (document points) and the
// area that counts as the mark for pointer hits.
//
// An arrow's or box's drawing is kept as values (MarkDrawing); its two scene items (the halo under
// the mark) are made only when asked for: a page of many marks paints them from one picture
// (MarkSheet) and never needs them, and tens of thousands of items would cost the main thread
// seconds to make and keep up to date. A redaction's pieces are its mosaic item's children.
// The owner puts mosaic, halo and fill into its container in that order. The items are the
// ShapeLayers' own: they go with it, so it must go before the scene that holds them.
class ShapeLayers
{
public:
    ShapeLayers();
    ShapeLayers(const ShapeLayers &) = delete;
    ShapeLayers &operator=(const ShapeLayers &) = delete;
    virtual ~ShapeLayers();

    // The contrasting outline just outside the mark (never filled), the mark itself, and a
    // redaction's pixelated pieces (one child per piece); each made on first use.
    QGraphicsPathItem *halo();
    QGraphicsPathItem *fill();
    QGraphicsItem *mosaic();
    bool hasMarkItems() const { return m_fill != nullptr; }
    const MarkDrawing &drawing() const { return m_drawing; }
    // The page's base length the arrow's or box's drawing was made for; 0 before one was.
    double drawnUnit() const { return m_unit; }

    std::optional<RGB> outline;        // none when the mark needs none; always none for redactions
    QRectF drawnBounds;                // stroke and halo included; null until the first update
    std::optional<QPainterPath> hitPath; // what counts as the mark (non-zero winding)

    // An arrow's or box's drawing worked out from values alone, so that a worker may make many at
    // once: its outline colour (knownOutline when already worked out from that geometry), how it
    // is drawn and what counts as it for hits.
    struct Drawn {
        std::optional<RGB> outline;
        MarkDrawing drawing;
        QPainterPath hitPath;
        double unit = 0; // the page's base length it was made for
    };
    static Drawn drawnFor(const Item &item, double unit, const CanvasGeometry &geometry,
                          const std::optional<RGB> *knownOutline = nullptr);
    // Takes an arrow's or box's drawing; whether it is drawn otherwise than before.
    bool apply(Drawn drawn);

    // Redraws for the item as it now is: markup gives the shots and the unit, geometry what lies
    // under each point (for the outline), images the pictures redactions are pixelated from
    // (display copies may stand in for the captured pictures). Whether the arrow or box is drawn
    // otherwise than before (always for a redaction). knownOutline: its outline colour when
    // already worked out from that geometry.
    bool update(const Item &item, const Markup &markup, const CanvasGeometry &geometry, const ShotImages &images,
                const std::optional<RGB> *knownOutline = nullptr);
    // The children of mosaic, in piece order. A large piece's picture may land later (a quick
    // picture of the same cells stands in meanwhile): RedactionMosaic.
    QList<MosaicPieceItem *> pieces() const;
    // Puts the three items into a container, mosaic lowest.
    void addTo(QGraphicsItem *container);

    static std::optional<RGB> outlineColor(const Item &item, const CanvasGeometry &geometry);
    static QRectF extent(const Item &item, const std::optional<RGB> &outline, double s);

private:
    void updateRedaction(const Item &item, const Markup &markup, const ShotImages &images);
    void makeMarkItems();
    void showDrawing();

    MarkDrawing m_drawing;
    double m_unit = 0;
    QGraphicsPathItem *m_halo = nullptr;
    QGraphicsPathItem *m_fill = nullptr;
    QGraphicsItem *m_mosaic = nullptr;
    std::unique_ptr<RedactionMosaic> m_pictures; // a redaction's pictures, made when first needed
};
