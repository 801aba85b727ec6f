#include "platform/FocusHandOver.h"

#include "platform/linux/X11Props.h"

#include <QGuiApplication>
#include <QWindow>

namespace FocusHandOver {

bool handOver(const QWindow *from, const QWindow *to)
{
    xcb_connection_t *c = X11Props::connection();
    if (!c || !from || !to || !from->handle() || !to->handle())
        return false;
    // What the toolkit knows from the server's events is enough: no round trip (the server may
    // still be busy with the picture just put in the window, and the caller's frame waits).
    // Exposed, the window and its frame are mapped.
    if (QGuiApplication::focusWindow() != from || !to->isExposed())
        return false;
    // The focus is ours to give: the current time is as good as the last event's.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(to->winId()), XCB_CURRENT_TIME);
    xcb_flush(c);
    return true;
}

} // namespace FocusHandOver
