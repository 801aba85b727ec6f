#include "launch/ReopenedCanvas.h"

#include "canvas/CanvasController.h"
#include "capture/CaptureSession.h"
#include "capture/OverlayView.h"
#include "history/Recents.h"
#include "platform/WorkerPriority.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <memory>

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
    const QString id = *historyId;
    canvas->setPageHistory(0, id, Recents::created(id));
    // The group is known at once, so that a shot added meanwhile joins it.
    const Recents::GroupLookup lookup = Recents::group(id);
    if (lookup.group)
        session.setHistoryGroup(*lookup.group);
    if (lookup.ids.size() < 2)
        return;
    // The group's other pages are read and decoded on a worker and go in once read: on the main
    // thread a canvas of 30 pages held the application (its shortcuts included) for two seconds
    // after the first page showed. A quit or the canvas's end stops the reading after the page
    // being read, so that the process need not wait for the rest.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(canvas, &QObject::destroyed, [stop] { *stop = true; });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, canvas, [stop] { *stop = true; });
    QPointer<CanvasController> target(canvas);
    const QStringList ids = lookup.ids;
    WorkerPriority::pool()->start([target, id, ids, markup, images, stop] {
        WorkerPriority::lowerThisThread();
        QList<SavedPage> pages;
        for (const QString &page : ids) {
            if (*stop)
                return;
            if (page == id) {
                pages.append(SavedPage{id, markup, images, QImage()});
            } else if (const std::optional<Recents::Loaded> loaded = Recents::load(page)) {
                pages.append(SavedPage{page, loaded->markup, loaded->images, Recents::smallPicture(page)});
            }
        }
        QMetaObject::invokeMethod(
            qApp,
            [target, id, pages = std::move(pages)] {
                if (target && pages.size() >= 2)
                    target->restorePages(pages, id);
            },
            Qt::QueuedConnection);
    });
}

} // namespace ReopenedCanvas
