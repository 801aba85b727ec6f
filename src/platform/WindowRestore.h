#pragma once

class QWindow;

// Makes one of our top-level windows come up as a normal window, not as an icon (minimised), the
// way a client asks it under X11. The toolkit does not always see to that itself: after it
// minimised a window it leaves the window's initial state (WM_HINTS) at IconicState, which the
// window manager reads each time the window is mapped again, also once the window has been
// brought back and hidden; and it does not always learn of a minimise it did not ask for (a
// taskbar's), nor of the manager bringing the window back. Nothing without X11.
namespace WindowRestore {
// Sets the window's initial state back to normal (a round trip to the X server).
void clearIconicStart(QWindow *window);
// Asks the manager to show the window normally when the toolkit shows it now, by mapping it
// again: nothing for a window shown normally, a request to bring it back for one the manager
// holds as an icon.
void askBack(QWindow *window);
}
