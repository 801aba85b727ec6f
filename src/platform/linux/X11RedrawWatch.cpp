#include "platform/linux/X11RedrawWatch.h"

#include <QElapsedTimer>
#include <QHash>

#include <xcb/damage.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {
template<typename T>
std::unique_ptr<T, decltype(&std::free)> own(T *p)
{
    return {p, &std::free};
}

// Clients may draw in several requests: once what was uncovered is drawn, this long with no more
// drawing ends the watch.
constexpr int quietMs = 2;
} // namespace

struct X11RedrawWatch::Connection
{
    xcb_connection_t *c = nullptr;
    int stop = -1;                   // an eventfd that ends the thread
    quint8 damageEvent = 0;          // the DAMAGE extension's first event code
    QList<xcb_window_t> tops;        // ours not yet unmapped
    QHash<xcb_window_t, QPoint> origins; // the windows beneath and theirs, where they are on the root
    QRegion uncovered;               // what the clients beneath have to draw again
    QRegion exposed;                 // what the server told them to draw since ours went
    QRegion drawn;                   // what they drew since
    unsigned int marker = 0;         // the first request sent once ours were gone (0: not yet)
    Redrawn redrawn;

    ~Connection()
    {
        if (c)
            xcb_disconnect(c);
        if (stop >= 0)
            ::close(stop);
    }

    // Takes one event; whether it starts the quiet moment again (the marker, or drawing).
    //
    // Within the request that unmaps the last of ours the server tells the watch of the unmap,
    // then, window by window, paints the background of what it uncovered and sends that window
    // its Expose; the clients draw later, in requests of their own. Drawing counts where the
    // server had sent the window drawn into its Expose by then (no window's background lies in
    // another's exposed area), and anywhere once the marker was taken.
    bool take(const xcb_generic_event_t *e)
    {
        const quint8 type = e->response_type & 0x7f;
        if (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) {
            // Both events start with the window the event was selected on, then the window itself.
            const auto *n = reinterpret_cast<const xcb_unmap_notify_event_t *>(e);
            if (!tops.removeAll(n->window) || !tops.isEmpty() || marker != 0)
                return false;
            const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(c);
            xcb_discard_reply(c, cookie.sequence);
            xcb_flush(c);
            marker = cookie.sequence;
            return true;
        }
        if (marker == 0)
            return false;
        if (type == XCB_EXPOSE) {
            const auto *x = reinterpret_cast<const xcb_expose_event_t *>(e);
            if (const auto at = origins.constFind(x->window); at != origins.constEnd())
                exposed += QRect(x->x, x->y, x->width, x->height).translated(*at);
            return false;
        }
        if (type != damageEvent + XCB_DAMAGE_NOTIFY)
            return false;
        // Events carry the number of the last request of ours the server had taken.
        const auto *d = reinterpret_cast<const xcb_damage_notify_event_t *>(e);
        const QRect area = QRect(d->area.x, d->area.y, d->area.width, d->area.height).translated(d->geometry.x, d->geometry.y);
        drawn += e->full_sequence >= marker ? QRegion(area) : exposed & area;
        return true;
    }

