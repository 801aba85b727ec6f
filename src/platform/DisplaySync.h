#pragma once

#include <functional>

class QObject;

// The display server's side of what this process has drawn.
namespace DisplaySync {
// Returns once the display server has handled every request this process sent it so far (a frame
// handed over is then on the screen), without handling any of this process's events meanwhile.
// Returns at once without an X display (the offscreen platform of the tests). Main thread only.
void waitForServer();
// The same without waiting: done runs in a later turn of this thread's event loop, once the display
// server has handled every request sent before this call (in the next turn without an X display).
// The thread goes on meanwhile. Nothing runs when context goes first, nor when the server has not
// answered in two seconds. Main thread only.
void whenServerDone(QObject *context, std::function<void()> done);
} // namespace DisplaySync
