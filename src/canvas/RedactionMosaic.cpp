/*
 * Puts pixelated copies of a picture's areas on scene items under a parent. Small pieces are
 * pixelated at once on the main thread; larger ones keep their last picture, or show a coarse
 * preview, while a one-thread worker pool pixelates them. A shared State holds a serial that each
 * show() and the destructor raise, so a worker's pictures land only if no newer request has come
 * and the parent still stands. Pictures come back through a queued call on the application object,
 * which finds the pieces again among the parent's children by index.
 */
#include "canvas/RedactionMosaic.h"

#include "canvas/ShapeLayers.h"
#include "platform/WorkerPriority.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <cmath>

struct RedactionMosaic::State
{
    std::atomic<quint64> latest = 0; // the newest request; a worker skips any older one
    QGraphicsItem *parent = nullptr; // none once the mosaic has gone (main thread)
};

namespace {
// Every child is taken for a piece, so the parent must hold only the items show() made, in the
// order of its pieces.
QList<MosaicPieceItem *> piecesOf(QGraphicsItem *parent)
{
    QList<MosaicPieceItem *> out;
    for (QGraphicsItem *child : parent->childItems())
        out << static_cast<MosaicPieceItem *>(child);
    return out;
}

// The pixels of the picture a piece covers, as ShotImage::pixelated takes them.
QRect areaOf(const ShotImage &shot, const QRectF &rect)
{
    const double s = shot.pixelScale;
    const QRectF scaled(rect.x() * s, rect.y() * s, rect.width() * s, rect.height() * s);
    // Widens outward to whole pixels, then clips to the image: at scale 2, x 1.2 wide 2 becomes
    // 2.4..6.4, so pixels 2 to 7, width 5.
    const QPoint topLeft(int(std::floor(scaled.left())), int(std::floor(scaled.top())));
    const QPoint past(int(std::ceil(scaled.right())), int(std::ceil(scaled.bottom())));
    return QRect(topLeft, QSize(past.x() - topLeft.x(), past.y() - topLeft.y())) & shot.image.rect();
}

bool usable(const ShotImage &shot, const QRectF &rect)
{
    // A rect under one point, a null image or a zero, negative or non-finite scale gives no area.
    return !shot.image.isNull() && rect.width() >= 1 && rect.height() >= 1 && std::isfinite(shot.pixelScale)
        && shot.pixelScale > 0;
}
} // namespace

RedactionMosaic::RedactionMosaic()
    : m_state(std::make_shared<State>())
{
}

RedactionMosaic::~RedactionMosaic()
{
    // A queued result then finds no parent or a newer serial, and touches no item of a mosaic that
    // has gone.
    m_state->parent = nullptr;
    ++m_state->latest;
}

QThreadPool *RedactionMosaic::workers()
{
    static QThreadPool *pool = WorkerPriority::processPool("redaction mosaics", 1, WorkerPriority::AtExit::drop);
    return pool;
}

QImage RedactionMosaic::preview(const ShotImage &shot, const QRectF &rect)
{
    if (!usable(shot, rect))
        return {};
    const QRect area = areaOf(shot, rect);
    if (area.isEmpty())
        return {};
    // The cells as ShotImage::pixelated cuts them.
    const double cell = ShotImage::cellPoints(rect.size()) * shot.pixelScale;
    // Rounds to the nearest count, at least 1 and at most limit: width 100 at cell 30 gives 3.33,
    // so 3 columns.
    const auto count = [](double value, int limit) {
        const double r = std::round(value);
        return std::clamp(r >= 1 ? int(r) : 1, 1, std::max(limit, 1));
    };
    const int columns = count(area.width() / cell, area.width());
    const int rows = count(area.height() / cell, area.height());
    QImage out(columns, rows, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < rows; ++y) {
        // Takes the pixel at each cell's centre: 3 rows over height 100 sample offsets 16, 50 and
        // 83.
        const int py = area.y() + int((y + 0.5) * area.height() / rows);
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < columns; ++x)
            line[x] = qPremultiply(shot.image.pixel(area.x() + int((x + 0.5) * area.width() / columns), py));
    }
    return out;
}

void RedactionMosaic::show(const QList<Piece> &pieces, QGraphicsItem *parent)
{
    // Raising the serial lets any earlier worker job stop, and keeps its pictures from landing.
    const quint64 serial = ++m_state->latest;
    m_state->parent = parent;
    QList<MosaicPieceItem *> items = piecesOf(parent);
    // The same pieces keep their items, and with them their last pictures while new ones are made.
    const bool same = items.size() == pieces.size();
    if (!same) {
        qDeleteAll(items);
        items.clear();
        for (const Piece &piece : pieces)
            items << new MosaicPieceItem(piece.rect, QImage(), parent);
    }
    QList<std::pair<qsizetype, Piece>> later;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const Piece &piece = pieces.at(i);
        MosaicPieceItem *item = items.at(i);
        item->setRect(piece.rect);
        const QRect area = usable(piece.shot, piece.inShot) ? areaOf(piece.shot, piece.inShot) : QRect();
        // An unusable piece has an empty area, so it too is done here.
        if (qint64(area.width()) * area.height() <= immediatePixels) {
            item->setPicture(piece.shot.pixelated(piece.inShot));
            continue;
        }
        // An item with a picture keeps it until the worker's is ready.
        if (item->picture().isNull())
            item->setPicture(preview(piece.shot, piece.inShot));
        later.append({i, piece});
    }
    if (later.isEmpty())
        return;
    // The worker holds no scene item: it hands back pictures, and the main thread finds the
    // pieces again, if this is still the newest request.
    workers()->start([state = m_state, serial, later] {
        QList<std::pair<qsizetype, QImage>> made;
        for (const auto &[index, piece] : later) {
            // Checked before each piece, so a superseded job stops early.
            if (state->latest.load() != serial)
                return;
            made.append({index, piece.shot.pixelated(piece.inShot)});
        }
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [state, serial, made] {
                // Runs on the main thread; the index guard covers a parent holding fewer items
                // than when the job began.
                if (!state->parent || state->latest.load() != serial)
                    return;
                const QList<MosaicPieceItem *> items = piecesOf(state->parent);
                for (const auto &[index, picture] : made) {
                    if (index < items.size())
                        items.at(index)->setPicture(picture);
                }
            },
            Qt::QueuedConnection);
    });
}
