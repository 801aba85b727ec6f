#pragma once

class QWindow;

// Other programs' windows, minimised and brought back through the window manager as a taskbar
// does it ("Hide Others", "Show All"). Does nothing where there is no X11 window manager (the
// offscreen platform of tests). Main thread only.
namespace OtherWindows {

// Whether the application runs on an X11 display, where the window manager can be asked.
bool available();

// Asks the window manager to minimise every window shown now on the current desktop that
// belongs to another program, the way a taskbar does (the windows it lists in _NET_CLIENT_LIST;
// none without such a window manager). Panels, docks and the desktop itself stay, and so do
// windows kept off the taskbar (nothing would bring them back). Remembers the windows it asked to
// minimise; returns how many.
int hideOthers();

// Brings back, as a taskbar does, the windows hideOthers minimised that are still minimised, in
// the order they were stacked, and forgets them; then front (a window of ours, when given) comes
// to the front again. Returns how many it asked for.
int showHidden(const QWindow *front = nullptr);

} // namespace OtherWindows
