#pragma once
#include <memory>

// Requests of other programs for the data of a selection this application owns, held back while
// that data is still being made and answered once it is there. The toolkit answers a request the
// moment it arrives, reading the data on the main thread, so a picture still being drawn would
// hold the whole application until it is done. The X selection protocol lets the owner answer
// later: the requestor waits for its SelectionNotify. A held request is handed to the toolkit
// again when the last hold of its selection ends, and answered with the data as it is then, unless
// the window that asked has gone meanwhile. The list of types and the ownership time, and a type
// the clipboard does not offer, are always answered at once. Main thread; does nothing where the
// display is not X11.
namespace DeferredSelection {

enum class Selection { clipboard, drag };

// Requests of that selection for data wait while any hold of it lives.
using Hold = std::shared_ptr<void>;
Hold hold(Selection which);

// How many requests are held now (tests).
int heldRequests();

// As the process ends: every held request is answered now, with the data as it is, and none is held
// any more (a clipboard manager taking the clipboard over as the toolkit goes must be answered).
void letGo();

} // namespace DeferredSelection
