/*
 * Places windows by root-window pixels instead of the toolkit's logical coordinates: place sends
 * position and size straight to the server, and coverScreen places the window over the pixels of
 * the screen whose logical geometry is exactly the frame.
 */
#include "platform/PixelPlacement.h"

#include "platform/ScreenInfo.h"
#include "platform/linux/X11Props.h"

#include <QWindow>

#include <xcb/xcb.h>

void PixelPlacement::place(QWindow *window, const QRect &rootPixels)
{
    xcb_connection_t *c = X11Props::connection();
    if (!c || !window || !window->handle() || rootPixels.isEmpty())
        return;
    const quint32 values[] = {quint32(rootPixels.x()), quint32(rootPixels.y()), quint32(rootPixels.width()),
                              quint32(rootPixels.height())};
    xcb_configure_window(c, xcb_window_t(window->winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(c);
}

bool PixelPlacement::coverScreen(QWindow *window, const QRect &frame)
{
    for (const ScreenInfo &screen : ScreenInfo::all()) {
        if (screen.geometry == frame) {
            if (!screen.pixelRect.isEmpty())
                place(window, screen.pixelRect);
            // True whenever a screen matched, even when its pixel rectangle was empty and nothing
            // moved.
            return true;
        }
    }
    return false;
}
