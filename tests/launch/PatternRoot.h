#pragma once
// The root window's background as the position pattern, and the screen's pixels as another
// client reads them: what a test of the overlay's pixels at a scale compares.
#include "PositionPattern.h"

#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace PatternRoot {

// The root window's background: the position pattern, put in by a client of no toolkit with
// 0x00 in the fourth byte of each pixel, as X leaves it. The connection stays open for as long
// as the background is needed.
inline xcb_connection_t *patternTheRoot()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return nullptr;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int w = screen->width_in_pixels, h = screen->height_in_pixels;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, uint16_t(w), uint16_t(h));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    const int rows = std::max(1, int((xcb_get_maximum_request_length(c) * 4 - 64) / (w * 4)));
    std::vector<uint32_t> band(size_t(w) * size_t(rows));
    for (int y0 = 0; y0 < h; y0 += rows) {
        const int n = std::min(rows, h - y0);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < w; ++x)
                band[size_t(y) * size_t(w) + size_t(x)] = PositionPattern::colour(x, y0 + y) & 0xffffffu;
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(w), uint16_t(n), 0, int16_t(y0), 0,
                      screen->root_depth, uint32_t(size_t(w) * size_t(n) * 4),
                      reinterpret_cast<const uint8_t *>(band.data()));
    }
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    xcb_free_pixmap(c, pixmap);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return c;
}

// The screen's pixels of a rectangle, as another client reads them.
inline QImage screenPixels(xcb_connection_t *c, const QRect &r)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto *reply = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(r.x()), int16_t(r.y()),
                                                       uint16_t(r.width()), uint16_t(r.height()), ~0u),
                                      nullptr);
    if (!reply)
        return {};
    QImage out(r.size(), QImage::Format_RGB32);
    const auto *data = reinterpret_cast<const uint32_t *>(xcb_get_image_data(reply));
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            out.setPixel(x, y, 0xff000000u | data[size_t(y) * size_t(r.width()) + size_t(x)]);
    std::free(reply);
    return out;
}

} // namespace PatternRoot
