#include "platform/OtherWindows.h"

#include "platform/linux/X11Props.h"

#include <QGuiApplication>
#include <QList>
#include <QSet>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace {
// ICCCM's iconic state, in WM_STATE and WM_CHANGE_STATE.
constexpr quint32 iconicState = 3;
// _NET_WM_DESKTOP of a window shown on every desktop.
constexpr quint32 allDesktops = 0xFFFFFFFF;
// _NET_ACTIVE_WINDOW's source indication of a pager or taskbar, which window managers obey.
constexpr quint32 pagerSource = 2;

// The windows hideOthers asked to minimise, bottom first.
QList<xcb_window_t> &hiddenByUs()
{
    static QList<xcb_window_t> windows;
    return windows;
}

// Our own windows: those of the toolkit in this process (whatever pid another program's window
// may claim).
QSet<xcb_window_t> ownWindows()
{
    QSet<xcb_window_t> own;
    for (QWindow *window : QGuiApplication::allWindows())
        if (window->handle())
            own.insert(xcb_window_t(window->winId()));
    return own;
}

bool hasAny(const QList<quint32> &atoms, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (atoms.contains(X11Props::atom(name)))
            return true;
    return false;
}

bool iconic(xcb_window_t window)
{
    const xcb_atom_t wmState = X11Props::atom("WM_STATE");
    if (const auto state = X11Props::value(window, wmState, wmState))
        return *state == iconicState;
    return false;
}

bool mapped(xcb_window_t window)
{
    xcb_connection_t *c = X11Props::connection();
    auto *a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return viewable;
}

// A window of another program that a taskbar would minimise now: on the current desktop (or on
// all), shown, an ordinary window that the taskbar lists.
bool hideable(xcb_window_t window, std::optional<quint32> desktop)
{
    const auto types = X11Props::values(window, X11Props::atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
    if (types && hasAny(*types, {"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_DESKTOP"}))
        return false;
    const auto states = X11Props::values(window, X11Props::atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    if (states && hasAny(*states, {"_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_SKIP_TASKBAR"}))
        return false;
    if (desktop) {
        const auto on = X11Props::value(window, X11Props::atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL);
        if (on && *on != allDesktops && *on != *desktop)
            return false;
    }
    return !iconic(window) && mapped(window);
}

// The window manager's windows, bottom first.
QList<quint32> clientList()
{
    const xcb_window_t root = X11Props::root();
    if (auto stacking = X11Props::values(root, X11Props::atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW))
        return *stacking;
    return X11Props::values(root, X11Props::atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW).value_or(QList<quint32>());
}
} // namespace

bool OtherWindows::available()
{
    return X11Props::root() != 0;
}

int OtherWindows::hideOthers()
{
    const xcb_window_t root = X11Props::root();
    if (!root)
        return 0;
    const std::optional<quint32> desktop =
        X11Props::value(root, X11Props::atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    const QSet<xcb_window_t> own = ownWindows();
    const xcb_atom_t changeState = X11Props::atom("WM_CHANGE_STATE");
    QList<xcb_window_t> &hidden = hiddenByUs();
    int asked = 0;
    for (const quint32 window : clientList()) {
        if (own.contains(window) || !hideable(window, desktop))
            continue;
        // ICCCM 4.1.4: a request to the window manager to iconify the window.
        const quint32 data[5] = {iconicState, 0, 0, 0, 0};
        X11Props::sendToRoot(window, changeState, data);
        hidden.removeAll(window);
        hidden.append(window);
        ++asked;
    }
    return asked;
}

int OtherWindows::showHidden(const QWindow *front)
{
    QList<xcb_window_t> windows;
    std::swap(windows, hiddenByUs());
    if (!X11Props::root())
        return 0;
    const QList<quint32> clients = clientList();
    const QSet<quint32> listed(clients.cbegin(), clients.cend());
    const xcb_atom_t activate = X11Props::atom("_NET_ACTIVE_WINDOW");
    int asked = 0;
    for (const xcb_window_t window : std::as_const(windows)) {
        // Gone, or brought back by the user already.
        if (!listed.contains(window) || !iconic(window))
            continue;
        const quint32 data[5] = {pagerSource, XCB_CURRENT_TIME, 0, 0, 0};
        X11Props::sendToRoot(window, activate, data);
        ++asked;
    }
    // Each window brought back came to the front; the one the user chose "Show All" in goes back
    // there, as it was.
    if (asked > 0 && front && front->handle()) {
        const quint32 data[5] = {pagerSource, XCB_CURRENT_TIME, 0, 0, 0};
        X11Props::sendToRoot(xcb_window_t(front->winId()), activate, data);
    }
    return asked;
}
