#pragma once

class QWindow;

// Hands the keyboard focus from one of the application's windows straight to another. A window
// that holds the focus and goes off screen lets it fall back to the root, where the window
// manager gives it to the window that had it before (often another program's, and at times only
// after the next window of ours was given it). Nothing happens off X11. Main thread only.
namespace FocusHandOver {
// How long a hand-over to a window mapped a moment ago waits for its window manager to map it.
constexpr int mapWaitMs = 150;

// Gives `to` the focus when `from` holds it and `to` is on screen; false otherwise, and nothing is
// changed. A window the toolkit has not seen exposed yet is waited for, up to waitMs, until the
// server shows it (its window manager may map it a moment after it was asked to).
bool handOver(const QWindow *from, const QWindow *to, int waitMs = 0);
// Gives `to` the focus when it is on screen and the window manager holds it active, or no window
// at all, while the focus is elsewhere (a manager's request for the focus that came too late for
// the server leaves it so); false otherwise, and nothing is changed.
bool claim(const QWindow *to);
} // namespace FocusHandOver
