#pragma once
#include "history/Recents.h"

#include <QString>

#include <functional>
#include <optional>

class CaptureSession;
class SessionCanvas;

// The capture session's autosave writer: hands the canvas's changed pages to the history.
namespace PageWriter {

// One page for the history store (id: the entry to update, none makes a new one; failed: on the
// history's thread when not waited for), and whether to return once it is on disk.
struct Request : Recents::PageSave {
    bool wait = false;
};
// Saves one page and answers its entry id, or none when nothing was saved.
using Store = std::function<std::optional<QString>(const Request &)>;

// Writes the canvas's pages: a group id is made once two or more pages are seen; a page with
// an entry is skipped while what was last written for it (markup, picture object, group, order)
// is unchanged, unless sync, and a reopened page not yet written is skipped, sync or not, while
// it is what its entry holds (Recents::unchangedSinceLoad); a never-written page is skipped while
// its markup is what it was added with. A page written for the first time gets its entry id. store defaults to
// Recents::save. A sync write tells the session its outcome (CaptureSession::noteWaitedWrite).
void writePages(CaptureSession &session, SessionCanvas &canvas, bool sync, const Store &store = {});
// The write of a closing canvas: the changed pages, as writePages does; waited for when a write of
// the session failed before or the history's disk has less room than the pictures could need.
// The reason when a page waited for could not be written.
std::optional<QString> keepPages(CaptureSession &session, SessionCanvas &canvas, const Store &store = {});

// Fills CaptureSession::writePages and keepPages with this writer over the history store. A page
// not waited for that cannot be written is told to its session (CaptureSession::noteSaveFailed).
void install();

} // namespace PageWriter
