#include "platform/WindowFit.h"

#include "platform/MenuFitStyle.h"
#include "platform/WindowFrame.h"
#include "platform/WorkArea.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>

QScreen *WindowFit::screenInUse()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    return screen ? screen : QGuiApplication::primaryScreen();
}

namespace {
// The shown window a top-level widget belongs to: its parent's window, else the window it is
// transient for (a Qt Quick window's dialog); null when there is none or it is hidden.
QWindow *ownerOf(const QWidget *window)
{
    if (const QWidget *parent = window->parentWidget()) {
        const QWidget *owner = parent->window();
        return owner->isVisible() ? owner->windowHandle() : nullptr;
    }
    const QWindow *handle = window->windowHandle();
    QWindow *owner = handle ? handle->transientParent() : nullptr;
    return owner && owner->isVisible() ? owner : nullptr;
}

// Where a window of that content size goes, with the window manager's frame around it: centred
// over its owner's frame when it has one, else in the free part of the screen in use, and inside
// the free part of that screen (made smaller where it has no room, not below `least`).
QRect centredPlace(const QWidget *window, QSize wanted, QSize least, QWindow *over = nullptr)
{
    QWindow *owner = over && over->isVisible() ? over : ownerOf(window);
    QScreen *screen = owner ? owner->screen() : WindowFit::screenInUse();
    if (!screen)
        return QRect(window->pos(), wanted);
    const QRect visible = WorkArea::of(screen);
    const QMargins frame = WindowFrame::around(screen);
    QRect content = WorkArea::centredInside(wanted, frame, visible, least);
    if (owner) {
        QRect outer = content.marginsAdded(frame);
        outer.moveCenter(owner->frameGeometry().center());
        content = WorkArea::keepInside(outer, visible).marginsRemoved(frame);
    }
    return content;
}
} // namespace

void WindowFit::place(QWidget *window, QSize wanted, QSize least, QWindow *over)
{
    window->setGeometry(centredPlace(window, wanted, least, over));
}

QRect WindowFit::fitted(const QRect &content, const QMargins &frame, const QRect &visible, QSize least)
{
    if (visible.isEmpty() || visible.contains(content.marginsAdded(frame)))
        return content;
    const QSize size = WorkArea::fittingSize(content.size(), frame, visible, least);
    const QRect outer(content.topLeft() - QPoint(frame.left(), frame.top()), size.grownBy(frame));
    return WorkArea::keepInside(outer, visible).marginsRemoved(frame);
}

void WindowFit::adopt(QMenu *menu)
{
    if (menu && !menu->testAttribute(Qt::WA_SetStyle))
        menu->setStyle(MenuFitStyle::shared());
}

void WindowFit::popUp(QMenu *menu, QPoint at)
{
    adopt(menu);
    menu->popup(at);
}

namespace {
// The screen a window shows on: the one under its middle, else the one Qt gave it.
QScreen *screenOf(const QWidget *window)
{
    QScreen *screen = QGuiApplication::screenAt(window->geometry().center());
    return screen ? screen : window->screen();
}

bool isPopup(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    return qobject_cast<const QMenu *>(window) || type == Qt::Popup || type == Qt::ToolTip;
}

bool isDialog(const QWidget *window)
{
    return qobject_cast<const QDialog *>(window)
           && !(window->windowFlags() & (Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint));
}

// Moves (and shrinks) a window of ours that reaches past the free part of its screen into it.
void fit(QWidget *window)
{
    const bool dialog = isDialog(window);
    if (!dialog && !isPopup(window))
        return;
    QScreen *screen = screenOf(window);
    if (!screen)
        return;
    const QMargins frame = dialog ? WindowFrame::around(screen) : QMargins();
    const QRect now = window->geometry();
    const QRect place = WindowFit::fitted(now, frame, WorkArea::of(screen), dialog ? window->minimumSize() : QSize(1, 1));
    if (place != now)
        window->setGeometry(place);
}

// Up in a menu with nothing chosen yet chooses its last entry, as Qt does, but Qt leaves that
// entry where it is: in a menu that scrolls, out of view. Choosing it here scrolls it into view.
// Answers whether it did.
bool upToTheLast(QMenu *menu, const QKeyEvent *key)
{
    if (key->key() != Qt::Key_Up || key->modifiers() != Qt::NoModifier || menu->activeAction()
        || menu->height() >= menu->sizeHint().height())
        return false;
    const QList<QAction *> items = menu->actions();
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        QAction *item = *it;
        if (!item->isVisible() || item->isSeparator() || !item->isEnabled())
            continue;
        // An entry with a submenu would open it as it is chosen: Qt's own way stays.
        if (item->menu())
            return false;
        menu->setActiveAction(item);
        return true;
    }
    return false;
}

// Watches the whole application for windows that show.
class EveryPopup : public QObject
{
public:
    EveryPopup() : QObject(qApp) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress) {
            auto *menu = qobject_cast<QMenu *>(watched);
            return menu && upToTheLast(menu, static_cast<QKeyEvent *>(event));
        }
        if ((type != QEvent::Polish && type != QEvent::Show && type != QEvent::Move) || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (type == QEvent::Move) {
            // A tool tip that shows already is given a new text by moving it, not showing it
            // again, to where the toolkit keeps it on the whole monitor (a panel's too).
            if (widget->isWindow() && widget->windowType() == Qt::ToolTip && widget->isVisible())
                fit(widget);
            return false;
        }
        if (type == QEvent::Polish) {
            // Before a menu lays itself out for its first pop-up.
            if (auto *menu = qobject_cast<QMenu *>(widget))
                WindowFit::adopt(menu);
            return false;
        }
        if (!widget->isWindow())
            return false;
        if (!isDialog(widget)) {
            fit(widget); // before the window is mapped
            return false;
        }
        if (m_showing.contains(widget))
            return false;
        // A dialog is placed once its own show handling has sized it (a message box lays itself
        // out there) and before it is mapped: the show is handed on here, then placed.
        const bool placedByCode = widget->testAttribute(Qt::WA_Moved) || event->spontaneous();
        const QPointer<QWidget> guard(widget);
        m_showing.insert(widget);
        QCoreApplication::sendEvent(widget, event);
        m_showing.remove(widget);
        if (!guard)
            return true;
        if (placedByCode) {
            fit(widget);
        } else {
            widget->setGeometry(centredPlace(widget, widget->size(), widget->minimumSize()));
            // Not a place of the code's own: shown again, the dialog is centred again.
            widget->setAttribute(Qt::WA_Moved, false);
        }
        // Once more after the show, where something sized it again.
        QTimer::singleShot(0, widget, [guard] {
            if (guard && guard->isVisible())
                fit(guard);
        });
        return true;
    }

private:
    QSet<QWidget *> m_showing; // dialogs whose show is being handed on
};
} // namespace

void WindowFit::fitEveryPopup()
{
    static QPointer<QObject> watching;
    if (!watching && qApp)
        watching = new EveryPopup;
}
