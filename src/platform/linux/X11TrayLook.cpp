#include "platform/TrayLook.h"
#include "platform/linux/X11Asked.h"

#include "platform/linux/X11Beneath.h"
#include "platform/linux/X11ClientWindows.h"

#include <QHash>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The calling thread's own connection to the X server, made on first use and again after it
// broke; it goes with the thread.
struct ThreadConnection
{
    xcb_connection_t *c = nullptr;
    const xcb_screen_t *screen = nullptr;
    int screenNumber = 0;

    ~ThreadConnection()
    {
        if (c)
            xcb_disconnect(c);
    }

    bool open()
    {
        if (c && !xcb_connection_has_error(c))
            return true;
        if (c)
            xcb_disconnect(c);
        screen = nullptr;
        int number = 0;
        c = xcb_connect(nullptr, &number);
        if (xcb_connection_has_error(c))
            return false;
        screenNumber = number;
        for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it), --number) {
            if (number == 0) {
                screen = it.data;
                break;
            }
        }
        return screen != nullptr;
    }

    xcb_atom_t atom(const QByteArray &name)
    {
        Reply<xcb_intern_atom_reply_t> r(
            static_cast<xcb_intern_atom_reply_t *>(X11Asked::replyTo(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()).sequence)));
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
};

ThreadConnection &threadConnection()
{
    thread_local ThreadConnection connection;
    return connection;
}

