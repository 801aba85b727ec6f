/*
 * Lists the viewable client windows on the screen, topmost first, each with its frame's rectangle
 * on the root window, its process id and its application class. Clients come from the root's
 * _NET_CLIENT_LIST_STACKING property or, when that is empty, from a walk of the window tree for
 * WM_STATE. Every reply is awaited through X11Asked::replyTo and freed by the Reply owner, and
 * list sends its requests for all windows before reading any reply.
 */
#include "platform/linux/X11ClientWindows.h"
#include "platform/linux/X11Asked.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace X11ClientWindows {

namespace {

// xcb hands each reply over in memory the caller must release with free; this owner does that when
// it leaves scope, also on early returns.
template<typename T>
using Reply = std::unique_ptr<T, decltype(&free)>;

template<typename T>
Reply<T> own(T *p)
{
    return Reply<T>(p, &free);
}

QList<quint32> windowProperty(xcb_connection_t *conn, xcb_window_t w, xcb_atom_t prop)
{
    QList<quint32> out;
    // Reads up to 1<<16 32-bit items of type WINDOW; a missing property or any format but 32 gives
    // an empty list, and the byte length divided by 4 is the item count.
    auto r = own(static_cast<xcb_get_property_reply_t *>(X11Asked::replyTo(conn, xcb_get_property(conn, 0, w, prop, XCB_ATOM_WINDOW, 0, 1 << 16).sequence)));
    if (r && r->format == 32) {
        const auto *v = static_cast<const quint32 *>(xcb_get_property_value(r.get()));
        const int n = xcb_get_property_value_length(r.get()) / 4;
        for (int i = 0; i < n; ++i)
            out.append(v[i]);
    }
    return out;
}

bool hasProperty(xcb_connection_t *conn, xcb_window_t w, xcb_atom_t prop)
{
    // A length of zero fetches no data: only the reply's type is needed, which is XCB_NONE when
    // the window lacks the property.
    auto r = own(static_cast<xcb_get_property_reply_t *>(X11Asked::replyTo(conn, xcb_get_property(conn, 0, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 0).sequence)));
    return r && r->type != XCB_NONE;
}

QList<xcb_window_t> children(xcb_connection_t *conn, xcb_window_t w)
{
    QList<xcb_window_t> out;
    // A window gone meanwhile fails the query and yields no children.
    auto r = own(static_cast<xcb_query_tree_reply_t *>(X11Asked::replyTo(conn, xcb_query_tree(conn, w).sequence)));
    if (!r)
        return out;
    const xcb_window_t *c = xcb_query_tree_children(r.get());
    for (int i = 0; i < xcb_query_tree_children_length(r.get()); ++i)
        out.append(c[i]);
    return out;
}

// Bottom to top, like the stacking list.
QList<xcb_window_t> clientsFromTree(xcb_connection_t *conn, xcb_window_t root)
{
    // A root child with WM_STATE is a client itself; otherwise it is taken as a frame, and its
    // first child with WM_STATE is the client inside it.
    const xcb_atom_t wmState = atom(conn, "WM_STATE");
    QList<xcb_window_t> out;
    for (xcb_window_t top : children(conn, root)) {
        if (hasProperty(conn, top, wmState)) {
            out.append(top);
            continue;
        }
        for (xcb_window_t c : children(conn, top))
            if (hasProperty(conn, c, wmState)) {
                out.append(c);
                break;
            }
    }
    return out;
}

} // namespace

