#include "AppDelegate.h"
#include "NoTrayNotice.h"

#include "app/ActivityLog.h"
#include "app/HotKeyCenter.h"
#include "app/Toast.h"
#include "capture/CaptureSession.h"
#include "platform/PointerPosition.h"
#include "platform/SessionNote.h"
#include "platform/WindowFit.h"
#include "platform/WorkArea.h"

#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <memory>

// Without a tray host the icon and its menu are nowhere to be seen: say how to reach them, once
// in a desktop session, and not over a window of ours (a welcome or crash window keeps its words).

namespace {
// Said once in a desktop session, however this start spells the display and whatever its
// runtime folder.
const QString toldNote = QStringLiteral("no-tray");

constexpr int waitMs = 1000; // how often a shown window of ours is looked at again
} // namespace

void AppDelegate::sayThereIsNoTray()
{
    activityLog(QStringLiteral("launch: no tray host; a second start shows the menu"));
    if (m_demo)
        return;
    if (SessionNote::isSet(toldNote)) {
        activityLog(QStringLiteral("launch: the missing tray was told of already in this desktop session"));
        return;
    }
    QPointer<AppDelegate> self(this);
    auto tell = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> again = tell;
    *tell = [self, again] {
        if (!self)
            return;
        // It waits for our windows to go, and for a capture whose freeze is under way: a notice
        // coming up then would be in the frozen picture.
        if (hasVisibleWindows() || self->m_capturing || CaptureSession::currentSession()) {
            if (auto next = again.lock())
                QTimer::singleShot(waitMs, self, [next] { (*next)(); });
            return;
        }
        SessionNote::set(toldNote);
        activityLog(QStringLiteral("launch: told that there is no tray icon"));
        const auto shortcut = self->m_hotKeys->shortcut(CaptureAction::areaToCanvas);
        const QString capture = shortcut ? QStringLiteral("Press ") + shortcut->displayText()
                                               + QStringLiteral(" to capture; open Quillet™ again to see its menu.")
                                         : QStringLiteral("Open Quillet™ again to see its menu.");
        toast(QStringLiteral("Quillet™ has no tray icon on this desktop. ") + capture, 4);
    };
    // The first look comes once the launch has shown what it shows.
    QTimer::singleShot(0, this, [tell] { (*tell)(); });
}

QPoint NoTrayNotice::menuPlace(QSize menu, QPoint pointer, const QRect &area)
{
    const bool below = pointer.y() + 1 + menu.height() <= area.bottom() + 1;
    const bool above = pointer.y() - menu.height() >= area.top();
    if (below)
        return pointer + QPoint(0, 1);
    if (above)
        return QPoint(pointer.x(), pointer.y() - menu.height());
    const bool right = pointer.x() + 1 + menu.width() <= area.right() + 1;
    const int x = right ? pointer.x() + 1 : pointer.x() - menu.width();
    const int y = std::clamp(pointer.y() - menu.height() / 2, area.top(), std::max(area.top(), area.bottom() + 1 - menu.height()));
    return QPoint(x, y);
}

void NoTrayNotice::popUpAtPointer(QMenu *menu)
{
    const QPoint pointer = PointerPosition::global().toPoint();
    QScreen *screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? WorkArea::of(screen) : QRect();
    WindowFit::adopt(menu); // its look, and so its size, as it shows
    WindowFit::popUp(menu, area.isEmpty() ? pointer : menuPlace(menu->sizeHint(), pointer, area));
}
