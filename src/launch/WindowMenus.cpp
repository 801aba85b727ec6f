#include "WindowMenus.h"

#include "MainMenu.h"
#include "Menus.h"
#include "app/MenuKeyEquivalents.h"
#include "platform/WindowFit.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>
#include <QWindow>

WindowMenus::WindowMenus(Menus &menus, QWindow *window) : QObject(window), m_menus(menus)
{
    window->installEventFilter(this);
}

WindowMenus::WindowMenus(Menus &menus, QWidget *window) : QObject(window), m_menus(menus), m_widget(window)
{
    // On the window's own widget, the last one a key press or a right-click propagates to: the
    // views inside have had their turn and let it pass.
    window->installEventFilter(this);
}

void WindowMenus::give(Menus &menus, QWidget *window)
{
    if (!window || window->findChild<WindowMenus *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new WindowMenus(menus, window);
}

bool WindowMenus::takesMainMenu(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    const Qt::WindowFlags flags = window->windowFlags();
    return window->isWindow() && (type == Qt::Window || type == Qt::Dialog)
           && !(flags & (Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus))
           && !window->isModal();
}

namespace {
// Watches our widget windows as they show.
class EveryWindow : public QObject
{
public:
    explicit EveryWindow(Menus &menus) : QObject(&menus), m_menus(menus) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (WindowMenus::takesMainMenu(widget))
                WindowMenus::give(m_menus, widget);
        }
        return false;
    }

private:
    Menus &m_menus;
};
} // namespace

void WindowMenus::giveEveryWindow(Menus &menus)
{
    if (!menus.findChild<EveryWindow *>(QString(), Qt::FindDirectChildrenOnly))
        new EveryWindow(menus);
}

QMenu *WindowMenus::popUpMenu(Menus &menus)
{
    static QPointer<QMenu> made;
    if (!made) {
        made = new QMenu(menus.menuBar());
        made->setObjectName(QStringLiteral("windowMenu"));
        // The menu bar's own menus, as submenus: they fill and retitle themselves as they open.
        for (QAction *menu : menus.menuBar()->actions())
            made->addAction(menu);
    }
    return made;
}

void WindowMenus::popUp(Menus &menus, QPoint at)
{
    WindowFit::popUp(popUpMenu(menus), at);
}

bool WindowMenus::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ContextMenu)
        return false;
    if (m_widget && watched != m_widget)
        return false;
    if (type == QEvent::KeyPress)
        return chooseByKey(event);
    if (!m_widget)
        return false;
    // A right-click (or the menu key) that no view of the window answered with a menu of its own.
    auto *asked = static_cast<QContextMenuEvent *>(event);
    popUp(m_menus, asked->globalPos());
    asked->accept();
    return true;
}

bool WindowMenus::chooseByKey(QEvent *event)
{
    auto *key = static_cast<QKeyEvent *>(event);
    // Only keys with a command modifier are menu keys: typing stays with the window.
    if (!(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    const auto chosen = MenuKeyEquivalents::ofEvent(key);
    if (!chosen)
        return false;
    for (QAction *entry : m_menus.menuBar()->actions()) {
        QMenu *menu = entry->menu();
        if (!menu)
            continue;
        if (QAction *item = m_menus.menuHasKeyEquivalent(menu, chosen->keyCode, chosen->eventFlags)) {
            // Run after the key press is done with, so that closing or quitting from it is safe.
            QPointer<QAction> later(item);
            QMetaObject::invokeMethod(this, [later] {
                if (later)
                    later->trigger();
            }, Qt::QueuedConnection);
            key->accept();
            return true;
        }
    }
    return false;
}
