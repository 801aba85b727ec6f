#include "platform/linux/X11FrontApplication.h"

#include "platform/AppRegistry.h"
#include "platform/ProcessTree.h"
#include "platform/linux/X11PressWatch.h"
#include "platform/linux/X11Props.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/screensaver.h>
#include <xcb/sync.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace {
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

constexpr double unknownIdle = std::numeric_limits<double>::max();

std::optional<double> screenSaverIdle(xcb_connection_t *c, xcb_window_t root)
{
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_screensaver_id);
    if (!ext || !ext->present)
        return std::nullopt;
    Reply<xcb_screensaver_query_info_reply_t> info(
        xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, root), nullptr));
    if (!info)
        return std::nullopt;
    return info->ms_since_user_input / 1000.0;
}

std::optional<double> syncIdle(xcb_connection_t *c)
{
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_sync_id);
    if (!ext || !ext->present)
        return std::nullopt;
    Reply<xcb_sync_initialize_reply_t> init(xcb_sync_initialize_reply(c, xcb_sync_initialize(c, 3, 1), nullptr));
    if (!init)
        return std::nullopt;
    Reply<xcb_sync_list_system_counters_reply_t> list(
        xcb_sync_list_system_counters_reply(c, xcb_sync_list_system_counters(c), nullptr));
    if (!list)
        return std::nullopt;
    xcb_sync_systemcounter_iterator_t it = xcb_sync_list_system_counters_counters_iterator(list.get());
    for (; it.rem; xcb_sync_systemcounter_next(&it)) {
        const char *name = xcb_sync_systemcounter_name(it.data);
        const int length = xcb_sync_systemcounter_name_length(it.data);
        if (length != 8 || std::memcmp(name, "IDLETIME", 8) != 0)
            continue;
        Reply<xcb_sync_query_counter_reply_t> value(
            xcb_sync_query_counter_reply(c, xcb_sync_query_counter(c, it.data->counter), nullptr));
        if (!value)
            return std::nullopt;
        const qint64 ms = (qint64(value->counter_value.hi) << 32) | value->counter_value.lo;
        return ms / 1000.0;
    }
    return std::nullopt;
}
} // namespace

X11FrontApplication::X11FrontApplication() = default;

X11FrontApplication::~X11FrontApplication()
{
    if (m_watching && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

namespace {
// A text property of a window from its reply, or nothing.
QByteArray textOf(xcb_connection_t *c, xcb_get_property_cookie_t cookie)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->type == XCB_NONE || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}
} // namespace

std::optional<RunningApp> X11FrontApplication::describe(quint32 window)
{
    xcb_connection_t *c = X11Props::connection();
    if (!c || !window)
        return std::nullopt;
    // Every question is sent before the first answer is read: the main thread waits for the
    // server once, not once for each, which a busy server makes long.
    const xcb_atom_t pidAtom = X11Props::atom("_NET_WM_PID");
    const xcb_get_window_attributes_cookie_t attributesAsked = xcb_get_window_attributes(c, window);
    const xcb_get_property_cookie_t pidAsked = xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1);
    const xcb_get_property_cookie_t classAsked =
        xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 14);
    QList<xcb_get_property_cookie_t> hintsAsked;
    for (const char *hint : {"_KDE_NET_WM_DESKTOP_FILE", "_GTK_APPLICATION_ID"})
        hintsAsked << xcb_get_property(c, 0, window, X11Props::atom(hint), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 14);
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, attributesAsked, nullptr));
    Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(c, pidAsked, nullptr));
    const QByteArray wmClass = textOf(c, classAsked);
    QByteArray desktopFile;
    for (const xcb_get_property_cookie_t &asked : std::as_const(hintsAsked)) {
        const QByteArray id = textOf(c, asked);
        if (desktopFile.isEmpty())
            desktopFile = id;
    }
    if (!attributes)
        return std::nullopt;
    RunningApp app;
    app.window = window;
    if (pid && pid->type == XCB_ATOM_CARDINAL && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4)
        app.pid = *static_cast<const quint32 *>(xcb_get_property_value(pid.get()));
    const QList<QByteArray> parts = wmClass.split('\0');
    WindowClass seen;
    seen.instance = QString::fromLocal8Bit(parts.value(0));
    seen.className = QString::fromLocal8Bit(parts.value(1));
    seen.desktopFile = QString::fromUtf8(desktopFile);
    if (const std::optional<InstalledApp> entry = AppRegistry::shared().forWindow(seen)) {
        app.name = entry->name;
        app.identifier = entry->id;
    } else {
        app.name = seen.className;
        app.identifier = seen.desktopFile.isEmpty() ? seen.instance : seen.desktopFile;
    }
    return app;
}

