#pragma once
#include <QtGlobal>

// What "--quit" does: the copy of Quillet™ running on this display (the one the display's mark
// names, whatever this start's spelling of the display and its runtime folder: CopyOnDisplay) is
// asked to quit as SIGTERM asks it, which saves an open canvas first, and the start waits until
// that process has ended. A copy whose socket cannot be reached is asked all the same.
namespace RunningCopy {
// Returns the exit status for the command line: 0 when no copy ran or it has ended, 1 when it did
// not end within waitSeconds, runs on another machine, or the display cannot be opened. Says in
// one line what it asked, and why it failed.
int quit(int waitSeconds = 60);
// Whether the process has ended: gone, or a zombie its parent has not reaped yet.
bool hasEnded(qint64 pid);
} // namespace RunningCopy
