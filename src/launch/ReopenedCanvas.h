#pragma once
#include "capture/ShotImage.h"
#include "document/Markup.h"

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
void open(CaptureSession &session, OverlayView *view, const Markup &markup, const ShotImages &images,
          const std::optional<QString> &historyId);

} // namespace ReopenedCanvas
