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

// What a taskbar looks at in a window, asked for at once: the answers of many windows are waited
// for once, not five times for each (a busy server makes each wait long).
struct Asked
{
    xcb_window_t window = 0;
    xcb_get_property_cookie_t types;
    xcb_get_property_cookie_t states;
    xcb_get_property_cookie_t desktop;
    xcb_get_property_cookie_t wmState;
    xcb_get_window_attributes_cookie_t attributes;
};

Asked askAbout(xcb_window_t window)
{
    const xcb_atom_t wmState = X11Props::atom("WM_STATE");
    Asked asked;
    asked.window = window;
    asked.types = X11Props::ask(window, X11Props::atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
    asked.states = X11Props::ask(window, X11Props::atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    asked.desktop = X11Props::ask(window, X11Props::atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL);
    asked.wmState = X11Props::ask(window, wmState, wmState);
    asked.attributes = xcb_get_window_attributes(X11Props::connection(), window);
    return asked;
}

struct Seen
{
    std::optional<QList<quint32>> types;
    std::optional<QList<quint32>> states;
    std::optional<QList<quint32>> desktop;
    bool iconic = false;
    bool mapped = false;
};

Seen answerOf(const Asked &asked)
{
    Seen seen;
    seen.types = X11Props::answer(asked.types, XCB_ATOM_ATOM);
    seen.states = X11Props::answer(asked.states, XCB_ATOM_ATOM);
    seen.desktop = X11Props::answer(asked.desktop, XCB_ATOM_CARDINAL);
    const xcb_atom_t wmState = X11Props::atom("WM_STATE");
    const std::optional<QList<quint32>> state = X11Props::answer(asked.wmState, wmState);
    seen.iconic = state && !state->isEmpty() && state->first() == iconicState;
    X11Props::Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(X11Props::connection(), asked.attributes, nullptr));
    seen.mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    return seen;
}

// A window of another program that a taskbar would minimise now: on the current desktop (or on
// all), shown, an ordinary window that the taskbar lists.
bool hideable(const Seen &seen, std::optional<quint32> desktop)
{
    if (seen.types && hasAny(*seen.types, {"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_DESKTOP"}))
        return false;
    if (seen.states && hasAny(*seen.states, {"_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_SKIP_TASKBAR"}))
        return false;
    if (desktop && seen.desktop && !seen.desktop->isEmpty()) {
        const quint32 on = seen.desktop->first();
        if (on != allDesktops && on != *desktop)
            return false;
    }
    return !seen.iconic && seen.mapped;
}

// The window manager's windows, bottom first, and the current desktop: asked at once.
struct Desk
{
    QList<quint32> clients;
    std::optional<quint32> current;
};

Desk desk()
{
    const xcb_window_t root = X11Props::root();
    const xcb_get_property_cookie_t stackingAsked =
        X11Props::ask(root, X11Props::atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    const xcb_get_property_cookie_t listAsked = X11Props::ask(root, X11Props::atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    const xcb_get_property_cookie_t currentAsked =
        X11Props::ask(root, X11Props::atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    const std::optional<QList<quint32>> stacking = X11Props::answer(stackingAsked, XCB_ATOM_WINDOW);
    const std::optional<QList<quint32>> list = X11Props::answer(listAsked, XCB_ATOM_WINDOW);
    const std::optional<QList<quint32>> current = X11Props::answer(currentAsked, XCB_ATOM_CARDINAL);
    Desk d;
    d.clients = stacking ? *stacking : list.value_or(QList<quint32>());
    if (current && !current->isEmpty())
        d.current = current->first();
    return d;
}
} // namespace

bool OtherWindows::available()
{
    return X11Props::root() != 0;
}

int OtherWindows::hideOthers()
{
    if (!X11Props::root())
        return 0;
    const Desk now = desk();
    const QSet<xcb_window_t> own = ownWindows();
    QList<Asked> asked;
    for (const quint32 window : now.clients) {
        if (!own.contains(window))
            asked << askAbout(window);
    }
    const xcb_atom_t changeState = X11Props::atom("WM_CHANGE_STATE");
    QList<xcb_window_t> &hidden = hiddenByUs();
    int count = 0;
    for (const Asked &about : std::as_const(asked)) {
        if (!hideable(answerOf(about), now.current))
            continue;
        // ICCCM 4.1.4: a request to the window manager to iconify the window.
        const quint32 data[5] = {iconicState, 0, 0, 0, 0};
        X11Props::sendToRoot(about.window, changeState, data);
        hidden.removeAll(about.window);
        hidden.append(about.window);
        ++count;
    }
    return count;
}

int OtherWindows::showHidden(const QWindow *front)
{
    QList<xcb_window_t> windows;
    std::swap(windows, hiddenByUs());
    if (!X11Props::root())
        return 0;
    const QList<quint32> clients = desk().clients;
    const QSet<quint32> listed(clients.cbegin(), clients.cend());
    QList<Asked> asked;
    for (const xcb_window_t window : std::as_const(windows)) {
        if (listed.contains(window))
            asked << askAbout(window);
    }
    const xcb_atom_t activate = X11Props::atom("_NET_ACTIVE_WINDOW");
    int count = 0;
    for (const Asked &about : std::as_const(asked)) {
        // Brought back by the user already (a window gone is not listed).
        if (!answerOf(about).iconic)
            continue;
        const quint32 data[5] = {pagerSource, XCB_CURRENT_TIME, 0, 0, 0};
        X11Props::sendToRoot(about.window, activate, data);
        ++count;
    }
    // Each window brought back came to the front; the one the user chose "Show All" in goes back
    // there, as it was.
    if (count > 0 && front && front->handle()) {
        const quint32 data[5] = {pagerSource, XCB_CURRENT_TIME, 0, 0, 0};
        X11Props::sendToRoot(xcb_window_t(front->winId()), activate, data);
    }
    return count;
}
