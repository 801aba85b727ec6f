#include "platform/linux/X11Beneath.h"

#include "platform/linux/X11ClientWindows.h"
#include "platform/linux/X11Props.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace X11Beneath {
namespace {
template<typename T>
std::unique_ptr<T, decltype(&free)> own(T *p)
{
    return {p, &free};
}

QList<xcb_window_t> rootChildren(xcb_connection_t *c, xcb_window_t root)
{
    QList<xcb_window_t> out; // bottom to top
    auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return out;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        out << children[i];
    return out;
}
} // namespace

Ours take(const QList<xcb_window_t> &windows)
{
    Ours ours;
    xcb_connection_t *c = X11Props::connection();
    const xcb_window_t root = X11Props::root();
    if (!c || !root)
        return ours;
    for (xcb_window_t w : windows) {
        const xcb_window_t top = X11ClientWindows::topLevelOf(c, root, w);
        if (top == XCB_WINDOW_NONE || ours.tops.contains(top))
            continue;
        auto g = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
        if (!g)
            continue;
        ours.tops << top;
        ours.rects << QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    }
    return ours;
}

After after(const Ours &ours)
{
    xcb_connection_t *c = X11Props::connection();
    const xcb_window_t root = X11Props::root();
    if (!c || !root || ours.tops.isEmpty())
        return After::othersBeneath;
    const QList<xcb_window_t> stack = rootChildren(c, root);
    for (xcb_window_t top : ours.tops) {
        if (!stack.contains(top))
            continue;
        auto a = own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, top), nullptr));
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
            return After::framesShown;
    }
    // Only what lay below the highest of ours can have been covered by it.
    qsizetype highest = -1;
    for (xcb_window_t top : ours.tops)
        highest = std::max(highest, stack.indexOf(top));
    if (highest < 0)
        highest = stack.size();
    QList<xcb_get_window_attributes_cookie_t> attributes;
    QList<xcb_get_geometry_cookie_t> geometries;
    for (qsizetype i = 0; i < highest; ++i) {
        attributes << xcb_get_window_attributes(c, stack[i]);
        geometries << xcb_get_geometry(c, stack[i]);
    }
    After found = After::rootAlone;
    for (qsizetype i = 0; i < highest; ++i) {
        auto a = own(xcb_get_window_attributes_reply(c, attributes[i], nullptr));
        auto g = own(xcb_get_geometry_reply(c, geometries[i], nullptr));
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        const QRect r(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
        for (const QRect &mine : ours.rects) {
            if (r.intersects(mine))
                found = After::othersBeneath;
        }
    }
    return found;
}
} // namespace X11Beneath
