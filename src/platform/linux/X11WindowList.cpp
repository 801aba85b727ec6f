#include "platform/linux/X11WindowList.h"

#include "platform/linux/X11ClientWindows.h"
#include "platform/linux/X11Props.h"

namespace {
int layerOf(xcb_window_t w)
{
    const QList<quint32> types =
        X11Props::values(w, X11Props::atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM).value_or(QList<quint32>());
    if (types.contains(X11Props::atom("_NET_WM_WINDOW_TYPE_DESKTOP")))
        return -1;
    if (types.contains(X11Props::atom("_NET_WM_WINDOW_TYPE_DOCK")))
        return 20;
    if (types.contains(X11Props::atom("_NET_WM_WINDOW_TYPE_NOTIFICATION")))
        return 25;
    const QList<quint32> states =
        X11Props::values(w, X11Props::atom("_NET_WM_STATE"), XCB_ATOM_ATOM).value_or(QList<quint32>());
    if (states.contains(X11Props::atom("_NET_WM_STATE_ABOVE")))
        return 3;
    if (states.contains(X11Props::atom("_NET_WM_STATE_BELOW")))
        return -2;
    return 0;
}

bool isHidden(xcb_window_t w)
{
    const QList<quint32> states =
        X11Props::values(w, X11Props::atom("_NET_WM_STATE"), XCB_ATOM_ATOM).value_or(QList<quint32>());
    return states.contains(X11Props::atom("_NET_WM_STATE_HIDDEN"));
}
} // namespace

QRectF X11WindowList::toPoints(const QRect &pixels, const QList<ScreenInfo> &screens)
{
    const ScreenInfo *screen = ScreenInfo::atPixel(screens, pixels.center());
    if (!screen)
        screen = screens.isEmpty() ? nullptr : &screens.first();
    return screen ? screen->toPoints(QRectF(pixels)) : QRectF(pixels);
}

QList<WindowListEntry> X11WindowList::onScreenWindows()
{
    QList<WindowListEntry> result;
    xcb_connection_t *c = X11Props::connection();
    const xcb_window_t root = X11Props::root();
    if (!c || !root)
        return result;
    const QList<ScreenInfo> screens = ScreenInfo::all();
    for (const ScreenWindow &window : X11ClientWindows::list(c, root)) {
        if (isHidden(window.id))
            continue;
        WindowListEntry entry;
        entry.number = window.id;
        entry.bounds = toPoints(window.frame, screens);
        entry.pixels = window.frame;
        entry.layer = layerOf(window.id);
        entry.pid = window.pid;
        if (const auto opacity = X11Props::value(window.id, X11Props::atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL))
            entry.alpha = double(*opacity) / 0xffffffffu;
        result << entry;
    }
    return result;
}
