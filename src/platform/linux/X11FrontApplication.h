#pragma once
#include "platform/AppRegistry.h"
#include "platform/FrontApplication.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QSet>

#include <xcb/xcb.h>

#include <memory>

class X11PressWatch;

// The front application on X11: the window in the root window's _NET_ACTIVE_WINDOW, described by
// its _NET_WM_PID and WM_CLASS; the user's last press from the XInput extension's raw key and
// button presses (where the display has no XInput 2.1, the idle time of the screen-saver
// extension, or of the SYNC extension's IDLETIME counter, which any input resets). While watching,
// what the server says of the front and of the window manager's windows is asked for as it changes
// and read once answered, so that the questions of a user's action are answered without waiting on
// the server.
class X11FrontApplication : public FrontApplication, private QAbstractNativeEventFilter
{
public:
    X11FrontApplication();
    ~X11FrontApplication() override;

    std::optional<RunningApp> frontmost() override;
    // While watching, the active window the watch heard last (none while there is none); where a
    // change was heard and its answer is not in yet, the server is asked now (one wait) and the
    // change's notice follows in a later turn of the event loop.
    std::optional<RunningApp> lastKnown() override;
    // While watching, the active window whose answer came in last: no question to the server.
    std::optional<RunningApp> lastHeard() override;
    // Whether a change of the active window has been heard whose answer is not in yet.
    bool changeUnanswered() const { return m_askedChange > m_settledChange; }
    bool activate(const RunningApp &app) override;
    QList<RunningApp> windowsOf(const QString &identifier) override;
    QList<RunningApp> windowsOfProcess(qint64 pid) override;
    double secondsSinceLastInput() override;
    void startWatching() override;

    // The application that owns a window, or nothing when the window is gone.
    static std::optional<RunningApp> describe(quint32 window);

    // What a window says of its application.
    struct Described
    {
        quint32 window = 0;
        qint64 pid = 0;
        WindowClass names;
    };

private:
    struct AboutAsked
    {
        quint32 window = 0;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t pid;
        xcb_get_property_cookie_t wmClass;
        xcb_get_property_cookie_t hints[2];
    };
    static AboutAsked askAbout(quint32 window);
    // Waits for the replies that have not come yet; nothing when the window is gone.
    static std::optional<Described> readAbout(const AboutAsked &asked);
    static void dropAbout(const AboutAsked &asked);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    void activeWindowChanged();
    void settleChange(quint64 change, const std::optional<RunningApp> &now,
                      Qt::ConnectionType report = Qt::DirectConnection);
    void ownWindowFocused(const xcb_focus_in_event_t &focus);
    void clientsChanged();
    // Whether the window manager's list as last read is the current one: no change of it is
    // still on its way.
    bool knowsClients() const;
    // The list read now where it is not known, and the windows on it not described yet asked
    // about at once: one wait on the server, none when everything is in.
    void settleClients();
    // The window manager's windows as applications, in its list's order.
    QList<RunningApp> clientApps();

    bool m_watching = false;
    quint64 m_askedChange = 0;   // changes of the active window heard
    quint64 m_settledChange = 0; // the last one whose answer was taken (or made old news)
    quint32 m_lastEventTime = 0; // the server time of the last event heard that carries one
    std::optional<QList<quint32>> m_clients; // _NET_CLIENT_LIST as last read; none without one
    quint64 m_askedClients = 0;   // changes of the list heard
    quint64 m_settledClients = 0; // the last one whose answer was taken
    QHash<quint32, Described> m_described; // the windows of m_clients that are known
    QSet<quint32> m_describing;
    std::optional<RunningApp> m_last;  // the application last reported (activated)
    std::optional<RunningApp> m_front; // the active window last heard of; none while none is
    std::unique_ptr<X11PressWatch> m_presses; // made on first use
};
