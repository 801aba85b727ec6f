#include "platform/FocusHandOver.h"

#include "platform/linux/X11Props.h"

#include <QWindow>

#include <cstdlib>

namespace FocusHandOver {

bool handOver(const QWindow *from, const QWindow *to)
{
    xcb_connection_t *c = X11Props::connection();
    if (!c || !from || !to || !from->handle() || !to->handle())
        return false;
    const auto source = xcb_window_t(from->winId());
    const auto target = xcb_window_t(to->winId());
    // Both questions go out together: one round trip.
    const xcb_get_input_focus_cookie_t focusAsked = xcb_get_input_focus(c);
    const xcb_get_window_attributes_cookie_t targetAsked = xcb_get_window_attributes(c, target);
    xcb_get_input_focus_reply_t *focus = xcb_get_input_focus_reply(c, focusAsked, nullptr);
    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(c, targetAsked, nullptr);
    const bool ours = focus && focus->focus == source;
    const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(focus);
    std::free(attributes);
    if (!ours || !shown)
        return false;
    // The focus is ours to give: the current time is as good as the last event's.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, target, XCB_CURRENT_TIME);
    xcb_flush(c);
    return true;
}

} // namespace FocusHandOver
