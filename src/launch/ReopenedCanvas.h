#pragma once
#include "capture/ShotImage.h"
#include "document/Markup.h"
#include "history/Recents.h"

#include <QString>

#include <optional>

class CaptureSession;
class OverlayView;

// The canvas of opened pictures and of reopened captures, opened at once on the session's
// overlay. A reopened capture is the page of its history entry: saved there again, not listed
// again; with the other pages of its canvas group around it, in their order.
namespace ReopenedCanvas {

// What CaptureSession::openPictures does: opens the canvas on view with the markup and images;
// with a history id, page 0 is that entry's, the session takes the entry's group and, when the
// group has two or more entries, the canvas takes all of them as its pages with this one current.
// The group's pages are the ones kept for that entry by keepGroup, else read here.
void open(CaptureSession &session, OverlayView *view, const Markup &markup, const ShotImages &images,
          const std::optional<QString> &historyId);

// An entry and the other pages of its canvas, read before its canvas opens: decoding thirty
// pages takes seconds on a loaded machine, which the main thread does not wait for.
struct Read
{
    Recents::Loaded entry;
    Recents::GroupPages group;
    QString id;          // the entry read
    QStringList skipped; // newer entries passed over (readNewest), newest first
};
// Reads the entry and its group (any thread); nothing when the entry is gone or has nothing to
// show.
std::optional<Read> read(const QString &id);
// The first of these entries (newest first) that can be read, with those passed over before it;
// nothing when none can (any thread).
std::optional<Read> readNewest(const QStringList &ids);
// Keeps a group read beforehand for the next open() of that entry (main thread).
void keepGroup(const QString &id, Recents::GroupPages group);

} // namespace ReopenedCanvas
