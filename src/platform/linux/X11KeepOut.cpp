#include "platform/linux/X11KeepOut.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegion>

#include <xcb/composite.h>
#include <xcb/damage.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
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

struct X11KeepOut::Connection
{
    xcb_connection_t *c = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    int stop = -1;                       // an eventfd that ends the thread
    quint8 damageEvent = 0;              // the DAMAGE extension's first event code
    Way way = Way::redirected;
    QList<xcb_window_t> redirected;      // the tops drawn off screen
    xcb_atom_t opacity = XCB_ATOM_NONE;
    QList<std::pair<xcb_window_t, std::optional<quint32>>> opacities; // made transparent, with their own value
    QHash<xcb_window_t, QPoint> origins; // the windows beneath and theirs, where they are on the root
    QRegion uncovered;                   // what has to be drawn again
    QRegion exposed;                     // what the server told the windows beneath to draw since ours went
    QRegion drawn;                       // what was drawn since
    unsigned int marker = 0;             // the first request after ours went: drawing counts anywhere from it
    Redrawn redrawn;

    ~Connection()
    {
        if (c)
            xcb_disconnect(c);
        if (stop >= 0)
            ::close(stop);
    }

    // Takes one event; whether it is drawing (which starts the quiet moment again).
    //
    // Redirected: within the request that redirects one of ours the server paints the background
    // of what it uncovered, window by window, and sends that window its Expose; the clients draw
    // later, in requests of their own. Drawing counts where the server had sent the window drawn
    // into its Expose by then (no window's background lies in another's exposed area), and
    // anywhere once the server took the marker. Transparent: the compositing manager draws the
    // root window once it has seen ours change, which is after the marker.
    bool take(const xcb_generic_event_t *e)
    {
        const quint8 type = e->response_type & 0x7f;
        if (type == XCB_EXPOSE) {
            const auto *x = reinterpret_cast<const xcb_expose_event_t *>(e);
            if (const auto at = origins.constFind(x->window); at != origins.constEnd() && way == Way::redirected)
                exposed += QRect(x->x, x->y, x->width, x->height).translated(*at);
            return false;
        }
        if (type != damageEvent + XCB_DAMAGE_NOTIFY)
            return false;
        const auto *d = reinterpret_cast<const xcb_damage_notify_event_t *>(e);
        if (way == Way::transparent && d->drawable != root)
            return false;
        // Events carry the number of the last request of ours the server had taken.
        const QRect area = QRect(d->area.x, d->area.y, d->area.width, d->area.height).translated(d->geometry.x, d->geometry.y);
        if (e->full_sequence >= marker)
            drawn += area;
        else if (way == Way::redirected)
            drawn += exposed & area;
        else
            return false;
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

    // Asks the X server to draw the tops off screen; false when a compositing manager holds them
    // (those that were redirected all the same are let go again).
    bool redirect(const QList<xcb_window_t> &tops)
    {
        QList<xcb_void_cookie_t> cookies;
        for (xcb_window_t top : tops)
            cookies << xcb_composite_redirect_window_checked(c, top, XCB_COMPOSITE_REDIRECT_MANUAL);
        const xcb_get_input_focus_cookie_t after = xcb_get_input_focus(c);
        xcb_discard_reply(c, after.sequence);
        marker = after.sequence;
        bool held = false;
        for (qsizetype i = 0; i < cookies.size(); ++i) {
            if (xcb_generic_error_t *err = xcb_request_check(c, cookies[i])) {
                // A window gone meanwhile shows nothing any more; another client's manual
                // redirection (BadAccess) is a compositing manager's.
                held = held || err->error_code == XCB_ACCESS;
                std::free(err);
                continue;
            }
            redirected << tops[i];
        }
        if (!held)
            return true;
        for (xcb_window_t top : std::as_const(redirected))
            xcb_composite_unredirect_window(c, top, XCB_COMPOSITE_REDIRECT_MANUAL);
        redirected.clear();
        return false;
    }

    // Makes the windows fully transparent, keeping what each one had.
    void makeTransparent(const QList<xcb_window_t> &windows)
    {
        const char name[] = "_NET_WM_WINDOW_OPACITY";
        auto atom = own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
        if (!atom)
            return;
        opacity = atom->atom;
        QList<xcb_get_property_cookie_t> cookies;
        for (xcb_window_t w : windows)
            cookies << xcb_get_property(c, 0, w, opacity, XCB_ATOM_CARDINAL, 0, 1);
        for (qsizetype i = 0; i < windows.size(); ++i) {
            auto reply = own(xcb_get_property_reply(c, cookies[i], nullptr));
            std::optional<quint32> before;
            if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4)
                before = *static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
            opacities.append({windows[i], before});
        }
        const quint32 none = 0;
        for (qsizetype i = 0; i < windows.size(); ++i) {
            const xcb_void_cookie_t sent = xcb_change_property(c, XCB_PROP_MODE_REPLACE, windows[i], opacity,
                                                               XCB_ATOM_CARDINAL, 32, 1, &none);
            if (i == 0)
                marker = sent.sequence;
        }
        xcb_flush(c);
    }

