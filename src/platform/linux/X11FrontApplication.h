#pragma once
#include "platform/FrontApplication.h"

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <memory>

class X11PressWatch;

// The front application on X11: the window in the root window's _NET_ACTIVE_WINDOW, described by
// its _NET_WM_PID and WM_CLASS; the user's last press from the XInput extension's raw key and
// button presses (where the display has no XInput 2.1, the idle time of the screen-saver
// extension, or of the SYNC extension's IDLETIME counter, which any input resets).
class X11FrontApplication : public FrontApplication, private QAbstractNativeEventFilter
{
public:
    X11FrontApplication();
    ~X11FrontApplication() override;

    std::optional<RunningApp> frontmost() override;
    // While watching, the active window the watch heard last (none while there is none): no
    // question to the server.
    std::optional<RunningApp> lastKnown() override;
    bool activate(const RunningApp &app) override;
    QList<RunningApp> windowsOf(const QString &identifier) override;
    QList<RunningApp> windowsOfProcess(qint64 pid) override;
    double secondsSinceLastInput() override;
    void startWatching() override;

    // The application that owns a window, or nothing when the window is gone.
    static std::optional<RunningApp> describe(quint32 window);

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    void activeWindowChanged();
    void ownWindowFocused(const xcb_focus_in_event_t &focus);

    bool m_watching = false;
    std::optional<RunningApp> m_last;  // the application last reported (activated)
    std::optional<RunningApp> m_front; // the active window last heard of; none while none is
    std::unique_ptr<X11PressWatch> m_presses; // made on first use
};
