#pragma once

// The display server's side of what this process has drawn.
namespace DisplaySync {
// Returns once the display server has handled every request this process sent it so far (a frame
// handed over is then on the screen), without handling any of this process's events meanwhile.
// Returns at once without an X display (the offscreen platform of the tests). Main thread only.
void waitForServer();
} // namespace DisplaySync
