#include "platform/linux/X11FrontApplication.h"

#include "platform/AppRegistry.h"
#include "platform/ProcessTree.h"
#include "platform/linux/X11Asked.h"
#include "platform/linux/X11PressWatch.h"
#include "platform/linux/X11Props.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <xcb/screensaver.h>
#include <xcb/sync.h>

#include <cstdlib>
#include <functional>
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
        static_cast<xcb_screensaver_query_info_reply_t *>(X11Asked::replyTo(c, xcb_screensaver_query_info(c, root).sequence)));
    if (!info)
        return std::nullopt;
    return info->ms_since_user_input / 1000.0;
}

std::optional<double> syncIdle(xcb_connection_t *c)
{
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_sync_id);
    if (!ext || !ext->present)
        return std::nullopt;
    Reply<xcb_sync_initialize_reply_t> init(static_cast<xcb_sync_initialize_reply_t *>(X11Asked::replyTo(c, xcb_sync_initialize(c, 3, 1).sequence)));
    if (!init)
        return std::nullopt;
    Reply<xcb_sync_list_system_counters_reply_t> list(
        static_cast<xcb_sync_list_system_counters_reply_t *>(X11Asked::replyTo(c, xcb_sync_list_system_counters(c).sequence)));
    if (!list)
        return std::nullopt;
    xcb_sync_systemcounter_iterator_t it = xcb_sync_list_system_counters_counters_iterator(list.get());
    for (; it.rem; xcb_sync_systemcounter_next(&it)) {
        const char *name = xcb_sync_systemcounter_name(it.data);
        const int length = xcb_sync_systemcounter_name_length(it.data);
        if (length != 8 || std::memcmp(name, "IDLETIME", 8) != 0)
            continue;
        Reply<xcb_sync_query_counter_reply_t> value(
            static_cast<xcb_sync_query_counter_reply_t *>(X11Asked::replyTo(c, xcb_sync_query_counter(c, it.data->counter).sequence)));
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
    Reply<xcb_get_property_reply_t> reply(static_cast<xcb_get_property_reply_t *>(X11Asked::replyTo(c, cookie.sequence)));
    if (!reply || reply->type == XCB_NONE || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// Asks for a list of windows on the root window; `read` is given it once the server has answered.
void askRootLater(QObject *context, const char *property, std::function<void(std::optional<QList<quint32>>)> read)
{
    xcb_connection_t *c = X11Props::connection();
    const xcb_get_property_cookie_t asked = X11Props::ask(X11Props::root(), X11Props::atom(property), XCB_ATOM_WINDOW);
    X11Asked::whenAnswered(
        context, [asked, read] { read(X11Props::answer(asked, XCB_ATOM_WINDOW)); },
        [c, asked] { xcb_discard_reply(c, asked.sequence); });
}

RunningApp appOf(const X11FrontApplication::Described &seen)
{
    RunningApp app;
    app.window = seen.window;
    app.pid = seen.pid;
    if (const std::optional<InstalledApp> entry = AppRegistry::shared().forWindow(seen.names)) {
        app.name = entry->name;
        app.identifier = entry->id;
    } else {
        app.name = seen.names.className;
        app.identifier = seen.names.desktopFile.isEmpty() ? seen.names.instance : seen.names.desktopFile;
    }
    return app;
}
} // namespace

// Every question is sent before the first answer is read: the server is waited for once, not once
// for each, and a caller that must not wait reads them once they are in.
X11FrontApplication::AboutAsked X11FrontApplication::askAbout(quint32 window)
{
    xcb_connection_t *c = X11Props::connection();
    AboutAsked asked;
    asked.window = window;
    asked.attributes = xcb_get_window_attributes(c, window);
    asked.pid = xcb_get_property(c, 0, window, X11Props::atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1);
    asked.wmClass = xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 14);
    int i = 0;
    for (const char *hint : {"_KDE_NET_WM_DESKTOP_FILE", "_GTK_APPLICATION_ID"})
        asked.hints[i++] = xcb_get_property(c, 0, window, X11Props::atom(hint), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 14);
    return asked;
}

std::optional<X11FrontApplication::Described> X11FrontApplication::readAbout(const AboutAsked &asked)
{
    xcb_connection_t *c = X11Props::connection();
    Reply<xcb_get_window_attributes_reply_t> attributes(static_cast<xcb_get_window_attributes_reply_t *>(X11Asked::replyTo(c, asked.attributes.sequence)));
    Reply<xcb_get_property_reply_t> pid(static_cast<xcb_get_property_reply_t *>(X11Asked::replyTo(c, asked.pid.sequence)));
    const QByteArray wmClass = textOf(c, asked.wmClass);
    QByteArray desktopFile;
    for (const xcb_get_property_cookie_t &hint : asked.hints) {
        const QByteArray id = textOf(c, hint);
        if (desktopFile.isEmpty())
            desktopFile = id;
    }
    if (!attributes)
        return std::nullopt;
    Described seen;
    seen.window = asked.window;
    if (pid && pid->type == XCB_ATOM_CARDINAL && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4)
        seen.pid = *static_cast<const quint32 *>(xcb_get_property_value(pid.get()));
    const QList<QByteArray> parts = wmClass.split('\0');
    seen.names.instance = QString::fromLocal8Bit(parts.value(0));
    seen.names.className = QString::fromLocal8Bit(parts.value(1));
    seen.names.desktopFile = QString::fromUtf8(desktopFile);
    return seen;
}

