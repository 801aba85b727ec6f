/*
 * Works out which other windows lie beneath the application's top-level windows and how much of
 * them shows through. take() reduces the application's windows to distinct top-levels with
 * border-inclusive rectangles. beneath() walks the root's children from bottom to top, keeping the
 * part of ours left visible and the area of the other windows under it. after() classifies the
 * screen once our windows should be shown, using the same walk. These calls wait on the connection
 * with plain xcb_*_reply calls.
 */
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
    // Wraps an xcb reply, which is allocated with malloc, so that free releases it.
    return {p, &free};
}
} // namespace

QList<xcb_window_t> stack(xcb_connection_t *c, xcb_window_t root)
{
    QList<xcb_window_t> out; // bottom to top
    // A failed query leaves the list empty.
    auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return out;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        out << children[i];
    return out;
}

Ours take(const QList<xcb_window_t> &windows)
{
    return take(X11Props::connection(), X11Props::root(), windows);
}

Ours take(xcb_connection_t *c, xcb_window_t root, const QList<xcb_window_t> &windows)
{
    Ours ours;
    if (!c || !root)
        return ours;
    for (xcb_window_t w : windows) {
        const xcb_window_t top = X11ClientWindows::topLevelOf(c, root, w);
        // A window with no top-level is skipped, and so is one whose top-level is already taken.
        // This keeps tops and rects parallel, so index k of one matches index k of the other.
        if (top == XCB_WINDOW_NONE || ours.tops.contains(top))
            continue;
        auto g = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
        if (!g)
            continue;
        ours.tops << top;
        // The border counts on both sides: a 100x50 window with a border of 1 gives a 102x52
        // rectangle.
        ours.rects << QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    }
    return ours;
}

namespace {
Others beneathIn(xcb_connection_t *c, xcb_window_t root, const QList<xcb_window_t> &stack, const Ours &ours)
{
    Others others;
    // Only what lay below the highest of ours can have been covered by it.
    qsizetype highest = -1;
    for (xcb_window_t top : ours.tops)
        highest = std::max(highest, stack.indexOf(top));
    // When none of ours is in the stack, every window counts as lying below ours.
    if (highest < 0)
        highest = stack.size();
    QList<xcb_get_window_attributes_cookie_t> attributes;
    QList<xcb_get_geometry_cookie_t> geometries;
    // Every request is sent before any reply is read, so the replies arrive together instead of
    // costing one round trip per window.
    for (xcb_window_t w : stack) {
        attributes << xcb_get_window_attributes(c, w);
        geometries << xcb_get_geometry(c, w);
    }
    auto screen = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr));
    QRegion shown; // of ours, bottom to top
    QRegion under; // the others' beneath ours
    for (qsizetype i = 0; i < stack.size(); ++i) {
        auto a = own(xcb_get_window_attributes_reply(c, attributes[i], nullptr));
        auto g = own(xcb_get_geometry_reply(c, geometries[i], nullptr));
        const bool viewable = a && g && a->map_state == XCB_MAP_STATE_VIEWABLE;
        if (const qsizetype k = ours.tops.indexOf(stack[i]); k >= 0) {
            // Once any of ours is found not viewable, oursShown stays false.
            others.oursShown = others.oursShown && viewable;
            shown += ours.rects[k];
            continue;
        }
        // Input-only windows draw nothing, so they neither cover ours nor count as beneath them.
        if (!viewable || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        const QRect r(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
        // Every viewable window met after one of ours covers that part of it, wherever it stands
        // relative to highest.
        shown -= r;
        // Windows at or above the highest of ours cannot be beneath it.
        if (i >= highest)
            continue;
        // A window counts as beneath only if it overlaps at least one rectangle of ours.
        if (std::any_of(ours.rects.begin(), ours.rects.end(), [&r](const QRect &mine) { return r.intersects(mine); })) {
            others.windows << stack[i];
            under += r;
        }
    }
    others.oursShown = others.oursShown
                       && std::all_of(ours.tops.begin(), ours.tops.end(), [&stack](xcb_window_t t) { return stack.contains(t); });
    // What shows through is the visible part of ours that lies over the others beneath, clipped to
    // the root's size when that can be read.
    others.uncovered = shown & under;
    if (screen)
        others.uncovered &= QRect(0, 0, screen->width, screen->height);
    return others;
}
} // namespace

Others beneath(xcb_connection_t *c, xcb_window_t root, const Ours &ours)
{
    if (!c || !root)
        return {};
    return beneathIn(c, root, stack(c, root), ours);
}

After after(const Ours &ours)
{
    xcb_connection_t *c = X11Props::connection();
    const xcb_window_t root = X11Props::root();
    // Without a connection, a root or any windows of ours, the answer is othersBeneath.
    if (!c || !root || ours.tops.isEmpty())
        return After::othersBeneath;
    const QList<xcb_window_t> stacked = stack(c, root);
    for (xcb_window_t top : ours.tops) {
        if (!stacked.contains(top))
            continue;
        auto a = own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, top), nullptr));
        // One of ours that is still in the stack and viewable is enough to answer framesShown.
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
            return After::framesShown;
    }
    // Otherwise the root stands alone only when no other window overlaps ours from beneath.
    return beneathIn(c, root, stacked, ours).windows.isEmpty() ? After::rootAlone : After::othersBeneath;
}
} // namespace X11Beneath
