/*
 * Paints images straight into a window's X drawable and sets whether the server keeps its covered
 * contents. put looks up the window's depth once, reuses one graphics context per depth on the
 * current connection, and sends the picture in bands of rows that each fit in one request;
 * keepWhileCovered changes the window's backing-store attribute.
 */
#include "platform/NativePaint.h"

#include "platform/linux/X11Asked.h"
#include "platform/linux/X11Props.h"

#include <QHash>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace {
// A window's depth, asked once per window (a round trip).
uint8_t depthOf(xcb_connection_t *c, xcb_window_t window)
{
    // Kept for the life of the process; a failed question (depth 0) is not stored, so the next
    // call asks again.
    static QHash<xcb_window_t, uint8_t> known;
    if (const auto it = known.constFind(window); it != known.constEnd())
        return *it;
    auto *g = static_cast<xcb_get_geometry_reply_t *>(X11Asked::replyTo(c, xcb_get_geometry(c, window).sequence));
    const uint8_t depth = g ? g->depth : 0;
    std::free(g);
    if (depth)
        known.insert(window, depth);
    return depth;
}

// A graphics context for drawables of a window's depth (made on the window).
xcb_gcontext_t contextFor(xcb_connection_t *c, xcb_window_t window, uint8_t depth)
{
    // When the connection changes, the contexts made on the old one are forgotten and new ones are
    // made.
    static xcb_connection_t *madeOn = nullptr;
    static QHash<uint8_t, xcb_gcontext_t> contexts;
    if (madeOn != c) {
        madeOn = c;
        contexts.clear();
    }
    if (const auto it = contexts.constFind(depth); it != contexts.constEnd())
        return *it;
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t noExposures = 0;
    xcb_create_gc(c, gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    contexts.insert(depth, gc);
    return gc;
}
} // namespace

void NativePaint::put(QWindow *window, const QPoint &at, const QImage &picture)
{
    xcb_connection_t *c = X11Props::connection();
    if (!c || !window || !window->handle() || picture.isNull())
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    const uint8_t depth = depthOf(c, id);
    // 32-bit pixels, blue first, as the X servers of today keep 24- and 32-bit windows.
    if ((depth != 24 && depth != 32) || xcb_get_setup(c)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return;
    const xcb_gcontext_t gc = contextFor(c, id, depth);
    const QImage pixels = picture.format() == QImage::Format_ARGB32_Premultiplied || picture.format() == QImage::Format_RGB32
                              ? picture
                              : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Opaque: the alpha byte of a 32-bit window says so.
    const int rowsPerRequest =
        std::max(1, int((xcb_get_maximum_request_length(c) * 4 - 64) / std::max<qsizetype>(1, pixels.width() * 4)));
    // The maximum request length is in four-byte units; with 65535 of them and a 1920-pixel row,
    // (262140 - 64) / 7680 gives 34 rows a band, and a row too wide for one request still goes
    // alone.
    for (int y = 0; y < pixels.height(); y += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, pixels.height() - y);
        QImage band = pixels.copy(0, y, pixels.width(), rows);
        // The band is a copy, so setting the top byte of each pixel leaves the caller's picture as
        // it was.
        if (depth == 32) {
            for (int r = 0; r < rows; ++r) {
                auto *line = reinterpret_cast<quint32 *>(band.scanLine(r));
                for (int x = 0; x < band.width(); ++x)
                    line[x] |= 0xff000000u;
            }
        }
        // Each band lands at at.y() plus its first row, so the bands stack into the whole picture.
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, id, gc, uint16_t(band.width()), uint16_t(rows),
                      int16_t(at.x()), int16_t(at.y() + y), 0, depth, uint32_t(band.sizeInBytes()), band.constBits());
    }
    xcb_flush(c);
}

void NativePaint::keepWhileCovered(QWindow *window, bool keep)
{
    xcb_connection_t *c = X11Props::connection();
    if (!c || !window || !window->handle())
        return;
    const uint32_t kept = keep ? XCB_BACKING_STORE_WHEN_MAPPED : XCB_BACKING_STORE_NOT_USEFUL;
    xcb_change_window_attributes(c, xcb_window_t(window->winId()), XCB_CW_BACKING_STORE, &kept);
    xcb_flush(c);
}
