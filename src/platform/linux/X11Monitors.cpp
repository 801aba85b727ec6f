#include "platform/linux/X11Monitors.h"
#include "platform/linux/X11Asked.h"

#include <QHash>

#include <xcb/randr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace X11Monitors {

// Monitor names by atom. An atom keeps its name for as long as the server runs, so each is asked
// once: the monitor list is read on every capture, and from the grab threads too.
static QString atomName(xcb_connection_t *conn, xcb_atom_t atom)
{
    static std::mutex lock;
    static QHash<xcb_atom_t, QString> names;
    {
        std::lock_guard guard(lock);
        const auto it = names.constFind(atom);
        if (it != names.constEnd())
            return *it;
    }
    xcb_get_atom_name_reply_t *r = static_cast<xcb_get_atom_name_reply_t *>(X11Asked::replyTo(conn, xcb_get_atom_name(conn, atom).sequence));
    if (!r)
        return {};
    const QString name = QString::fromUtf8(xcb_get_atom_name_name(r), xcb_get_atom_name_name_length(r));
    free(r);
    std::lock_guard guard(lock);
    names.insert(atom, name);
    return name;
}

QList<X11Monitor> list(xcb_connection_t *conn, xcb_screen_t *screen)
{
    QList<X11Monitor> monitors;
    xcb_randr_query_version_reply_t *version =
        static_cast<xcb_randr_query_version_reply_t *>(X11Asked::replyTo(conn, xcb_randr_query_version(conn, 1, 5).sequence));
    const bool hasMonitors = version && (version->major_version > 1 || version->minor_version >= 5);
    free(version);
    if (hasMonitors) {
        xcb_randr_get_monitors_reply_t *reply =
            static_cast<xcb_randr_get_monitors_reply_t *>(X11Asked::replyTo(conn, xcb_randr_get_monitors(conn, screen->root, 1).sequence));
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t *m = it.data;
                X11Monitor monitor;
                monitor.id = m->nOutput > 0 ? xcb_randr_monitor_info_outputs(m)[0] : m->name;
                monitor.name = atomName(conn, m->name);
                monitor.rect = QRect(m->x, m->y, m->width, m->height);
                monitor.primary = m->primary;
                monitors.append(monitor);
            }
            free(reply);
        }
    }
    if (monitors.isEmpty())
        monitors.append({screen->root, QString(), QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels), true});
    return monitors;
}

const X11Monitor *match(const QList<X11Monitor> &monitors, const QString &name, const QRect &geometry, double scale)
{
    for (const X11Monitor &m : monitors) {
        if (!name.isEmpty() && m.name == name)
            return &m;
    }
    // Qt rounds the size in points, so the product may miss the pixels by up to half a point.
    const double slack = std::max(scale, 1.0) / 2 + 0.5;
    for (const X11Monitor &m : monitors) {
        if (m.rect.topLeft() == geometry.topLeft() && std::abs(m.rect.width() - geometry.width() * scale) <= slack
            && std::abs(m.rect.height() - geometry.height() * scale) <= slack)
            return &m;
    }
    return nullptr;
}

} // namespace X11Monitors
