#pragma once
#include <QString>

// When the X server goes away (it ends, its machine's session ends, its connection drops), the
// toolkit notices it while handling events, says "The X11 connection broke (error N). Did the X11
// server die?" and ends the process at once. Before it does, the open canvas is saved and the
// history's writes are waited for, as at a quit, and the activity log says why the process ends:
// the edits of the last second, not yet autosaved, are kept whenever the disk can still take them.
namespace XConnectionLoss {

// Watches the toolkit's messages for it; every message still reaches the handler before (which
// prints it). Main thread, once the application object exists.
void install();
// Whether a toolkit message says that the X connection broke.
bool isLoss(const QString &message);
// The save and the log lines, run once on the main thread when the connection broke.
void saveBeforeTheEnd(const QString &message);

} // namespace XConnectionLoss