std::optional<RunningApp> X11FrontApplication::frontmost()
{
    const auto active = X11Props::value(X11Props::root(), X11Props::atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!active || *active == 0)
        return std::nullopt;
    return describe(*active);
}

std::optional<RunningApp> X11FrontApplication::lastKnown()
{
    return m_watching ? m_front : frontmost();
}

bool X11FrontApplication::activate(const RunningApp &app)
{
    if (!describe(app.window))
        return false;
    // Source 2: the request comes on the user's behalf, so window managers do not refuse it.
    const quint32 data[5] = {2, X11Props::serverTime(), 0, 0, 0};
    X11Props::sendToRoot(app.window, X11Props::atom("_NET_ACTIVE_WINDOW"), data);
    return true;
}

QList<RunningApp> X11FrontApplication::windowsOf(const QString &identifier)
{
    QList<RunningApp> windows;
    if (identifier.isEmpty())
        return windows;
    const auto list = X11Props::values(X11Props::root(), X11Props::atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    for (const quint32 window : list.value_or(QList<quint32>())) {
        const std::optional<RunningApp> app = describe(window);
        if (app && app->identifier.compare(identifier, Qt::CaseInsensitive) == 0)
            windows << *app;
    }
    return windows;
}

QList<RunningApp> X11FrontApplication::windowsOfProcess(qint64 pid)
{
    QList<RunningApp> windows;
    if (pid <= 0)
        return windows;
    const auto list = X11Props::values(X11Props::root(), X11Props::atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    for (const quint32 window : list.value_or(QList<quint32>())) {
        const std::optional<RunningApp> app = describe(window);
        if (app && ProcessTree::descendsFrom(app->pid, pid))
            windows << *app;
    }
    return windows;
}

double X11FrontApplication::secondsSinceLastInput()
{
    xcb_connection_t *c = X11Props::connection();
    if (!c)
        return unknownIdle;
    if (!m_presses)
        m_presses = std::make_unique<X11PressWatch>();
    if (m_presses->isWorking())
        return m_presses->secondsSinceLastPress().value_or(unknownIdle);
    if (const auto idle = screenSaverIdle(c, X11Props::root()))
        return *idle;
    return syncIdle(c).value_or(unknownIdle);
}

void X11FrontApplication::startWatching()
{
    xcb_connection_t *c = X11Props::connection();
    if (m_watching || !c)
        return;
    m_watching = true;
    // Presses count from now on.
    if (!m_presses)
        m_presses = std::make_unique<X11PressWatch>();
    X11Props::hear(X11Props::root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    m_last = m_front = frontmost();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

bool X11FrontApplication::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) == XCB_FOCUS_IN) {
        ownWindowFocused(*static_cast<const xcb_focus_in_event_t *>(message));
        return false;
    }
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
    if (notify->window == X11Props::root() && notify->atom == X11Props::atom("_NET_ACTIVE_WINDOW"))
        activeWindowChanged();
    return false;
}

// A change of the active window is read as its notice is handled, which can come after the next
// change: a window of ours made active and another program's right after it would both read as
// that program, and its coming forward would go unheard. The focus reaching a window of ours that
// the window manager keeps, heard in the order of the server's events, says we were in front
// meanwhile. (The capture overlay, which bypasses the manager, takes the keyboard without coming
// forward; the focus moving with a grab or to the pointer's window says nothing of the front.)
void X11FrontApplication::ownWindowFocused(const xcb_focus_in_event_t &focus)
{
    if (focus.mode == XCB_NOTIFY_MODE_GRAB || focus.mode == XCB_NOTIFY_MODE_UNGRAB
        || focus.detail == XCB_NOTIFY_DETAIL_POINTER || focus.detail == XCB_NOTIFY_DETAIL_INFERIOR)
        return;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (const QWindow *w : windows) {
        if (!w->handle() || w->winId() != focus.event || (w->flags() & Qt::X11BypassWindowManagerHint))
            continue;
        RunningApp self;
        self.window = focus.event;
        self.pid = QCoreApplication::applicationPid();
        self.name = QGuiApplication::applicationDisplayName();
        m_last = m_front = self;
        return;
    }
}

// Reports a change of application, not of window: focus moving between two windows of one
// application is no news, and neither is a moment without an active window.
void X11FrontApplication::activeWindowChanged()
{
    const std::optional<RunningApp> now = frontmost();
    m_front = now;
    if (!now)
        return;
    const auto sameApp = [](const RunningApp &a, const RunningApp &b) {
        return a.pid && b.pid ? a.pid == b.pid : a.window == b.window;
    };
    if (m_last && sameApp(*now, *m_last))
        return;
    m_last = now;
    emit activated(now);
}
