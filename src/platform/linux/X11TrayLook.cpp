#include "platform/TrayLook.h"

#include "platform/linux/X11Props.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>

#include <cstdlib>
#include <memory>

namespace {
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The screen whose root window is ours, and its number (as the tray's selection names it).
const xcb_screen_t *ourScreen(xcb_connection_t *c, int *number = nullptr)
{
    int n = 0;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it), ++n) {
        if (it.data->root == X11Props::root()) {
            if (number)
                *number = n;
            return it.data;
        }
    }
    return nullptr;
}

// The window of the XEmbed tray: the owner of the screen's tray selection; 0 when none runs.
xcb_window_t trayManager(xcb_connection_t *c)
{
    int number = 0;
    if (!ourScreen(c, &number))
        return 0;
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(number);
    const xcb_atom_t selection = X11Props::atom(name.constData());
    if (!selection)
        return 0;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner ? owner->owner : 0;
}

// The rectangle of the top-level window (the panel) at a point of the root window.
std::optional<QRect> panelAt(xcb_connection_t *c, QPoint at)
{
    const xcb_window_t root = X11Props::root();
    Reply<xcb_translate_coordinates_reply_t> hit(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, root, root, int16_t(at.x()), int16_t(at.y())), nullptr));
    if (!hit || !hit->child)
        return std::nullopt;
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, hit->child), nullptr));
    if (!geometry)
        return std::nullopt;
    return QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                 geometry->height + 2 * geometry->border_width);
}

// The icon's rectangle in the root window's pixels.
QRect nativeRect(const QRect &icon)
{
    const QScreen *screen = QGuiApplication::screenAt(icon.center());
    const qreal scale = screen ? screen->devicePixelRatio() : 1.0;
    return QRect(qRound(icon.x() * scale), qRound(icon.y() * scale), qRound(icon.width() * scale),
                 qRound(icon.height() * scale));
}
} // namespace

namespace TrayLook {

std::optional<QColor> symbolicColour()
{
    xcb_connection_t *c = X11Props::connection();
    const xcb_window_t manager = c ? trayManager(c) : 0;
    if (!manager)
        return std::nullopt;
    // Foreground, error, warning and success colours, each as red, green and blue of 0 to 65535.
    const auto colours = X11Props::values(manager, X11Props::atom("_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL);
    if (!colours || colours->size() < 3)
        return std::nullopt;
    return QColor::fromRgbF(float(colours->at(0) / 65535.0), float(colours->at(1) / 65535.0),
                            float(colours->at(2) / 65535.0));
}

std::optional<QColor> panelColour(const QRect &icon)
{
    xcb_connection_t *c = X11Props::connection();
    if (!c || icon.isEmpty())
        return std::nullopt;
    const QRect own = nativeRect(icon);
    // Beside the icon, on the panel that holds it; what lies beyond the panel is not the panel.
    const int side = 48 * own.height() / qMax(1, icon.height());
    QRect area = own.adjusted(-side, -side / 6, side, side / 6);
    if (const std::optional<QRect> panel = panelAt(c, own.center()))
        area &= *panel;
    const xcb_screen_t *screen = ourScreen(c);
    if (!screen)
        return std::nullopt;
    area &= QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    if (area.isEmpty())
        return std::nullopt;
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, X11Props::root(), int16_t(area.x()), int16_t(area.y()),
                      uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr));
    // Depth 24 or 32 in 32-bit pixels, blue first: what every X server of today gives.
    if (!image || (image->depth != 24 && image->depth != 32)
        || xcb_get_image_data_length(image.get()) < area.width() * area.height() * 4
        || xcb_get_setup(c)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return std::nullopt;
    const uint8_t *data = xcb_get_image_data(image.get());
    // The icon's own pixels are left out, but for its outermost ring, where a tray seldom lets
    // an icon draw.
    const QRect inner = own.adjusted(1, 1, -1, -1);
    struct Bucket
    {
        int count = 0;
        quint64 red = 0, green = 0, blue = 0;
    };
    QHash<quint32, Bucket> buckets; // by 16 levels a channel
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            if (inner.contains(area.x() + x, area.y() + y))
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

} // namespace TrayLook