// Where a window shows on the root window; empty when it is not shown (or gone).
QRect shownAt(xcb_connection_t *c, xcb_window_t root, xcb_window_t window)
{
    const auto attributesCookie = xcb_get_window_attributes(c, window);
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto placeCookie = xcb_translate_coordinates(c, window, root, 0, 0);
    Reply<xcb_get_window_attributes_reply_t> attributes(static_cast<xcb_get_window_attributes_reply_t *>(X11Asked::replyTo(c, attributesCookie.sequence)));
    Reply<xcb_get_geometry_reply_t> geometry(static_cast<xcb_get_geometry_reply_t *>(X11Asked::replyTo(c, geometryCookie.sequence)));
    Reply<xcb_translate_coordinates_reply_t> place(static_cast<xcb_translate_coordinates_reply_t *>(X11Asked::replyTo(c, placeCookie.sequence)));
    if (!attributes || !geometry || !place || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return {};
    return QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
}

// The foreground colour the tray (the owner of the screen's tray selection) names.
std::optional<QColor> symbolicColour(ThreadConnection &x)
{
    const xcb_atom_t selection = x.atom("_NET_SYSTEM_TRAY_S" + QByteArray::number(x.screenNumber));
    if (selection == XCB_ATOM_NONE)
        return std::nullopt;
    Reply<xcb_get_selection_owner_reply_t> owner(
        static_cast<xcb_get_selection_owner_reply_t *>(X11Asked::replyTo(x.c, xcb_get_selection_owner(x.c, selection).sequence)));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return std::nullopt;
    // Foreground, error, warning and success colours, each as red, green and blue of 0 to 65535.
    Reply<xcb_get_property_reply_t> colours(static_cast<xcb_get_property_reply_t *>(X11Asked::replyTo(x.c, xcb_get_property(x.c, 0, owner->owner, x.atom("_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL, 0, 12).sequence)));
    if (!colours || colours->format != 32 || xcb_get_property_value_length(colours.get()) < 12)
        return std::nullopt;
    const auto *v = static_cast<const quint32 *>(xcb_get_property_value(colours.get()));
    return QColor::fromRgbF(float(v[0] / 65535.0), float(v[1] / 65535.0), float(v[2] / 65535.0));
}

// The panel: the top-level window (a child of the root window) that shows at a point.
struct Panel
{
    xcb_window_t top = XCB_WINDOW_NONE;
    QRect rect;
};
std::optional<Panel> panelAt(xcb_connection_t *c, xcb_window_t root, QPoint at)
{
    Reply<xcb_translate_coordinates_reply_t> hit(static_cast<xcb_translate_coordinates_reply_t *>(X11Asked::replyTo(c, xcb_translate_coordinates(c, root, root, int16_t(at.x()), int16_t(at.y())).sequence)));
    if (!hit || !hit->child)
        return std::nullopt;
    Reply<xcb_get_geometry_reply_t> geometry(static_cast<xcb_get_geometry_reply_t *>(X11Asked::replyTo(c, xcb_get_geometry(c, hit->child).sequence)));
    if (!geometry)
        return std::nullopt;
    return Panel{hit->child, QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                                   geometry->height + 2 * geometry->border_width)};
}

// Whether one of our windows shows over a part of the panel (above it, or where the panel is
// not known, anywhere there).
bool oursOver(xcb_connection_t *c, xcb_window_t root, const QList<quint32> &ownWindows, const QRect &area,
              xcb_window_t panel)
{
    const QList<xcb_window_t> stack = X11Beneath::stack(c, root);
    const qsizetype panelAt = stack.indexOf(panel);
    for (quint32 w : ownWindows) {
        const xcb_window_t top = X11ClientWindows::topLevelOf(c, root, w);
        if (top == XCB_WINDOW_NONE || (panelAt >= 0 && stack.indexOf(top) < panelAt))
            continue;
        if (shownAt(c, root, top).intersects(area))
            return true;
    }
    return false;
}

// The most common colour of an area of the screen, a rectangle within it left out.
std::optional<QColor> commonColour(xcb_connection_t *c, xcb_window_t root, const QRect &area, const QRect &without)
{
    Reply<xcb_get_image_reply_t> image(static_cast<xcb_get_image_reply_t *>(X11Asked::replyTo(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(area.x()), int16_t(area.y()),
                      uint16_t(area.width()), uint16_t(area.height()), ~0u).sequence)));
    // Depth 24 or 32 in 32-bit pixels, blue first: what every X server of today gives.
    if (!image || (image->depth != 24 && image->depth != 32)
        || xcb_get_image_data_length(image.get()) < area.width() * area.height() * 4
        || xcb_get_setup(c)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return std::nullopt;
    const uint8_t *data = xcb_get_image_data(image.get());
    struct Bucket
    {
        int count = 0;
        quint64 red = 0, green = 0, blue = 0;
    };
    QHash<quint32, Bucket> buckets; // by 16 levels a channel
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            if (without.contains(area.x() + x, area.y() + y))
                continue;
            const uint8_t *p = data + (std::size_t(y) * area.width() + x) * 4;
            const quint32 key = (p[2] >> 4) << 8 | (p[1] >> 4) << 4 | (p[0] >> 4);
            Bucket &b = buckets[key];
            ++b.count;
            b.red += p[2];
            b.green += p[1];
            b.blue += p[0];
        }
    }
    if (buckets.isEmpty())
        return std::nullopt;
    auto most = buckets.constBegin();
    for (auto it = buckets.constBegin(); it != buckets.constEnd(); ++it)
        if (it->count > most->count)
            most = it;
    const quint64 n = quint64(most->count);
    return QColor(int(most->red / n), int(most->green / n), int(most->blue / n));
}
} // namespace

namespace TrayLook {

Seen see(quint32 iconWindow, const QList<quint32> &ownWindows, const QRect &lastSeen, bool look)
{
    Seen seen;
    ThreadConnection &x = threadConnection();
    if (!x.open())
        return seen;
    const xcb_window_t root = x.screen->root;
    if (iconWindow)
        seen.icon = shownAt(x.c, root, iconWindow);
    if (!look && seen.icon == lastSeen)
        return seen;
    seen.looked = true;
    seen.symbolic = symbolicColour(x);
    const QRect own = seen.icon;
    if (own.isEmpty())
        return seen;
    // Beside the icon, on the panel that holds it (what lies beyond the panel is not the panel),
    // two icons' heights to either side.
    const int side = 2 * own.height();
    QRect area = own.adjusted(-side, -side / 6, side, side / 6);
    const std::optional<Panel> panel = panelAt(x.c, root, own.center());
    if (panel)
        area &= panel->rect;
    area &= QRect(0, 0, x.screen->width_in_pixels, x.screen->height_in_pixels);
    if (area.isEmpty())
        return seen;
    // What shows there may be a window of ours (an overlay's dim): that is not the panel.
    if (oursOver(x.c, root, ownWindows, area, panel ? panel->top : xcb_window_t(XCB_WINDOW_NONE))) {
        seen.oursOver = true;
        return seen;
    }
    // The icon's own pixels are left out, but for its outermost ring, where a tray seldom lets
    // an icon draw.
    seen.panel = commonColour(x.c, root, area, own.adjusted(1, 1, -1, -1));
    return seen;
}

} // namespace TrayLook