    void showAgain()
    {
        for (xcb_window_t top : std::as_const(redirected))
            xcb_composite_unredirect_window(c, top, XCB_COMPOSITE_REDIRECT_MANUAL);
        for (const auto &[window, before] : std::as_const(opacities)) {
            if (before)
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, opacity, XCB_ATOM_CARDINAL, 32, 1, &*before);
            else
                xcb_delete_property(c, window, opacity);
        }
        // The X server drops what it has not read yet of a connection that closes: these
        // requests are seen through before it does.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
};

std::unique_ptr<X11KeepOut> X11KeepOut::start(const X11Beneath::Ours &ours, const X11Beneath::Others &others,
                                              const QList<xcb_window_t> &clients, Redrawn redrawn)
{
    if (ours.tops.isEmpty())
        return nullptr;
    auto x = std::make_unique<Connection>();
    int screenNumber = 0;
    x->c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(x->c))
        return nullptr;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(x->c)); it.rem; xcb_screen_next(&it), --screenNumber) {
        if (screenNumber == 0) {
            x->root = it.data->root;
            break;
        }
    }
    const xcb_query_extension_reply_t *composite = xcb_get_extension_data(x->c, &xcb_composite_id);
    if (!composite || !composite->present || x->root == XCB_WINDOW_NONE)
        return nullptr;
    // Both versions asked at once: one round trip.
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(x->c, &xcb_damage_id);
    const bool damageThere = damage && damage->present;
    const auto compositeVersion = xcb_composite_query_version(x->c, 0, 4);
    xcb_damage_query_version_cookie_t damageVersion{};
    if (damageThere)
        damageVersion = xcb_damage_query_version(x->c, 1, 1);
    if (!own(xcb_composite_query_version_reply(x->c, compositeVersion, nullptr)))
        return nullptr;
    const bool hears = damageThere && own(xcb_damage_query_version_reply(x->c, damageVersion, nullptr));
    if (hears)
        x->damageEvent = damage->first_event;
    x->redrawn = std::move(redrawn);

    // The windows beneath are watched before ours go, so that all of their drawing after is heard.
    const bool watchOthers = hears && !others.windows.isEmpty() && others.oursShown;
    if (watchOthers) {
        for (xcb_window_t w : others.windows)
            xcb_damage_create(x->c, xcb_generate_id(x->c), w, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        x->watchExposures(others.windows);
        x->uncovered = others.uncovered;
        std::free(xcb_get_input_focus_reply(x->c, xcb_get_input_focus(x->c), nullptr));
    }
    bool watch = watchOthers;
    if (x->redirect(ours.tops)) {
        x->way = Way::redirected;
        // Over the root window alone there is nothing to wait for: the server drew its background
        // within the redirection, which the checks above have seen done.
        if (others.windows.isEmpty()) {
            watch = false;
            x->redrawn();
        }
    } else {
        x->way = Way::transparent;
        x->uncovered = QRegion();
        QList<xcb_window_t> windows = ours.tops;
        for (xcb_window_t w : clients)
            if (!windows.contains(w))
                windows << w;
        if (hears) {
            xcb_damage_create(x->c, xcb_generate_id(x->c), x->root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
            auto screen = own(xcb_get_geometry_reply(x->c, xcb_get_geometry(x->c, x->root), nullptr));
            for (const QRect &r : ours.rects)
                x->uncovered += screen ? r & QRect(0, 0, screen->width, screen->height) : r;
        }
        x->makeTransparent(windows);
        watch = hears && !x->uncovered.isEmpty();
    }
    if (xcb_connection_has_error(x->c))
        return nullptr;
    if (watch) {
        x->stop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (x->stop < 0)
            watch = false;
    }
    auto keepOut = std::unique_ptr<X11KeepOut>(new X11KeepOut(std::move(x)));
    if (watch)
        keepOut->m_thread = std::thread([raw = keepOut.get()] { raw->run(); });
    return keepOut;
}

X11KeepOut::X11KeepOut(std::unique_ptr<Connection> connection) : m_x(std::move(connection)) {}

X11KeepOut::~X11KeepOut()
{
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_x->stop, &one, sizeof one);
        m_thread.join();
    }
    m_x->showAgain();
}

X11KeepOut::Way X11KeepOut::way() const
{
    return m_x->way;
}

void X11KeepOut::run()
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
