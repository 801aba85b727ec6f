#include "platform/linux/X11WorkArea.h"

#include "platform/ScreenInfo.h"
#include "platform/linux/X11Asked.h"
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
    Reply<xcb_get_property_reply_t> reply(static_cast<xcb_get_property_reply_t *>(X11Asked::replyTo(c, cookie.sequence)));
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
    X11Props::hearSoon(&m_context, X11Props::root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    app->installNativeEventFilter(this);
    // Read ahead, so that the first frame asked for (a capture's canvas) finds it read.
    readSoon();
}

X11WorkArea::~X11WorkArea()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

// A reading in three rounds of questions, each sent whole before its answers are read: the
// root's own properties and the window manager's clients; their struts and the name of the
// current desktop's monitor areas; those areas. Read at once (the first time the frames are
// wanted) or each round once the server has answered it (after a change, with the event loop
// going).
class X11WorkArea::Asking
{
public:
    explicit Asking(xcb_connection_t *c) : m_c(c), m_root(X11Props::root()) {}
    ~Asking()
    {
        // Questions whose answers were not read (the server did not answer in time).
        for (unsigned int sequence : std::as_const(m_open))
            xcb_discard_reply(m_c, sequence);
    }
    Asking(const Asking &) = delete;
    Asking &operator=(const Asking &) = delete;

    bool ask(int round)
    {
        const xcb_atom_t cardinal = XCB_ATOM_CARDINAL;
        m_open.clear();
        if (round == 0) {
            m_geometry = xcb_get_geometry(m_c, m_root);
            m_workArea = keep(::ask(m_c, m_root, X11Props::atom("_NET_WORKAREA"), cardinal));
            m_desktop = keep(::ask(m_c, m_root, X11Props::atom("_NET_CURRENT_DESKTOP"), cardinal));
            m_clients = keep(::ask(m_c, m_root, X11Props::atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW));
            m_tree = xcb_query_tree(m_c, m_root);
            m_open << m_geometry.sequence << m_tree.sequence;
        } else if (round == 1) {
            const QByteArray name = "_GTK_WORKAREAS_D" + QByteArray::number(m_current);
            m_areasName = xcb_intern_atom(m_c, 0, uint16_t(name.size()), name.constData());
            m_open << m_areasName.sequence;
            const xcb_atom_t partialAtom = X11Props::atom("_NET_WM_STRUT_PARTIAL");
            const xcb_atom_t strutAtom = X11Props::atom("_NET_WM_STRUT");
            m_struts.clear();
            for (quint32 w : std::as_const(m_windows))
                m_struts.append({keep(::ask(m_c, w, partialAtom, cardinal)), keep(::ask(m_c, w, strutAtom, cardinal))});
        } else {
            m_areas = keep(::ask(m_c, m_root, r.monitorAreasAtom, cardinal));
        }
        xcb_flush(m_c);
        return round < 2;
    }

    void take(int round)
    {
        if (round == 0) {
            if (Reply<xcb_get_geometry_reply_t> g{static_cast<xcb_get_geometry_reply_t *>(X11Asked::replyTo(m_c, m_geometry.sequence))})
                r.rootSize = QSize(g->width, g->height);
            const std::optional<QList<quint32>> areas = answer(m_c, m_workArea);
            m_current = answer(m_c, m_desktop).value_or(QList<quint32>{0}).value(0);
            if (areas) {
                const QList<QRect> perDesktop = rects(*areas);
                if (!perDesktop.isEmpty())
                    r.netWorkArea = perDesktop.value(qsizetype(m_current), perDesktop.first());
            }
            // The windows that may carry struts: the window manager's clients, else (no manager)
            // the root's children.
            const std::optional<QList<quint32>> clients = answer(m_c, m_clients);
            Reply<xcb_query_tree_reply_t> tree(static_cast<xcb_query_tree_reply_t *>(X11Asked::replyTo(m_c, m_tree.sequence)));
            if (clients) {
                m_windows = *clients;
            } else if (tree) {
                const xcb_window_t *children = xcb_query_tree_children(tree.get());
                m_windows = QList<quint32>(children, children + xcb_query_tree_children_length(tree.get()));
            }
        } else if (round == 1) {
            Reply<xcb_intern_atom_reply_t> named(static_cast<xcb_intern_atom_reply_t *>(X11Asked::replyTo(m_c, m_areasName.sequence)));
            r.monitorAreasAtom = named ? named->atom : 0;
            for (qsizetype i = 0; i < m_windows.size(); ++i) {
                // Both are read, so that no reply is left waiting; the partial one wins.
                const std::optional<QList<quint32>> partial = answer(m_c, m_struts[i].first);
                const std::optional<QList<quint32>> whole = answer(m_c, m_struts[i].second);
                std::optional<WorkArea::Strut> strut;
                if (partial)
                    strut = WorkArea::Strut::fromValues(*partial, r.rootSize);
                if (!strut && whole)
                    strut = WorkArea::Strut::fromValues(*whole, r.rootSize);
                if (strut) {
                    r.struts << *strut;
                    r.strutWindows << m_windows[i];
                }
            }
        } else {
            r.monitorAreas = rects(answer(m_c, m_areas).value_or(QList<quint32>()));
        }
        m_open.clear();
    }

