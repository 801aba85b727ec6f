#pragma once

class QWindow;

// Hands the keyboard focus from one of the application's windows straight to another. A window
// that holds the focus and goes off screen lets it fall back to the root, where the window
// manager gives it to the window that had it before (often another program's, and at times only
// after the next window of ours was given it). Nothing happens off X11. Main thread only.
namespace FocusHandOver {
// Gives `to` the focus when `from` holds it and `to` is on screen (exposed), as far as the events
// the toolkit has had tell; false otherwise, and nothing is changed.
bool handOver(const QWindow *from, const QWindow *to);
} // namespace FocusHandOver
