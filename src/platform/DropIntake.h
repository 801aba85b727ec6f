#pragma once
#include "platform/SelectionReader.h"

#include <functional>

class QWidget;

// Drops from other programs onto our windows, taken from the window system before the toolkit
// reads their data. The toolkit reads a drop's data from its source on the main thread and waits
// up to 5 s for each type it asks for: a slow source, or one that never answers, would hold the
// whole application that long. A window routed here gets such drops as a SelectionReader::Drop,
// whose data the handler reads on a worker; its widgets see the drag leave instead of a drop.
// Drags inside this application, and drops on windows not routed, go on as before. Main thread.
namespace DropIntake {

// Takes a drop from another program: true when the handler reads it (its reader then finishes the
// drop), false to refuse it (the source is told at once).
using Handler = std::function<bool(const SelectionReader::Drop &drop)>;

// Routes the drops on window's top-level window to handler, in place of the one routed before,
// for as long as the window lives. Does nothing where the display is not X11.
void route(QWidget *window, Handler handler);

} // namespace DropIntake
