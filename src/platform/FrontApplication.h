#pragma once
#include "platform/RunningApp.h"

#include <QList>
#include <QObject>

#include <memory>
#include <optional>

// The application in front and the user's last press, as the window system tells them (on X11:
// _NET_ACTIVE_WINDOW, the active window's WM_CLASS and _NET_WM_PID, and the raw presses of the
// XInput extension).
// Main thread only.
class FrontApplication : public QObject
{
    Q_OBJECT
public:
    // The process-wide instance: the X11 one when the application runs on X11.
    static FrontApplication &shared();
    // Tests put a fake in its place (nothing restores the default).
    static void setShared(std::shared_ptr<FrontApplication> instance);

    // The application whose window is active now, or nothing.
    virtual std::optional<RunningApp> frontmost() = 0;
    // The application in front as the watch knows it at a user's own moment (a shortcut, the
    // check before a paste): while watching, the window system is asked now only where a change
    // was heard and not answered yet; frontmost() where nothing more is known.
    virtual std::optional<RunningApp> lastKnown() { return frontmost(); }
    // The application in front as the watch had it last, never asking the window system while
    // watching (a log line, a check repeated while waiting): a change heard a moment ago may not
    // be in yet. lastKnown() where nothing more is known.
    virtual std::optional<RunningApp> lastHeard() { return lastKnown(); }
    // Brings that application's window forward; false when it is gone.
    virtual bool activate(const RunningApp &app) = 0;
    // The windows of the application with this identifier (a desktop-file id, or the identifier
    // of a RunningApp without an entry), in the window manager's list order; case is ignored.
    virtual QList<RunningApp> windowsOf(const QString &identifier) { return {}; }
    // The windows of the process with this id or of processes it started (a launcher that starts
    // the real program), in the window manager's list order.
    virtual QList<RunningApp> windowsOfProcess(qint64 pid) { return {}; }
    // Seconds since the user last pressed a key or a mouse button anywhere (key releases, a
    // modifier key on its own, the wheel and pointer motion do not count); a large number when
    // there was no press since the watch started (startWatching) or it cannot be known.
    virtual double secondsSinceLastInput() = 0;
    // Starts reporting activated(); calling it again changes nothing.
    virtual void startWatching() = 0;

signals:
    // Another application came to the front.
    void activated(std::optional<RunningApp> app);
};
