#pragma once
#include <functional>

class QObject;
class QWindow;

// Hands the keyboard focus from one of the application's windows straight to another. A window
// that holds the focus and goes off screen lets it fall back to the root, where the window
// manager gives it to the window that had it before (often another program's, and at times only
// after the next window of ours was given it). Nothing happens off X11. Main thread only.
namespace FocusHandOver {
// How long a hand-over to a window mapped a moment ago waits for its window manager to map it.
constexpr int mapWaitMs = 150;

// Gives `to` the focus when `from` holds it and `to` is on screen, then runs `then`, told whether
// it was given (nothing is changed when not). A window the toolkit has not seen exposed yet is
// waited for until the server shows it (its window manager may map it a moment after it was asked
// to), up to waitMs from the server's first answer (a server held by another client holds the
// manager up too): the server is asked without waiting, the thread goes on meanwhile and `then`
// runs in a later turn of the event loop. Otherwise `then` runs before this returns. `from` is to
// stay on screen until then: the focus it holds would fall back to the root as it went.
void handOver(const QWindow *from, const QWindow *to, int waitMs, std::function<void(bool handed)> then = {});
// Runs `after` once no hand-over from `from` is waited for: at once, or as the one waited for ends.
void afterHandOver(const QWindow *from, std::function<void()> after);
// Gives `to` the focus when it is on screen and the window manager holds it active, or no window
// at all, while the focus is elsewhere (a manager's request for the focus that came too late for
// the server leaves it so); false otherwise, and nothing is changed. The server is asked without
// waiting: done is told in a later turn of the event loop, once it has answered (not at all when
// context goes first, or the server does not answer).
void claim(QObject *context, const QWindow *to, std::function<void(bool claimed)> done);
} // namespace FocusHandOver
