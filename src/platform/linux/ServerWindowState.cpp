/*
 * Reads how the X server sees a Qt window: whether it is mapped, bypasses the window manager,
 * takes focus or has the input focus, its _NET_WM_STATE flags and its place in _NET_CLIENT_LIST.
 * It also counts the viewable windows of other processes stacked beneath its top-level window.
 * Every reply comes through X11Asked::replyTo, so on the main thread each wait is bounded, and a
 * missing reply counts as absent rather than stalling. Replies are buffers allocated by xcb and
 * are released through the Free deleter.
 */
#include "platform/ServerWindowState.h"

#include "platform/linux/X11ClientWindows.h"
#include "platform/linux/X11Asked.h"
#include "platform/linux/X11Props.h"

#include <QCoreApplication>
#include <QWindow>

#include <cstdlib>
#include <memory>

namespace ServerWindowState {
namespace {
// xcb replies are allocated with malloc, so they are released with std::free.
struct Free
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

QList<xcb_window_t> childrenOf(xcb_connection_t *c, xcb_window_t w)
{
    // A failed or unanswered query gives an empty list.
    Reply<xcb_query_tree_reply_t> tree(static_cast<xcb_query_tree_reply_t *>(X11Asked::replyTo(c, xcb_query_tree(c, w).sequence)));
    if (!tree)
        return {};
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    return QList<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

bool viewable(xcb_connection_t *c, xcb_window_t w)
{
    Reply<xcb_get_window_attributes_reply_t> a(static_cast<xcb_get_window_attributes_reply_t *>(X11Asked::replyTo(c, xcb_get_window_attributes(c, w).sequence)));
    // A missing reply counts as not viewable.
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The client window the window manager keeps in a top-level window of the root (the top-level
// window itself or a descendant a few levels down, carrying WM_STATE); none for a window it
// does not keep.
xcb_window_t managedClient(xcb_connection_t *c, xcb_window_t top)
{
    const xcb_atom_t wmState = X11Props::atom("WM_STATE");
    QList<xcb_window_t> level{top};
    // The search is breadth-first: depth 0 checks top itself and depths 1 to 3 check descendants,
    // so a client nested deeper than three levels is not found.
    for (int depth = 0; depth < 4 && !level.isEmpty(); ++depth) {
        QList<xcb_window_t> next;
        for (const xcb_window_t w : std::as_const(level)) {
            if (X11Props::values(w, wmState, wmState))
                return w;
            next += childrenOf(c, w);
        }
        level = next;
    }
    return XCB_WINDOW_NONE;
}

bool hasState(const QList<quint32> &states, const char *name)
{
    return states.contains(X11Props::atom(name));
}
} // namespace

std::optional<State> read(const QWindow *window)
{
    xcb_connection_t *c = X11Props::connection();
    const xcb_window_t root = X11Props::root();
    // Without a connection, a root or a native handle for the window there is nothing to ask.
    if (!c || !root || !window || !window->handle())
        return std::nullopt;
    const auto w = xcb_window_t(window->winId());
    State s;
    {
        Reply<xcb_get_window_attributes_reply_t> a(
            static_cast<xcb_get_window_attributes_reply_t *>(X11Asked::replyTo(c, xcb_get_window_attributes(c, w).sequence)));
        // If the window's own attributes cannot be read, the whole read fails rather than
        // returning a partial state.
        if (!a)
            return std::nullopt;
        s.mapped = a->map_state == XCB_MAP_STATE_VIEWABLE;
        s.bypassesManager = a->override_redirect;
    }
    // WM_HINTS: flags, then input; the input field counts only with its flag (bit 0).
    if (const auto hints = X11Props::values(w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS); hints && hints->size() >= 2)
        s.takesFocus = !(hints->at(0) & 1) || hints->at(1) != 0;
    {
        Reply<xcb_get_input_focus_reply_t> f(static_cast<xcb_get_input_focus_reply_t *>(X11Asked::replyTo(c, xcb_get_input_focus(c).sequence)));
        // A missing focus reply counts as not focused.
        s.focused = f && f->focus == w;
    }
    const QList<quint32> states =
        X11Props::values(w, X11Props::atom("_NET_WM_STATE"), XCB_ATOM_ATOM).value_or(QList<quint32>());
    s.below = hasState(states, "_NET_WM_STATE_BELOW");
    s.skipsTaskbar = hasState(states, "_NET_WM_STATE_SKIP_TASKBAR");
    // A missing property reads as an empty list, so the window is then not listed.
    s.listed = X11Props::values(root, X11Props::atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)
                   .value_or(QList<quint32>())
                   .contains(w);

    // The root's children bottom first: every mapped one above ours that holds a client of
    // another program.
    const xcb_window_t top = X11ClientWindows::topLevelOf(c, root, w);
    const QList<xcb_window_t> stack = childrenOf(c, root);
    // The result is -1 when the top-level is not among the root's children, and the loop below
    // then counts nothing.
    const qsizetype at = stack.indexOf(top);
    const xcb_atom_t pidAtom = X11Props::atom("_NET_WM_PID");
    const auto ours = quint32(QCoreApplication::applicationPid());
    // Indices below at are the windows stacked beneath ours, because the root's children come
    // bottom first.
    for (qsizetype i = 0; i >= 0 && i < at; ++i) {
        if (!viewable(c, stack.at(i)))
            continue;
        // A window with no WM_STATE client within the searched depths is not counted.
        const xcb_window_t client = managedClient(c, stack.at(i));
        // Only managed clients whose _NET_WM_PID differs from this process's pid are counted.
        if (client != XCB_WINDOW_NONE && X11Props::value(client, pidAtom, XCB_ATOM_CARDINAL) != ours)
            ++s.othersBelow;
    }
    return s;
}

} // namespace ServerWindowState