    // Asks for the Expose events of the windows beneath and of every window within them, and
    // notes where each is.
    void watchExposures(const QList<xcb_window_t> &windows)
    {
        constexpr int deepest = 4, most = 256;
        const uint32_t exposure = XCB_EVENT_MASK_EXPOSURE;
        QList<xcb_get_geometry_cookie_t> geometries;
        for (xcb_window_t w : windows)
            geometries << xcb_get_geometry(c, w);
        QList<xcb_window_t> level;
        for (qsizetype i = 0; i < windows.size(); ++i) {
            auto g = own(xcb_get_geometry_reply(c, geometries[i], nullptr));
            if (!g)
                continue;
            origins.insert(windows[i], QPoint(g->x + g->border_width, g->y + g->border_width));
            level << windows[i];
        }
        for (int depth = 0; depth < deepest && !level.isEmpty() && origins.size() < most; ++depth) {
            for (xcb_window_t w : level)
                xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &exposure);
            QList<xcb_query_tree_cookie_t> trees;
            for (xcb_window_t w : level)
                trees << xcb_query_tree(c, w);
            QList<std::pair<xcb_window_t, QPoint>> children; // with their parent's place
            for (qsizetype i = 0; i < level.size(); ++i) {
                auto tree = own(xcb_query_tree_reply(c, trees[i], nullptr));
                if (!tree)
                    continue;
                const xcb_window_t *ids = xcb_query_tree_children(tree.get());
                for (int k = 0; k < xcb_query_tree_children_length(tree.get()); ++k)
                    children.append({ids[k], origins.value(level[i])});
            }
            QList<xcb_get_window_attributes_cookie_t> attributes;
            geometries.clear();
            for (const auto &[child, parent] : std::as_const(children)) {
                attributes << xcb_get_window_attributes(c, child);
                geometries << xcb_get_geometry(c, child);
            }
            level.clear();
            for (qsizetype i = 0; i < children.size() && origins.size() < most; ++i) {
                auto a = own(xcb_get_window_attributes_reply(c, attributes[i], nullptr));
                auto g = own(xcb_get_geometry_reply(c, geometries[i], nullptr));
                if (!a || !g || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
                    continue;
                origins.insert(children[i].first,
                               children[i].second + QPoint(g->x + g->border_width, g->y + g->border_width));
                level << children[i].first;
            }
        }
    }
};

std::unique_ptr<X11RedrawWatch> X11RedrawWatch::start(const X11Beneath::Ours &ours, const X11Beneath::Others &others,
                                                      Redrawn redrawn)
{
    if (ours.tops.isEmpty() || others.windows.isEmpty() || !others.oursShown)
        return nullptr;
    auto x = std::make_unique<Connection>();
    x->c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x->c))
        return nullptr;
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(x->c, &xcb_damage_id);
    if (!damage || !damage->present)
        return nullptr;
    x->damageEvent = damage->first_event;
    std::free(xcb_damage_query_version_reply(x->c, xcb_damage_query_version(x->c, 1, 1), nullptr));
    for (xcb_window_t w : others.windows)
        xcb_damage_create(x->c, xcb_generate_id(x->c), w, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (xcb_window_t top : ours.tops)
        xcb_change_window_attributes(x->c, top, XCB_CW_EVENT_MASK, &structure);
    x->watchExposures(others.windows);
    // Once this round trip is done the server reports every unmap of ours. A window gone by then
    // (an error, which the thread passes over) is waited for until the caller's time is up.
    std::free(xcb_get_input_focus_reply(x->c, xcb_get_input_focus(x->c), nullptr));
    if (xcb_connection_has_error(x->c))
        return nullptr;
    x->stop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (x->stop < 0)
        return nullptr;
    x->tops = ours.tops;
    x->uncovered = others.uncovered;
    x->redrawn = std::move(redrawn);
    return std::unique_ptr<X11RedrawWatch>(new X11RedrawWatch(std::move(x)));
}

X11RedrawWatch::X11RedrawWatch(std::unique_ptr<Connection> connection) : m_x(std::move(connection))
{
    m_thread = std::thread([this] { run(); });
}

X11RedrawWatch::~X11RedrawWatch()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_x->stop, &one, sizeof one);
    m_thread.join();
}

void X11RedrawWatch::run()
{
    Connection &x = *m_x;
    QElapsedTimer sinceDrawn;
    pollfd fds[2] = {{xcb_get_file_descriptor(x.c), POLLIN, 0}, {x.stop, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t *e = xcb_poll_for_event(x.c)) {
            if (x.take(e))
                sinceDrawn.start();
            std::free(e);
        }
        if (xcb_connection_has_error(x.c))
            return;
        int timeout = -1;
        if (sinceDrawn.isValid() && (x.uncovered - x.drawn).isEmpty()) {
            timeout = quietMs - int(sinceDrawn.elapsed());
            if (timeout <= 0) {
                x.redrawn();
                return;
            }
        }
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
    }
}
