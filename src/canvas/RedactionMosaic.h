#pragma once
#include "capture/ShotImage.h"

#include <QList>
#include <QRectF>

#include <memory>

class QGraphicsItem;
class QThreadPool;

// The pixelated pieces of one redaction on the canvas. A small piece is pixelated at once; a
// large one (a box dragged over a 4K shot) on a worker, so that a drag or resize never waits for
// it: meanwhile the piece shows its last picture stretched over its new place, or, when it has
// none, a quick one of the same cells (each cell's middle pixel). The newest request wins: a
// picture made for a place the piece has left is dropped. Main thread only.
class RedactionMosaic
{
public:
    // One piece: where it lies on the canvas, and the part of its shot's picture it covers (in
    // that picture's points).
    struct Piece
    {
        QRectF rect;
        QRectF inShot;
        ShotImage shot;
    };

    // Pieces whose part of the picture has at most this many pixels are pixelated at once.
    static constexpr qint64 immediatePixels = 512 * 512;

    RedactionMosaic();
    RedactionMosaic(const RedactionMosaic &) = delete;
    RedactionMosaic &operator=(const RedactionMosaic &) = delete;
    ~RedactionMosaic();

    // Makes the pieces the children of parent (MosaicPieceItem), in this order.
    void show(const QList<Piece> &pieces, QGraphicsItem *parent);

    // The quick picture: ShotImage::pixelated's cells, each its middle pixel's colour.
    static QImage preview(const ShotImage &shot, const QRectF &rect);
    // The worker the pictures are made on (tests hold it, or wait for it).
    static QThreadPool *workers();

private:
    struct State;
    std::shared_ptr<State> m_state;
};
