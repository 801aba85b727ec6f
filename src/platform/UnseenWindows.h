#pragma once

// Keeps an application's windows off the user's screen while they go on being mapped, exposed,
// drawn and read as any other: on X11 the server draws each top-level window into a picture of
// its own (Composite's manual redirection, which no compositing manager then paints) instead of
// onto the screen, so that what lies beneath them (the desktop's background, other windows)
// stays as it was. Main thread only.
namespace UnseenWindows {

// From now on every top-level window of the application (made now or later) is drawn off the
// screen. Answers false, and changes nothing, where that cannot be done: off X11, on a display
// without the Composite extension, or where a compositing manager paints the windows already.
bool keepAllOffScreen();

// Whether a top-level window made now is drawn off the screen.
bool active();

} // namespace UnseenWindows
