#include "platform/linux/X11WorkArea.h"

#include "platform/ScreenInfo.h"
#include "platform/linux/X11Props.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

using Cookie = xcb_get_property_cookie_t;

Cookie ask(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    return xcb_get_property(c, 0, window, property, type, 0, 1 << 12);
}

// The 32-bit values of the property asked for; nothing when the window has none (or is gone).
std::optional<QList<quint32>> answer(xcb_connection_t *c, Cookie cookie)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->type == XCB_NONE || reply->format != 32)
        return std::nullopt;
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    return QList<quint32>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

QList<QRect> rects(const QList<quint32> &v)
{
    QList<QRect> out;
    for (qsizetype i = 0; i + 3 < v.size(); i += 4)
        out << QRect(int(qint32(v[i])), int(qint32(v[i + 1])), int(v[i + 2]), int(v[i + 3]));
    return out;
}

// The windows that may carry struts: the window manager's clients, else (no manager) the root's
// children.
QList<quint32> candidates(xcb_connection_t *c, xcb_window_t root, const std::optional<QList<quint32>> &clients)
{
    if (clients)
        return *clients;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return {};
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    return QList<quint32>(children, children + xcb_query_tree_children_length(tree.get()));
}
} // namespace

X11WorkArea::X11WorkArea() : m_x11(X11Props::connection() != nullptr)
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!m_x11 || !app)
        return;
    // Screens that come, go or change move every frame.
    const auto screensChanged = [this] {
        m_screensChanged = true;
        forget();
    };
    QObject *context = &m_context;
    const auto followScreen = [context, screensChanged](QScreen *s) {
        QObject::connect(s, &QScreen::geometryChanged, context, screensChanged);
    };
    for (QScreen *s : QGuiApplication::screens())
        followScreen(s);
    QObject::connect(app, &QGuiApplication::screenAdded, context, [followScreen, screensChanged](QScreen *s) {
        followScreen(s);
        screensChanged();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, context, screensChanged);
    X11Props::hear(X11Props::root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    app->installNativeEventFilter(this);
}

X11WorkArea::~X11WorkArea()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

X11WorkArea::Reading X11WorkArea::read()
{
    Reading r;
    xcb_connection_t *c = X11Props::connection();
    const xcb_window_t root = X11Props::root();
    if (!c || !root)
        return r;
    const xcb_atom_t cardinal = XCB_ATOM_CARDINAL;
    const auto geometry = xcb_get_geometry(c, root);
    const Cookie workArea = ask(c, root, X11Props::atom("_NET_WORKAREA"), cardinal);
    const Cookie desktop = ask(c, root, X11Props::atom("_NET_CURRENT_DESKTOP"), cardinal);
    const Cookie clients = ask(c, root, X11Props::atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    if (Reply<xcb_get_geometry_reply_t> g{xcb_get_geometry_reply(c, geometry, nullptr)})
        r.rootSize = QSize(g->width, g->height);
    const std::optional<QList<quint32>> areas = answer(c, workArea);
    const quint32 current = answer(c, desktop).value_or(QList<quint32>{0}).value(0);
    if (areas) {
        const QList<QRect> perDesktop = rects(*areas);
        if (!perDesktop.isEmpty())
            r.netWorkArea = perDesktop.value(qsizetype(current), perDesktop.first());
    }
    const QList<quint32> windows = candidates(c, root, answer(c, clients));

    r.monitorAreasAtom = X11Props::atom(QByteArray("_GTK_WORKAREAS_D" + QByteArray::number(current)).constData());
    const Cookie monitorAreas = ask(c, root, r.monitorAreasAtom, cardinal);
    const xcb_atom_t partialAtom = X11Props::atom("_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t strutAtom = X11Props::atom("_NET_WM_STRUT");
    QList<std::pair<Cookie, Cookie>> asked;
    asked.reserve(windows.size());
    for (quint32 w : windows)
        asked.append({ask(c, w, partialAtom, cardinal), ask(c, w, strutAtom, cardinal)});
    r.monitorAreas = rects(answer(c, monitorAreas).value_or(QList<quint32>()));
    for (qsizetype i = 0; i < windows.size(); ++i) {
        // Both are read, so that no reply is left waiting; the partial one wins.
        const std::optional<QList<quint32>> partial = answer(c, asked[i].first);
        const std::optional<QList<quint32>> whole = answer(c, asked[i].second);
        std::optional<WorkArea::Strut> strut;
        if (partial)
            strut = WorkArea::Strut::fromValues(*partial, r.rootSize);
        if (!strut && whole)
            strut = WorkArea::Strut::fromValues(*whole, r.rootSize);
        if (strut) {
            r.struts << *strut;
            r.strutWindows << windows[i];
        }
    }
    return r;
}

const X11WorkArea::Reading &X11WorkArea::current()
{
    if (!m_reading || m_stale) {
        m_reading = read();
        m_stale = false;
        follow(*m_reading);
        if (!m_announced)
            m_announced = m_reading;
    }
    return *m_reading;
}

// Hears the panels' own changes: new struts, and the panel going away (a manager takes it out of
// its client list too, but without one only the window itself tells).
void X11WorkArea::follow(const Reading &r)
{
    for (quint32 w : r.strutWindows) {
        if (m_followed.contains(w))
            continue;
        X11Props::hear(w, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        m_followed << w;
    }
}

void X11WorkArea::forget()
{
    m_stale = true;
    if (m_recheckQueued || !QCoreApplication::instance())
        return;
    m_recheckQueued = true;
    // Many changes come together (a panel that maps sets its struts, the manager its list and its
    // work area): they are read once, after the last of them.
    QTimer::singleShot(0, &m_context, [this] {
        m_recheckQueued = false;
        const Reading now = current();
        const bool differs = !m_announced || *m_announced != now || m_screensChanged;
        m_announced = now;
        m_screensChanged = false;
        if (differs && onChange)
            onChange();
    });
}

bool X11WorkArea::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
        const xcb_atom_t a = notify->atom;
        if (a == X11Props::atom("_NET_WM_STRUT_PARTIAL") || a == X11Props::atom("_NET_WM_STRUT"))
            forget();
        else if (notify->window == X11Props::root()
                 && (a == X11Props::atom("_NET_WORKAREA") || a == X11Props::atom("_NET_CLIENT_LIST")
                     || a == X11Props::atom("_NET_CURRENT_DESKTOP")
                     || (m_reading && a == m_reading->monitorAreasAtom)))
            forget();
        break;
    }
    case XCB_UNMAP_NOTIFY:
        if (m_followed.contains(static_cast<const xcb_unmap_notify_event_t *>(message)->window))
            forget();
        break;
    case XCB_DESTROY_NOTIFY: {
        const xcb_window_t w = static_cast<const xcb_destroy_notify_event_t *>(message)->window;
        if (m_followed.remove(w))
            forget();
        break;
    }
    default:
        break;
    }
    return false;
}

QRect X11WorkArea::freePixels(const Reading &r, const QRect &monitor, bool only, bool primary) const
{
    QRect free = WorkArea::freeArea(monitor, r.rootSize, r.struts);
    const auto within = [&free](const QRect &area) {
        const QRect cut = free & area;
        if (!cut.isEmpty())
            free = cut;
    };
    if (r.netWorkArea && r.struts.isEmpty() && (only || primary))
        within(*r.netWorkArea);
    for (const QRect &area : r.monitorAreas) {
        if (monitor.contains(area.center()))
            within(area);
    }
    return free;
}

QRect X11WorkArea::visibleFrame(const QScreen *screen)
{
    if (!screen)
        return {};
    if (!m_x11)
        return screen->availableGeometry();
    const Reading &r = current();
    const ScreenInfo info = ScreenInfo::of(screen);
    const QRect monitor = info.pixels();
    const QRect free = freePixels(r, monitor, QGuiApplication::screens().size() == 1,
                                  screen == QGuiApplication::primaryScreen());
    // An edge that nothing cut stays where Qt has it; a cut one is rounded into the free part.
    QRect out = screen->geometry();
    const QRectF points = info.toPoints(QRectF(free));
    constexpr double slack = 1e-6;
    if (free.left() != monitor.left())
        out.setLeft(int(std::ceil(points.left() - slack)));
    if (free.top() != monitor.top())
        out.setTop(int(std::ceil(points.top() - slack)));
    if (free.right() != monitor.right())
        out.setRight(int(std::floor(points.right() + slack)) - 1);
    if (free.bottom() != monitor.bottom())
        out.setBottom(int(std::floor(points.bottom() + slack)) - 1);
    return out;
}
