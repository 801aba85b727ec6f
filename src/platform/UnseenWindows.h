#pragma once

// Keeps an application's windows off the user's screen while they go on being mapped, exposed,
// drawn and read as any other, so that what lies beneath them (the desktop's background, other
// windows) stays as it was. On X11 the server draws each top-level window into a picture of its
// own (Composite's manual redirection, which no compositing manager then paints) instead of onto
// the screen; where a compositing manager paints the screen, each is made fully transparent
// (_NET_WM_WINDOW_OPACITY 0), which it leaves out. The way is chosen as each window is made.
// Neither does the user's pointer reach them: their input regions are empty.
// Main thread only.
namespace UnseenWindows {

// From now on every top-level window of the application (made now or later) is kept off the
// screen. Answers false, and changes nothing, where that cannot be done: off X11, or on a display
// with neither a compositing manager nor the Composite extension.
bool keepAllOffScreen();

// Whether a top-level window made now is drawn off the screen.
bool active();

} // namespace UnseenWindows
