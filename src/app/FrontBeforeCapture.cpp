#include "app/FrontBeforeCapture.h"

#include "platform/FrontApplication.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace FrontBeforeCapture {
namespace {
struct State
{
    QPointer<FrontApplication> watched; // the instance whose changes are followed
    QMetaObject::Connection connection;
    std::optional<RunningApp> lastOther;
    std::optional<RunningApp> active; // as now() saw it
};

State &state()
{
    static State s;
    return s;
}

void note(const std::optional<RunningApp> &app)
{
    if (app && !isOwn(*app))
        state().lastOther = app;
}
} // namespace

bool isOwn(const RunningApp &app)
{
    if (app.pid != 0 && app.pid == QCoreApplication::applicationPid())
        return true;
    if (!app.window)
        return false;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (const QWindow *w : windows) {
        if (w->handle() && w->winId() == app.window)
            return true;
    }
    return false;
}

void startWatching()
{
    FrontApplication &front = FrontApplication::shared();
    State &s = state();
    if (s.watched == &front)
        return;
    QObject::disconnect(s.connection);
    s.watched = &front;
    front.startWatching();
    s.connection = QObject::connect(&front, &FrontApplication::activated, qApp, note);
    note(front.lastKnown());
}

std::optional<RunningApp> now()
{
    startWatching();
    // What the watch heard last, in the order of the server's events (a change made before the
    // shortcut was pressed is heard before the press): no wait on the window system here.
    const std::optional<RunningApp> front = FrontApplication::shared().lastKnown();
    state().active = front;
    if (front && !isOwn(*front)) {
        state().lastOther = front;
        return front;
    }
    return front ? state().lastOther : std::nullopt;
}

std::optional<RunningApp> activeWindow()
{
    return state().active;
}

void resetForTesting()
{
    State &s = state();
    QObject::disconnect(s.connection);
    s = State();
}

} // namespace FrontBeforeCapture
