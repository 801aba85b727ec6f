#pragma once
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QMenu;
class QScreen;
class QWidget;
class QWindow;

// Our top-level windows on a small screen or at a large scale: a first show gives a window a
// size and a place in the part of its screen that panels leave free, the window manager's frame
// (title bar and borders) included, so that nothing of it, its buttons least of all, is under a
// panel or off the screen. Menus, pop-ups, tool tips and dialogs get the same as they show.
namespace WindowFit {
// The screen the user works on: the one with the pointer, else the primary one.
QScreen *screenInUse();
// Sizes and places a top-level widget for its first show: `wanted` in size, smaller where the
// free part of the screen has no room for it and its frame (not below `least`), centred over
// `over` when that is shown, else over the window it belongs to when it has one, else in the
// free part of the screen, and inside that.
void place(QWidget *window, QSize wanted, QSize least = QSize(1, 1), QWindow *over = nullptr);

// Pops the menu up at a point of the screen (global points), as QMenu::popup does, in one
// column that scrolls where the free part of that screen is too short for it, and inside it.
void popUp(QMenu *menu, QPoint at);
// Gives a menu without a style of its own the style that keeps it one column and in the free
// part of its screen (MenuFitStyle); a menu styled already keeps its style.
void adopt(QMenu *menu);
// From now on every menu, submenu, pop-up, tool tip and dialog of the application lies in the
// free part of the screen it shows on, as it shows: each menu is adopted as it is first
// polished, and a window of these kinds that still reaches past the free part is moved into it,
// and made smaller where it is larger (a dialog not below its least size), its frame included.
// Main thread; once is enough (later calls change nothing).
void fitEveryPopup();
// Where a window of that content geometry goes, with `frame` around it: the content rectangle,
// moved as little as it takes (and made as much smaller as it takes, not below `least`) for the
// frame to lie in visible. A window that lies in it already stays as it is.
QRect fitted(const QRect &content, const QMargins &frame, const QRect &visible, QSize least = QSize(1, 1));
} // namespace WindowFit
