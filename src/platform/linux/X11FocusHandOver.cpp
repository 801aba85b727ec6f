#include "platform/FocusHandOver.h"

#include "platform/linux/X11Props.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWindow>

#include <cstdlib>

namespace FocusHandOver {
namespace {
bool viewable(xcb_connection_t *c, xcb_window_t w)
{
    xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return shown;
}
} // namespace

bool handOver(const QWindow *from, const QWindow *to, int waitMs)
{
    xcb_connection_t *c = X11Props::connection();
    if (!c || !from || !to || !from->handle() || !to->handle())
        return false;
    if (QGuiApplication::focusWindow() != from)
        return false;
    // Exposed, the window and its frame are mapped, as the toolkit knows from the server's events:
    // no round trip (the server may still be busy with the picture just put in the window, and
    // the caller's frame waits). A window mapped moments ago may not have been told yet, or the
    // window manager may not have mapped its frame yet: the server is asked until it is shown.
    if (!to->isExposed()) {
        QElapsedTimer waited;
        waited.start();
        while (!viewable(c, xcb_window_t(to->winId()))) {
            if (waited.elapsed() >= waitMs)
                return false;
            QThread::msleep(1);
        }
    }
    // The focus is ours to give: the current time is as good as the last event's.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(to->winId()), XCB_CURRENT_TIME);
    xcb_flush(c);
    return true;
}

bool claim(const QWindow *to)
{
    xcb_connection_t *c = X11Props::connection();
    if (!c || !to || !to->handle())
        return false;
    const auto w = xcb_window_t(to->winId());
    // Only where the window manager marks this window active, or none: a window it marks active
    // (another program's, or a dialog of ours opened over the canvas) keeps the keyboard.
    const quint32 active = X11Props::value(X11Props::root(), X11Props::atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW).value_or(0);
    if ((active != 0 && active != w) || !viewable(c, w))
        return false;
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
    xcb_flush(c);
    return true;
}

} // namespace FocusHandOver