xcb_atom_t atom(xcb_connection_t *conn, const char *name)
{
    auto r = own(static_cast<xcb_intern_atom_reply_t *>(X11Asked::replyTo(conn, xcb_intern_atom(conn, 0, uint16_t(strlen(name)), name).sequence)));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Climbs parent links until the parent is the root. For client C inside frame F, the first query
// gives F and the second finds the root above F, so F is returned. A failed query or more than 64
// levels gives XCB_WINDOW_NONE.
xcb_window_t topLevelOf(xcb_connection_t *conn, xcb_window_t root, xcb_window_t window)
{
    xcb_window_t w = window;
    for (int depth = 0; depth < 64; ++depth) {
        auto r = own(static_cast<xcb_query_tree_reply_t *>(X11Asked::replyTo(conn, xcb_query_tree(conn, w).sequence)));
        if (!r)
            return XCB_WINDOW_NONE;
        if (r->parent == root || r->parent == XCB_WINDOW_NONE)
            return w;
        w = r->parent;
    }
    return XCB_WINDOW_NONE;
}

QList<ScreenWindow> list(xcb_connection_t *conn, xcb_window_t root)
{
    // The three names asked at once: one wait for the server, not three.
    const char *const names[] = {"_NET_CLIENT_LIST_STACKING", "_NET_FRAME_EXTENTS", "_NET_WM_PID"};
    xcb_intern_atom_cookie_t interned[3];
    for (int i = 0; i < 3; ++i)
        interned[i] = xcb_intern_atom(conn, 0, uint16_t(strlen(names[i])), names[i]);
    xcb_atom_t atoms[3];
    for (int i = 0; i < 3; ++i) {
        auto r = own(static_cast<xcb_intern_atom_reply_t *>(X11Asked::replyTo(conn, interned[i].sequence)));
        atoms[i] = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    QList<xcb_window_t> clients = windowProperty(conn, root, atoms[0]);
    if (clients.isEmpty())
        clients = clientsFromTree(conn, root);

    const xcb_atom_t extentsAtom = atoms[1];
    const xcb_atom_t pidAtom = atoms[2];
    struct Pending
    {
        xcb_window_t id;
        xcb_get_window_attributes_cookie_t attrs;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_property_cookie_t extents, pid, wmClass;
    };
    // Ask everything first, then read the answers: one round trip for the whole list.
    QList<Pending> pending;
    for (xcb_window_t w : clients)
        pending.append({w, xcb_get_window_attributes(conn, w), xcb_get_geometry(conn, w),
                        xcb_translate_coordinates(conn, w, root, 0, 0),
                        xcb_get_property(conn, 0, w, extentsAtom, XCB_ATOM_CARDINAL, 0, 4),
                        xcb_get_property(conn, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                        xcb_get_property(conn, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256)});

    QList<ScreenWindow> windows;
    for (const Pending &p : pending) {
        auto attrs = own(static_cast<xcb_get_window_attributes_reply_t *>(X11Asked::replyTo(conn, p.attrs.sequence)));
        auto geometry = own(static_cast<xcb_get_geometry_reply_t *>(X11Asked::replyTo(conn, p.geometry.sequence)));
        auto origin = own(static_cast<xcb_translate_coordinates_reply_t *>(X11Asked::replyTo(conn, p.origin.sequence)));
        auto extents = own(static_cast<xcb_get_property_reply_t *>(X11Asked::replyTo(conn, p.extents.sequence)));
        auto pid = own(static_cast<xcb_get_property_reply_t *>(X11Asked::replyTo(conn, p.pid.sequence)));
        auto wmClass = own(static_cast<xcb_get_property_reply_t *>(X11Asked::replyTo(conn, p.wmClass.sequence)));
        // All six replies are read before this test, so that none is left on the connection when a
        // window is skipped.
        if (!attrs || !geometry || !origin || attrs->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        ScreenWindow w;
        w.id = p.id;
        // The client's origin on the root and its size, before the manager's decorations are
        // added.
        QRect frame(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        if (extents && extents->format == 32 && xcb_get_property_value_length(extents.get()) == 16) {
            const auto *e = static_cast<const quint32 *>(xcb_get_property_value(extents.get()));
            // Window at (100,50), 400x300, with extents 2,2,24,2 becomes a frame at (98,26),
            // 404x326.
            frame.adjust(-int(e[0]), -int(e[2]), int(e[1]), int(e[3])); // left, right, top, bottom
        }
        w.frame = frame;
        if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4)
            w.pid = *static_cast<const quint32 *>(xcb_get_property_value(pid.get()));
        if (wmClass && wmClass->format == 8) {
            const QByteArray raw(static_cast<const char *>(xcb_get_property_value(wmClass.get())),
                                 xcb_get_property_value_length(wmClass.get()));
            // WM_CLASS holds the instance and class names, each ended by a NUL: "foo\0Foo\0" gives
            // "Foo", and a single name is used as it is.
            const QList<QByteArray> parts = raw.split('\0');
            w.appClass = QString::fromUtf8(parts.size() > 1 ? parts.at(1) : parts.value(0));
        }
        // The source runs bottom to top; prepending puts the topmost window first.
        windows.prepend(w); // the lists run bottom to top
    }
    return windows;
}

} // namespace X11ClientWindows
