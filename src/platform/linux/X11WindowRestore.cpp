#include "platform/WindowRestore.h"

#include "platform/linux/X11Props.h"

#include <QWindow>

#include <xcb/xcb.h>

namespace {
// ICCCM: WM_HINTS is flags, input, initial_state, …; the initial state counts with its flag.
constexpr quint32 stateHint = 1u << 1;
constexpr quint32 normalState = 1;

xcb_connection_t *connectionFor(const QWindow *window)
{
    return window && window->handle() ? X11Props::connection() : nullptr;
}
} // namespace

void WindowRestore::clearIconicStart(QWindow *window)
{
    xcb_connection_t *c = connectionFor(window);
    if (!c)
        return;
    const auto w = xcb_window_t(window->winId());
    auto hints = X11Props::values(w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
    if (!hints || hints->size() < 3 || !(hints->at(0) & stateHint) || hints->at(2) == normalState)
        return;
    (*hints)[2] = normalState;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        uint32_t(hints->size()), hints->constData());
    xcb_flush(c);
}

void WindowRestore::askBack(QWindow *window)
{
    xcb_connection_t *c = connectionFor(window);
    if (!c || !window->isVisible())
        return;
    // Mapping a mapped window does nothing; one the manager holds as an icon is unmapped, and the
    // map goes to the manager as a request.
    xcb_map_window(c, xcb_window_t(window->winId()));
    xcb_flush(c);
}
