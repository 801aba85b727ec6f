/*
 * Lists the window manager's client windows in stacking order, each with its bounds in points and
 * in pixels, a layer, its pid and the opacity it asks for. Windows marked hidden are left out. All
 * property requests go out before any answer is read, so the cost of a round trip is paid once per
 * list, not once per window.
 */
#include "platform/linux/X11WindowList.h"

#include "platform/linux/X11ClientWindows.h"
#include "platform/linux/X11Props.h"

namespace {
// What the list looks at in a window beyond its place, asked for at once for every window: the
// answers are waited for once, not four times for each (a busy server makes each wait long).
struct Asked
{
    xcb_get_property_cookie_t types;
    xcb_get_property_cookie_t states;
    xcb_get_property_cookie_t opacity;
};

// Only sends the three requests; the answers are collected later, in onScreenWindows.
Asked askAbout(xcb_window_t w)
{
    return {X11Props::ask(w, X11Props::atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM),
            X11Props::ask(w, X11Props::atom("_NET_WM_STATE"), XCB_ATOM_ATOM),
            X11Props::ask(w, X11Props::atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL)};
}

// Types are tested before states, so a dock that also asks to stay above gets 20, not 3.
int layerOf(const QList<quint32> &types, const QList<quint32> &states)
{
    if (types.contains(X11Props::atom("_NET_WM_WINDOW_TYPE_DESKTOP")))
        return -1;
    if (types.contains(X11Props::atom("_NET_WM_WINDOW_TYPE_DOCK")))
        return 20;
    if (types.contains(X11Props::atom("_NET_WM_WINDOW_TYPE_NOTIFICATION")))
        return 25;
    if (states.contains(X11Props::atom("_NET_WM_STATE_ABOVE")))
        return 3;
    if (states.contains(X11Props::atom("_NET_WM_STATE_BELOW")))
        return -2;
    return 0;
}
} // namespace

// If the centre lies on no monitor, the first screen is used; if there are no screens, the pixels
// pass through unchanged.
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
    const QList<ScreenWindow> windows = X11ClientWindows::list(c, root);
    QList<Asked> asked;
    for (const ScreenWindow &window : windows)
        asked << askAbout(window.id);
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const ScreenWindow &window = windows[i];
        const QList<quint32> types = X11Props::answer(asked[i].types, XCB_ATOM_ATOM).value_or(QList<quint32>());
        const QList<quint32> states = X11Props::answer(asked[i].states, XCB_ATOM_ATOM).value_or(QList<quint32>());
        const std::optional<QList<quint32>> opacity = X11Props::answer(asked[i].opacity, XCB_ATOM_CARDINAL);
        // All three answers are read before skipping, so a hidden window's replies do not stay
        // pending.
        if (states.contains(X11Props::atom("_NET_WM_STATE_HIDDEN")))
            continue;
        WindowListEntry entry;
        entry.number = window.id;
        entry.bounds = toPoints(window.frame, screens);
        entry.pixels = window.frame;
        entry.layer = layerOf(types, states);
        entry.pid = window.pid;
        // The full range maps to 0 to 1, so 0xffffffff gives 1.0 and 0x7fffffff gives about 0.5;
        // with no opacity property, alpha keeps its default.
        if (opacity && !opacity->isEmpty())
            entry.alpha = double(opacity->first()) / 0xffffffffu;
        result << entry;
    }
    return result;
}
