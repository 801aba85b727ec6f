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
#include <QTimer>
#include <QWidget>

QScreen *WindowFit::screenInUse()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    return screen ? screen : QGuiApplication::primaryScreen();
}

void WindowFit::place(QWidget *window, QSize wanted, QSize least)
{
    const QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QScreen *screen = owner && owner->isVisible() ? owner->screen() : screenInUse();
    if (!screen)
        return;
    const QRect visible = WorkArea::of(screen);
    const QMargins frame = WindowFrame::around(screen);
    QRect content = WorkArea::centredInside(wanted, frame, visible, least);
    if (owner && owner->isVisible()) {
        QRect outer = content.marginsAdded(frame);
        outer.moveCenter(owner->frameGeometry().center());
        content = WorkArea::keepInside(outer, visible).marginsRemoved(frame);
    }
    window->setGeometry(content);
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
        if ((type != QEvent::Polish && type != QEvent::Show) || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (type == QEvent::Polish) {
            // Before a menu lays itself out for its first pop-up.
            if (auto *menu = qobject_cast<QMenu *>(widget))
                WindowFit::adopt(menu);
            return false;
        }
        if (!widget->isWindow())
            return false;
        // Before the window is mapped; and once more after its own show handling, which may
        // have sized it again (a message box does).
        fit(widget);
        if (isDialog(widget)) {
            QTimer::singleShot(0, widget, [guard = QPointer<QWidget>(widget)] {
                if (guard && guard->isVisible())
                    fit(guard);
            });
        }
        return false;
    }
};
} // namespace

void WindowFit::fitEveryPopup()
{
    static QPointer<QObject> watching;
    if (!watching && qApp)
        watching = new EveryPopup;
}
