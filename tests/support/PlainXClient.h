#pragma once
// A plain X client of the test's own, on the display DISPLAY names: our windows' frames as other
// programs see them, and panels that keep windows out of an edge of the screen, as a desktop's
// bars do.
#include <QList>
#include <QRect>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

class PlainXClient
{
public:
    PlainXClient() : c(xcb_connect(nullptr, nullptr)), root(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root) {}
    ~PlainXClient() { xcb_disconnect(c); }
    PlainXClient(const PlainXClient &) = delete;
    PlainXClient &operator=(const PlainXClient &) = delete;

    // The twelve values of _NET_WM_STRUT_PARTIAL: left, right, top, bottom, then the start and
    // end of each band (left, right: rows; top, bottom: columns).
    using Strut = std::array<uint32_t, 12>;

    xcb_atom_t atom(const char *name) const
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
        return r ? r->atom : 0;
    }
    QList<uint32_t> cardinals(xcb_window_t w, const char *name) const
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom(name), XCB_ATOM_CARDINAL, 0, 64), nullptr),
            &std::free);
        QList<uint32_t> values;
        if (r && r->format == 32) {
            const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(r.get()));
            for (int i = 0; i < xcb_get_property_value_length(r.get()) / 4; ++i)
                values << v[i];
        }
        return values;
    }
    // The window the window is kept above (its WM_TRANSIENT_FOR); 0 for none.
    xcb_window_t transientFor(xcb_window_t w) const
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), nullptr),
            &std::free);
        return r && r->format == 32 && xcb_get_property_value_length(r.get()) == 4
                   ? *static_cast<const xcb_window_t *>(xcb_get_property_value(r.get()))
                   : 0;
    }
    // The window's frame on the root window, the window manager's borders included; empty until
    // the manager has framed it.
    QRect frame(xcb_window_t w, QRect *client = nullptr) const
    {
        const QList<uint32_t> extents = cardinals(w, "_NET_FRAME_EXTENTS");
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &std::free);
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> t(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr), &std::free);
        if (extents.size() != 4 || !g || !t)
            return {};
        if (client)
            *client = QRect(t->dst_x, t->dst_y, g->width, g->height);
        return QRect(t->dst_x - int(extents[0]), t->dst_y - int(extents[2]), g->width + int(extents[0] + extents[1]),
                     g->height + int(extents[2] + extents[3]));
    }
    // The window's rectangle on the root window, without any frame (a menu or a tool tip has
    // none); empty when it cannot be read.
    QRect geometry(xcb_window_t w) const
    {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &std::free);
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> t(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr), &std::free);
        if (!g || !t)
            return {};
        return QRect(t->dst_x, t->dst_y, g->width, g->height);
    }
    // A dock window at geometry that reserves what strut says, mapped: dark grey, where it says
    // it is (a window manager places a window that does not say so as it likes).
    xcb_window_t panel(const QRect &geometry, const Strut &strut)
    {
        const xcb_window_t w = xcb_generate_id(c);
        const uint32_t grey = 0x303030;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, int16_t(geometry.x()), int16_t(geometry.y()),
                          uint16_t(geometry.width()), uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &grey);
        // WM_NORMAL_HINTS: the position and size were given by the user.
        std::array<uint32_t, 18> hints{};
        hints[0] = 1 | 2; // USPosition, USSize
        hints[1] = uint32_t(geometry.x());
        hints[2] = uint32_t(geometry.y());
        hints[3] = uint32_t(geometry.width());
        hints[4] = uint32_t(geometry.height());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                            uint32_t(hints.size()), hints.data());
        const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12,
                            strut.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut.data());
        xcb_map_window(c, w);
        xcb_flush(c);
        return w;
    }
    void destroy(xcb_window_t w)
    {
        xcb_destroy_window(c, w);
        xcb_flush(c);
    }

private:
    xcb_connection_t *c;
    xcb_window_t root;
};
