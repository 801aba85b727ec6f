#pragma once
#include <QPoint>

#include <functional>
#include <optional>

class QWidget;

// Hover looks that follow a pointer that stays still. The toolkit tells widgets where the pointer
// is (enter, move, leave, and the cursor with them) only when the pointer itself moves; when the
// view moves under a still pointer instead (a scroll, a zoom, a relayout, a page switch, a resized
// window, a menu's choice), what lies under the pointer changes without a word, and a look made
// from the last event stays on what has gone from there.
//
// Every such change repaints its window, so each time a window is about to paint, moves, or a
// pop-up over it closes, the pointer is looked at again: while it is over that window, no button
// is held, no other window is modal and no pop-up is open (a drag and an open menu keep the looks
// they have under them), and the self-check is not driving the application. When the widget
// under it is no longer the one the toolkit last told, the window is sent a pointer move at the
// same place, so that the toolkit's own leave, enter, hover and cursor follow; then the looks that
// lie within one widget (the items of a canvas, say) are told where the pointer is. An open menu
// is looked at the same way: a row scrolled under the pointer takes the highlight. Main thread
// only.
namespace StillPointer {

// Starts looking at the pointer at those moments (follow() starts it too): an open menu's
// highlight then follows its rows moved under a still pointer.
void start();

// Calls `look` with the pointer's global position at each of those moments, while `owner` lives,
// for the window `owner` is in at that moment.
void follow(QWidget *owner, std::function<void(QPoint global)> look);

// The pointer's global position as the application last saw it in a pointer event from the window
// system (for a pointer that has not moved since, where it is now); none before the first and
// once it has left the application's windows.
std::optional<QPoint> lastSeen();

// Looks at the pointer over `window` now, as the moments above do.
void recheck(QWidget *window);

// True while a window is being told again where a still pointer is: a pointer event then is no
// movement of the user's (it wakes nothing that only the user's movement should).
bool replaying();

// The widget of this application that a click at `global` would reach, in the window the window
// system last told the pointer is in; none when the pointer is in none of them (or has not been
// seen yet). Asks nothing of the window system.
QWidget *under(QPoint global);

// True when the pointer at `global` is over `widget`: the widget that a click there would reach
// is it or lies inside it.
bool over(const QWidget *widget, QPoint global);

} // namespace StillPointer