void X11FrontApplication::dropAbout(const AboutAsked &asked)
{
    xcb_connection_t *c = X11Props::connection();
    if (!c)
        return;
    xcb_discard_reply(c, asked.attributes.sequence);
    for (const auto &cookie : {asked.pid, asked.wmClass, asked.hints[0], asked.hints[1]})
        xcb_discard_reply(c, cookie.sequence);
}

std::optional<RunningApp> X11FrontApplication::describe(quint32 window)
{
    if (!X11Props::connection() || !window)
        return std::nullopt;
    const std::optional<Described> seen = readAbout(askAbout(window));
    return seen ? std::optional<RunningApp>(appOf(*seen)) : std::nullopt;
}

std::optional<RunningApp> X11FrontApplication::frontmost()
{
    const auto active = X11Props::value(X11Props::root(), X11Props::atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!active || *active == 0)
        return std::nullopt;
    return describe(*active);
}

// A shortcut pressed right after another program came forward finds the change heard (its
// notice comes before the key's) but not yet answered: the front read then would still be the
// window before it, often our own canvas, and the front would later be given back to that.
std::optional<RunningApp> X11FrontApplication::lastKnown()
{
    if (!m_watching)
        return frontmost();
    if (changeUnanswered())
        settleChange(m_askedChange, frontmost(), Qt::QueuedConnection);
    return m_front;
}

std::optional<RunningApp> X11FrontApplication::lastHeard()
{
    return m_watching ? m_front : frontmost();
}

bool X11FrontApplication::knowsClients() const
{
    return m_watching && m_clients.has_value() && m_settledClients == m_askedClients;
}

void X11FrontApplication::settleClients()
{
    if (!m_watching)
        return;
    if (!knowsClients()) {
        m_clients = X11Props::values(X11Props::root(), X11Props::atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
        m_settledClients = m_askedClients;
        const QList<quint32> now = m_clients.value_or(QList<quint32>());
        for (auto it = m_described.begin(); it != m_described.end();)
            it = now.contains(it.key()) ? std::next(it) : m_described.erase(it);
    }
    QList<AboutAsked> asked;
    for (const quint32 window : m_clients.value_or(QList<quint32>())) {
        if (!m_described.contains(window))
            asked << askAbout(window);
    }
    for (const AboutAsked &about : std::as_const(asked)) {
        if (const std::optional<Described> seen = readAbout(about))
            m_described.insert(about.window, *seen);
    }
}

bool X11FrontApplication::activate(const RunningApp &app)
{
    // While watching, the window manager's list of its windows tells whether the window is still
    // there, and the last event's time stands for the user's action: no question to the server.
    if (knowsClients()) {
        if (!app.window || !m_clients->contains(app.window))
            return false;
    } else if (!describe(app.window)) {
        return false;
    }
    // Source 2: the request comes on the user's behalf, so window managers do not refuse it. Before
    // the watch has heard any event, CurrentTime, as pagers send: the server's own time is a round
    // trip on a connection of its own.
    const quint32 time = !m_watching ? X11Props::serverTime() : m_lastEventTime ? m_lastEventTime : XCB_CURRENT_TIME;
    const quint32 data[5] = {2, time, 0, 0, 0};
    X11Props::sendToRoot(app.window, X11Props::atom("_NET_ACTIVE_WINDOW"), data);
    return true;
}

QList<RunningApp> X11FrontApplication::clientApps()
{
    QList<RunningApp> apps;
    if (m_watching) {
        // A window whose description or whose listing is still on its way would be missed (a
        // program that came up a moment ago): what is not in is asked for now.
        settleClients();
        for (const quint32 window : m_clients.value_or(QList<quint32>())) {
            if (const auto it = m_described.constFind(window); it != m_described.constEnd())
                apps << appOf(*it);
        }
        return apps;
    }
    const auto list = X11Props::values(X11Props::root(), X11Props::atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    QList<AboutAsked> asked;
    for (const quint32 window : list.value_or(QList<quint32>()))
        asked << askAbout(window);
    for (const AboutAsked &about : std::as_const(asked)) {
        if (const std::optional<Described> seen = readAbout(about))
            apps << appOf(*seen);
    }
    return apps;
}

QList<RunningApp> X11FrontApplication::windowsOf(const QString &identifier)
{
    QList<RunningApp> windows;
    if (identifier.isEmpty())
        return windows;
    for (const RunningApp &app : clientApps()) {
        if (app.identifier.compare(identifier, Qt::CaseInsensitive) == 0)
            windows << app;
    }
    return windows;
}

QList<RunningApp> X11FrontApplication::windowsOfProcess(qint64 pid)
{
    QList<RunningApp> windows;
    if (pid <= 0)
        return windows;
    for (const RunningApp &app : clientApps()) {
        if (ProcessTree::descendsFrom(app.pid, pid))
            windows << app;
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
    clientsChanged();
}

namespace {
// The server time an event carries, or 0 for events that carry none.
quint32 timeOf(const xcb_generic_event_t *event)
{
    switch (event->response_type & 0x7f) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY:
        return reinterpret_cast<const xcb_key_press_event_t *>(event)->time;
    case XCB_PROPERTY_NOTIFY:
        return reinterpret_cast<const xcb_property_notify_event_t *>(event)->time;
    default:
        return 0;
    }
}
} // namespace

bool X11FrontApplication::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // Sent events carry whatever time their sender chose.
    if (const quint32 time = timeOf(event); time && !(event->response_type & 0x80))
        m_lastEventTime = time;
    if ((event->response_type & 0x7f) == XCB_FOCUS_IN) {
        ownWindowFocused(*static_cast<const xcb_focus_in_event_t *>(message));
        return false;
    }
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
    if (notify->window != X11Props::root())
        return false;
    if (notify->atom == X11Props::atom("_NET_ACTIVE_WINDOW"))
        activeWindowChanged();
    else if (notify->atom == X11Props::atom("_NET_CLIENT_LIST"))
        clientsChanged();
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
        // Answers to changes heard before this focus are older news; a later change has a notice
        // of its own.
        m_settledChange = m_askedChange;
        return;
    }
}

