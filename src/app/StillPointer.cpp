#include "app/StillPointer.h"

#include "app/SelfCheckFlag.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

struct Follower
{
    QPointer<QWidget> owner;
    std::function<void(QPoint)> look;
};

// The innermost widget of a window that the toolkit last told the pointer is over: the chain of
// widgets marked under the mouse, followed down from the window.
QWidget *toldUnder(QWidget *window)
{
    QWidget *w = window;
    for (;;) {
        QWidget *next = nullptr;
        for (QObject *child : w->children()) {
            auto *c = qobject_cast<QWidget *>(child);
            if (c && !c->isWindow() && c->testAttribute(Qt::WA_UnderMouse)) {
                next = c;
                break;
            }
        }
        if (!next)
            return w;
        w = next;
    }
}

// One filter on the application's events: it notes where each pointer event from the window
// system found the pointer, and looks again when a window is about to paint or moves.
class Watcher : public QObject
{
public:
    static Watcher &shared()
    {
        static QPointer<Watcher> watcher;
        if (!watcher) {
            watcher = new Watcher(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(watcher);
        }
        return *watcher;
    }

    void check(QWidget *window)
    {
        // The self-check drives its canvases itself: a pointer resting over one changes nothing.
        if (m_checking || !window || !window->isVisible() || !m_seen || SelfCheckFlag::isSet())
            return;
        if (QGuiApplication::mouseButtons() != Qt::NoButton)
            return;
        // An open pop-up keeps the looks under it; its own follow the pointer (a menu's rows
        // scrolled by the wheel under it).
        if (QWidget *popup = QApplication::activePopupWidget()) {
            if (popup == window)
                checkPopup(window);
            return;
        }
        if (!window->underMouse())
            return;
        if (const QWidget *modal = QApplication::activeModalWidget(); modal && modal->window() != window)
            return;
        const QPoint local = window->mapFromGlobal(*m_seen);
        if (!window->rect().contains(local))
            return;
        m_checking = true;
        QWidget *under = window->childAt(local);
        if (!under)
            under = window;
        // Told once for each widget it comes over: should the toolkit not take the move in, a
        // move each paint could keep painting.
        if (under != toldUnder(window) && under != m_replayedTo && window->windowHandle()) {
            QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(local), QPointF(*m_seen), Qt::NoButton,
                             Qt::NoButton, QGuiApplication::keyboardModifiers());
            m_replaying = true;
            m_replayedTo = under;
            QCoreApplication::sendEvent(window->windowHandle(), &move);
            m_replaying = false;
        }
        m_followers.removeIf([](const Follower &f) { return !f.owner; });
        const QList<Follower> followers = m_followers; // a look may add or drop followers
        for (const Follower &f : followers) {
            if (f.owner && f.owner->window() == window)
                f.look(*m_seen);
        }
        m_checking = false;
    }

    // The open menu's highlight moves to the row under the pointer when that row changed under
    // a still pointer: the menu is told a move at the same place, as the toolkit would tell it.
    void checkPopup(QWidget *window)
    {
        auto *menu = qobject_cast<QMenu *>(window);
        if (!menu || m_checking || !window->windowHandle())
            return;
        const QPoint local = window->mapFromGlobal(*m_seen);
        QAction *under = window->rect().contains(local) ? menu->actionAt(local) : nullptr;
        if (!under || under == menu->activeAction() || under == m_replayedRow)
            return;
        m_checking = true;
        m_replayedRow = under;
        QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(local), QPointF(*m_seen), Qt::NoButton, Qt::NoButton,
                         QGuiApplication::keyboardModifiers());
        m_replaying = true;
        QCoreApplication::sendEvent(window->windowHandle(), &move);
        m_replaying = false;
        m_checking = false;
    }

    void checkAll()
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows)
            check(w);
    }

    QList<Follower> m_followers;
    std::optional<QPoint> m_seen;
    QPointer<QWindow> m_in; // the window the window system last told the pointer is in
    bool m_replaying = false;
    QPointer<QWidget> m_replayedTo; // the widget the last move was told again for
    QPointer<QAction> m_replayedRow; // the menu row the last move was told again for

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            // As the window system delivers it: to a window, before the toolkit hands it on.
            if (watched->isWindowType() && !m_replaying) {
                m_seen = static_cast<QSinglePointEvent *>(event)->globalPosition().toPoint();
                m_in = static_cast<QWindow *>(watched);
                m_replayedTo = nullptr;
                m_replayedRow = nullptr;
            }
            break;
        case QEvent::Enter:
            if (watched->isWindowType()) {
                m_seen = static_cast<QSinglePointEvent *>(event)->globalPosition().toPoint();
                m_in = static_cast<QWindow *>(watched);
                m_replayedTo = nullptr;
                // Back from a pop-up's grab, the pointer is where it was, over a view the pop-up's
                // choice may have moved and painted already: it is looked at again once the
                // toolkit has taken the enter in.
                QTimer::singleShot(0, this, [this, window = QPointer<QObject>(watched)] {
                    for (QWidget *w : QApplication::topLevelWidgets()) {
                        if (window && w->windowHandle() == window)
                            check(w);
                    }
                });
            }
            break;
        case QEvent::Leave:
            // Off the window, the pointer goes where this application is not told about it.
            if (watched->isWindowType()) {
                m_seen.reset();
                if (m_in == watched)
                    m_in = nullptr;
            }
            break;
        case QEvent::UpdateRequest:
        case QEvent::Move:
            if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
                check(static_cast<QWidget *>(watched));
            break;
        case QEvent::Hide:
            // A menu or other pop-up closed: what lies under the pointer may have moved while it
            // was open (its choice is often what moved it).
            if (watched->isWidgetType() && static_cast<QWidget *>(watched)->windowType() == Qt::Popup)
                QTimer::singleShot(0, this, [this] { checkAll(); });
            break;
        default:
            break;
        }
        return false;
    }

private:
    using QObject::QObject;
    bool m_checking = false;
};

} // namespace

namespace StillPointer {

void start()
{
    Watcher::shared();
}

void follow(QWidget *owner, std::function<void(QPoint global)> look)
{
    if (owner && look)
        Watcher::shared().m_followers.append({owner, std::move(look)});
}

std::optional<QPoint> lastSeen()
{
    return Watcher::shared().m_seen;
}

void recheck(QWidget *window)
{
    Watcher::shared().check(window);
}

bool replaying()
{
    return Watcher::shared().m_replaying;
}

QWidget *under(QPoint global)
{
    // The window system's word on which window the pointer is in, not a question to it: asking
    // which window lies at a point takes a round trip to the X server per level of its window
    // tree, and this is asked at every paint of a window under the pointer.
    QWindow *in = Watcher::shared().m_in;
    QWidget *window = in && in->isVisible() && in->handle() ? QWidget::find(in->winId()) : nullptr;
    if (!window || !window->isVisible())
        return nullptr;
    const QPoint local = window->mapFromGlobal(global);
    if (!window->rect().contains(local))
        return nullptr;
    QWidget *child = window->childAt(local);
    return child ? child : window;
}

bool over(const QWidget *widget, QPoint global)
{
    if (!widget || !widget->isVisible())
        return false;
    const QWidget *at = under(global);
    return at && (at == widget || widget->isAncestorOf(at));
}

} // namespace StillPointer