    Reading r;

private:
    Cookie keep(Cookie cookie)
    {
        m_open << cookie.sequence;
        return cookie;
    }

    xcb_connection_t *m_c;
    xcb_window_t m_root;
    QList<unsigned int> m_open;
    xcb_get_geometry_cookie_t m_geometry{};
    xcb_query_tree_cookie_t m_tree{};
    xcb_intern_atom_cookie_t m_areasName{};
    Cookie m_workArea{}, m_desktop{}, m_clients{}, m_areas{};
    QList<std::pair<Cookie, Cookie>> m_struts;
    QList<quint32> m_windows;
    quint32 m_current = 0;
};

X11WorkArea::Reading X11WorkArea::read()
{
    xcb_connection_t *c = X11Props::connection();
    if (!c || !X11Props::root())
        return {};
    Asking asking(c);
    for (int round = 0;; ++round) {
        const bool more = asking.ask(round);
        asking.take(round);
        if (!more)
            return asking.r;
    }
}

// The reading's rounds, each read once the server has answered it; what was read is kept at the
// end, and onChange told when it differs. A change heard meanwhile reads again after.
void X11WorkArea::readSoon()
{
    xcb_connection_t *c = X11Props::connection();
    if (!c || !X11Props::root()) {
        settle(Reading{});
        return;
    }
    auto asking = std::make_shared<Asking>(c);
    m_readingSoon = true;
    askRound(asking, 0);
}

void X11WorkArea::askRound(const std::shared_ptr<Asking> &asking, int round)
{
    const bool more = asking->ask(round);
    X11Asked::whenAnswered(
        &m_context,
        [this, asking, round, more] {
            asking->take(round);
            if (more)
                askRound(asking, round + 1);
            else
                settle(asking->r);
        },
        [this] {
            // The server did not answer: what was read before stands, and the next change
            // reads again.
            m_readingSoon = false;
        });
}

void X11WorkArea::settle(const Reading &now)
{
    m_readingSoon = false;
    if (m_staleAgain) {
        m_staleAgain = false;
        readSoon();
        return;
    }
    m_reading = now;
    m_stale = false;
    follow(now);
    const bool differs = !m_announced || *m_announced != now || m_screensChanged;
    m_announced = now;
    m_screensChanged = false;
    if (differs && onChange)
        onChange();
}

const X11WorkArea::Reading &X11WorkArea::current()
{
    // Asked for before the reading under way after a change is in (a window placed at once), the
    // server is waited on: frames a moment old may be a monitor's that went.
    // Only a server that answers at once is waited on: one another client holds (a grab) would
    // hold this thread as long. Then the last reading stands (or, before any, the monitors whole)
    // until the reading under way is in, which tells onChange.
    if ((!m_reading || m_stale) && X11Asked::answersNow(briefWaitMs)) {
        m_reading = read();
        m_stale = false;
        follow(*m_reading);
        if (!m_announced)
            m_announced = m_reading;
    } else if (!m_reading || m_stale) {
        if (!m_readingSoon)
            readSoon();
        if (!m_reading)
            return m_unread;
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
        X11Props::hearSoon(&m_context, w, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        m_followed << w;
    }
}

void X11WorkArea::forget()
{
    m_stale = true;
    if (!QCoreApplication::instance())
        return;
    if (m_readingSoon) {
        m_staleAgain = true;
        return;
    }
    if (m_recheckQueued)
        return;
    m_recheckQueued = true;
    // Many changes come together (a panel that maps sets its struts, the manager its list and its
    // work area): they are read once, after the last of them, without waiting for the server.
    QTimer::singleShot(0, &m_context, [this] {
        m_recheckQueued = false;
        if (m_readingSoon)
            m_staleAgain = true;
        else
            readSoon();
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
    // Nothing read yet, with the server held: the toolkit's own reading of the work area.
    if (&r == &m_unread)
        return screen->availableGeometry();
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
