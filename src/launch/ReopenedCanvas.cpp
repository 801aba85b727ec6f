#include "launch/ReopenedCanvas.h"

#include "canvas/CanvasController.h"
#include "capture/CaptureSession.h"
#include "capture/OverlayView.h"
#include "history/Recents.h"

namespace ReopenedCanvas {

void open(CaptureSession &session, OverlayView *view, const Markup &markup, const ShotImages &images,
          const std::optional<QString> &historyId)
{
    if (!view)
        return;
    view->openPicturesCanvas(markup, images);
    Recents::tellHeldBack(markup);
    auto *canvas = dynamic_cast<CanvasController *>(view->canvas());
    if (!historyId || !canvas)
        return;
    canvas->setPageHistory(0, historyId, Recents::created(*historyId));
    const Recents::GroupPages group = Recents::groupPages(*historyId, markup, images);
    if (group.group)
        session.setHistoryGroup(*group.group);
    if (group.pages.size() >= 2)
        canvas->restorePages(group.pages, *historyId);
}

} // namespace ReopenedCanvas
