#pragma once
#include <QObject>
#include <QPoint>
#include <QPointer>

class Menus;
class QMenu;
class QWidget;
class QWindow;

// The main menu in our own windows, where no menu bar shows it: while the window has the
// keyboard, a key press that is the key equivalent of one of its items (Ctrl+Q, Ctrl+O,
// Ctrl+, …) chooses that item, and the whole menu pops up where the window asks.
// Lives as long as the window (its child). Main thread only.
class WindowMenus : public QObject
{
    Q_OBJECT
public:
    // A window whose content has no keys of its own with Ctrl (the settings and welcome
    // windows): the menu sees its key presses first.
    WindowMenus(Menus &menus, QWindow *window);
    // A widget window whose views keep keys of their own (the canvas): the menu answers only
    // the key presses and right-clicks that none of its views took.
    WindowMenus(Menus &menus, QWidget *window);

    // Gives the widget window the main menu as above, once: later calls for the same window
    // change nothing.
    static void give(Menus &menus, QWidget *window);
    // From now on every ordinary widget window of ours gets the main menu as it first shows: the
    // canvas, the report window, the font chooser. Not a capture's overlays (frameless, outside
    // the window manager), menus and tips, nor a modal dialog, which asks one question first.
    static void giveEveryWindow(Menus &menus);
    static bool takesMainMenu(const QWidget *window);

    // The main menu's five menus as one pop-up menu at a point of the screen.
    static void popUp(Menus &menus, QPoint at);
    // That pop-up menu (made on first use, kept).
    static QMenu *popUpMenu(Menus &menus);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool chooseByKey(QEvent *event);

    Menus &m_menus;
    // The widget window, when the menu answers only what its views let pass.
    QPointer<QWidget> m_widget;
};
