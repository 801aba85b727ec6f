#include "platform/FocusHandOver.h"

#include "platform/linux/X11Asked.h"
#include "platform/linux/X11Props.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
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

void claim(QObject *context, const QWindow *to, std::function<void(bool claimed)> done)
{
    xcb_connection_t *c = X11Props::connection();
    if (!c || !to || !to->handle()) {
        if (done)
            QTimer::singleShot(0, context, [done] { done(false); });
        return;
    }
    const auto w = xcb_window_t(to->winId());
    const xcb_get_property_cookie_t activeAsked =
        xcb_get_property(c, 0, X11Props::root(), X11Props::atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1);
    const xcb_get_window_attributes_cookie_t shownAsked = xcb_get_window_attributes(c, w);
    X11Asked::whenAnswered(
        context,
        [c, w, activeAsked, shownAsked, window = QPointer<const QWindow>(to), done] {
            X11Props::Reply<xcb_get_property_reply_t> active(xcb_get_property_reply(c, activeAsked, nullptr));
            X11Props::Reply<xcb_get_window_attributes_reply_t> shown(
                xcb_get_window_attributes_reply(c, shownAsked, nullptr));
            // Only where the window manager marks this window active, or none: a window it marks
            // active (another program's, or a dialog of ours opened over the canvas) keeps the
            // keyboard.
            const quint32 activeWindow = active && active->type == XCB_ATOM_WINDOW && active->format == 32
                    && xcb_get_property_value_length(active.get()) >= 4
                ? *static_cast<const quint32 *>(xcb_get_property_value(active.get()))
                : 0;
            // The toolkit's side is looked at as the answer comes: a window of ours that took the
            // keyboard meanwhile keeps it.
            const bool claimed = window && window->handle() && window->isVisible() && xcb_window_t(window->winId()) == w
                && !QGuiApplication::focusWindow()
                && (activeWindow == 0 || activeWindow == w) && shown && shown->map_state == XCB_MAP_STATE_VIEWABLE;
            if (claimed) {
                xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
                xcb_flush(c);
            }
            if (done)
                done(claimed);
        },
        [c, activeAsked, shownAsked] {
            xcb_discard_reply(c, activeAsked.sequence);
            xcb_discard_reply(c, shownAsked.sequence);
        });
}

} // namespace FocusHandOver