// The active window and then its application are asked for and read once the server has answered,
// never waited for. Answers are taken in the order of the changes: one that comes after a later
// change's is dropped.
void X11FrontApplication::activeWindowChanged()
{
    const quint64 change = ++m_askedChange;
    askRootLater(this, "_NET_ACTIVE_WINDOW", [this, change](const std::optional<QList<quint32>> &list) {
        const quint32 active = list.value_or(QList<quint32>()).value(0);
        if (change <= m_settledChange)
            return;
        if (!active) {
            settleChange(change, std::nullopt);
            return;
        }
        const AboutAsked about = askAbout(active);
        X11Asked::whenAnswered(
            this,
            [this, about, change] {
                const std::optional<Described> seen = readAbout(about);
                settleChange(change, seen ? std::optional<RunningApp>(appOf(*seen)) : std::nullopt);
            },
            [about] { dropAbout(about); });
    });
}

// Reports a change of application, not of window: focus moving between two windows of one
// application is no news, and neither is a moment without an active window. A change settled in
// the middle of a caller's work (lastKnown) is reported in a later turn of the event loop.
void X11FrontApplication::settleChange(quint64 change, const std::optional<RunningApp> &now,
                                       Qt::ConnectionType report)
{
    if (change <= m_settledChange)
        return;
    m_settledChange = change;
    m_front = now;
    if (!now)
        return;
    const auto sameApp = [](const RunningApp &a, const RunningApp &b) {
        return a.pid && b.pid ? a.pid == b.pid : a.window == b.window;
    };
    if (m_last && sameApp(*now, *m_last))
        return;
    m_last = now;
    if (report == Qt::QueuedConnection)
        QMetaObject::invokeMethod(this, [this, now] { emit activated(now); }, Qt::QueuedConnection);
    else
        emit activated(now);
}

// The window manager's list of its windows, and what each new one is, kept as they change, so
// that finding an application's windows or bringing one forward asks the server nothing.
void X11FrontApplication::clientsChanged()
{
    const quint64 change = ++m_askedClients;
    askRootLater(this, "_NET_CLIENT_LIST", [this, change](const std::optional<QList<quint32>> &list) {
        if (change < m_askedClients || change <= m_settledClients)
            return; // a later list is on its way, or was read meanwhile
        m_clients = list;
        m_settledClients = change;
        const QList<quint32> now = list.value_or(QList<quint32>());
        for (auto it = m_described.begin(); it != m_described.end();)
            it = now.contains(it.key()) ? std::next(it) : m_described.erase(it);
        for (const quint32 window : now) {
            if (m_described.contains(window) || m_describing.contains(window))
                continue;
            m_describing.insert(window);
            const AboutAsked about = askAbout(window);
            X11Asked::whenAnswered(
                this,
                [this, about] {
                    m_describing.remove(about.window);
                    const std::optional<Described> seen = readAbout(about);
                    if (seen && m_clients && m_clients->contains(about.window))
                        m_described.insert(about.window, *seen);
                },
                // Not answered: asked again at the next change of the list (the watch itself is
                // gone when it goes with it).
                [self = QPointer<X11FrontApplication>(this), about] {
                    dropAbout(about);
                    if (self)
                        self->m_describing.remove(about.window);
                });
        }
    });
}
