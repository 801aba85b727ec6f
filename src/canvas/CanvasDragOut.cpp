// The files the toolbar's drag-out handle drags, and the session's windows during the drag.
#include "app/ActivityLog.h"
#include "canvas/CanvasController.h"
#include "capture/CaptureSession.h"
#include "app/Toast.h"
#include "platform/AskedWork.h"
#include "platform/DeferredSelection.h"
#include "platform/InputCatchUp.h"
#include "platform/SystemBeep.h"
#include "platform/WorkerPriority.h"
#include "capture/OverlayWindow.h"
#include "export/AskedDrawing.h"
#include "export/ExportScene.h"

#include <QScopeGuard>
#include <QThreadPool>
#include <QWindow>
#include <QtConcurrent>

namespace {
constexpr double scratchAge = 3600;
constexpr double dimmed = 0.12;

// The worker that draws and writes dragged files, one at a time. A quit waits for a file as long as
// its drag is there to take it (PendingDrop); the process's exit never waits for the worker.
QThreadPool &fileWriters()
{
    static QThreadPool *pool = WorkerPriority::processPool("app.quillet.drag-files", 1, WorkerPriority::AtExit::drop);
    return *pool;
}

// A drag is pointer input, and comes after every press and release before it; a key made before
// it may still be held back (a grab that holds the keyboard back too): the drag then starts at a
// later move, once the key has come. Held longer than a copy waits, the user is told once.
bool inputHeldBack()
{
    InputCatchUp &input = InputCatchUp::shared();
    if (!input.heldBack())
        return false;
    static bool waiting = false;
    if (!waiting) {
        waiting = true;
        input.whenCaughtUp(5000, [](bool caughtUp) {
            waiting = false;
            if (!caughtUp) {
                SystemBeep::play();
                toast(QStringLiteral("Not dragged: your last mouse or key input has not reached Quillet™ yet. Try again."),
                      3.2);
            }
        });
    }
    return true;
}
} // namespace

std::optional<QString> CanvasController::writeDragFile(const QImage &picture, double exportScale, bool halfSize,
                                                       const QString &folder)
{
    if (picture.isNull() || folder.isEmpty())
        return std::nullopt;
    ExportScene::pruneFolder(folder, scratchAge);
    activityLog(QStringLiteral("export: file %1x%2").arg(picture.width()).arg(picture.height()));
    const double scale = ExportScene::clipboardScale(exportScale > 0 ? exportScale : 1, halfSize);
    QString error;
    const QString path = ExportScene::save(picture, folder, scale, &error);
    if (path.isEmpty()) {
        activityLog(QStringLiteral("export: the dragged file could not be written: ") + error);
        return std::nullopt;
    }
    return path;
}

std::optional<DragFile> CanvasController::makeDragFile()
{
    if (inputHeldBack())
        return std::nullopt;
    endEditing();
    const bool half = ExportScene::halfSizePreferred();
    PageExport taken = exportCurrentPage(half);
    if (!taken.render)
        return std::nullopt;
    // Only a private folder of ours: a shared one could hold another user's link.
    const QString folder = ExportScene::scratchFolder();
    if (folder.isEmpty())
        return std::nullopt;
    // Drawing and encoding a large page takes longer than a drag may wait to start: the file is
    // drawn and written on a worker while the drag begins, and a receiver that asks for it sooner
    // is answered once it is written; a quit waits for it. The drag shows the page's small
    // picture meanwhile.
    QImage shown = currentPage >= 0 && currentPage < pages.size() ? pages[currentPage].picture.value_or(QImage()) : QImage();
    if (shown.isNull())
        shown = railStandIn(currentPage);
    // Let go by the drag's data once the file's path is in the future (PendingDrop).
    struct Waiting
    {
        // Let go after the requests, whose answers count as the work until they are given.
        AskedWork::Token work = AskedWork::begin(QStringLiteral("the picture being dragged out as a file"));
        DeferredSelection::Hold requests = DeferredSelection::hold(DeferredSelection::Selection::drag);
    };
    // A long drawing says how far it has got above the pointer, where the drag is, for as long as
    // the file is being made: the canvas may have closed at the drop meanwhile.
    std::shared_ptr<SlowSign> sign = AskedDrawing::startSign();
    QFuture<QString> path = QtConcurrent::run(
        &fileWriters(), [render = std::move(taken.render), half, folder, sign] {
            const auto signEnds = qScopeGuard([&sign] { AskedDrawing::finish(sign); });
            const RenderedPage page = [&] {
                const AskedDrawing told(sign);
                CaptureSession::passExportGate();
                return render();
            }();
            return writeDragFile(page.picture, page.scale, half, folder).value_or(QString());
        });
    const auto told = [](PendingDrop::Outcome outcome) {
        switch (outcome) {
        case PendingDrop::Outcome::delivered:
            toast(QStringLiteral("Dropped"), 0.9);
            return;
        case PendingDrop::Outcome::notWritten:
            SystemBeep::play();
            toast(QStringLiteral("Could not write the picture for the drop"), 0.9);
            return;
        case PendingDrop::Outcome::notTaken:
            activityLog(QStringLiteral("export: the drop's receiver gave up before the dragged file was written"));
            AskedWork::lost(QStringLiteral("the picture being dragged out as a file"));
            SystemBeep::play();
            toast(PendingDrop::notTakenText(1), 3.2);
            return;
        }
    };
    return DragFile{shown, std::move(path), told, std::make_shared<Waiting>()};
}

void CanvasController::dragOutStarted()
{
    if (!session)
        return;
    // An empty input shape lets the drop reach the window below; setting the widget's window
    // flags instead would unmap the window.
    for (OverlayWindow *w : session->windows()) {
        if (!w)
            continue;
        if (QWindow *window = w->windowHandle())
            window->setFlag(Qt::WindowTransparentForInput, true);
        w->setWindowOpacity(dimmed);
    }
}

void CanvasController::dragOutEnded(bool dropped)
{
    if (session)
        session->dragOutFinished(dropped);
}
