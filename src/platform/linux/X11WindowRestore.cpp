#include "platform/WindowRestore.h"

#include "platform/linux/X11Props.h"

#include <QWindow>

#include <xcb/xcb.h>

namespace {
// ICCCM: WM_HINTS is flags, input, initial_state, …; the initial state counts with its flag.
constexpr quint32 stateHint = 1u << 1;
constexpr quint32 normalState = 1;
} // namespace

void WindowRestore::showNormally(QWindow *window)
{
    xcb_connection_t *c = X11Props::connection();
    if (!c || !window || !window->handle())
        return;
    const auto w = xcb_window_t(window->winId());
    if (auto hints = X11Props::values(w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
        hints && hints->size() >= 3 && (hints->at(0) & stateHint) && hints->at(2) != normalState) {
        (*hints)[2] = normalState;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                            uint32_t(hints->size()), hints->constData());
    }
    if (window->isVisible())
        xcb_map_window(c, w);
    xcb_flush(c);
}
