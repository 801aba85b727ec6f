// Pictures (and text) dropped on the canvas window. Anywhere on the window counts: the shot, the
// white area, the rail and the sidebar hand their drags to the host view. A drag is answered from
// the types it offers, never from its data; the data is read once, at the drop, off the main
// thread: from another program through DropIntake (its source may be slow or never answer), from
// Qt's own drop event otherwise.
#include "capture/OverlayView.h"

#include "app/SelfCheckFlag.h"
#include "app/Toast.h"
#include "capture/ClipboardImport.h"
#include "capture/Importer.h"
#include "capture/OverlayCanvas.h"
#include "capture/PasteOffer.h"
#include "platform/DropIntake.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

OverlayView::DragCarries OverlayView::dragCarries(const QDropEvent *event) const
{
    // A drag that starts in this application (the rail, the drag-out handle) is never taken.
    if (m_stage != Stage::Canvas || !m_canvas || event->source() || !event->mimeData())
        return DragCarries::nothing;
    const QStringList types = event->mimeData()->formats();
    if (Importer::offersPicture(types))
        return DragCarries::pictures;
    const QStringList textTypes = PasteOffer::textTypes();
    const bool text = std::any_of(types.cbegin(), types.cend(), [&](const QString &t) { return textTypes.contains(t); });
    if (text && m_canvas->takesTextAt(event->position()))
        return DragCarries::text;
    return DragCarries::nothing;
}

void OverlayView::takeDrops()
{
    setAcceptDrops(true);
    QPointer<OverlayView> self(this);
    DropIntake::route(this, [self](const SelectionReader::Drop &drop) { return self && self->takeForeignDrop(drop); });
}

void OverlayView::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void OverlayView::dragMoveEvent(QDragMoveEvent *event)
{
    m_dragCarries = dragCarries(event);
    m_dragAt = event->position();
    if (m_dragCarries == DragCarries::nothing) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void OverlayView::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_dragCarries = DragCarries::nothing;
    event->accept();
}

bool OverlayView::takeForeignDrop(const SelectionReader::Drop &drop)
{
    const DragCarries carries = m_dragCarries;
    m_dragCarries = DragCarries::nothing;
    if (carries == DragCarries::nothing || m_stage != Stage::Canvas || !m_canvas)
        return false;
    QPointer<OverlayView> self(this);
    const OverlayCanvas *target = m_canvas.get();
    if (carries == DragCarries::text) {
        const QPointF at = m_dragAt;
        ClipboardImport::readForeignDrop(drop, ClipboardImport::Want::text, this,
                                         [self, target, at](const ClipboardImport::Result &read) {
                                             if (self)
                                                 self->droppedText(target, at, read);
                                         });
        return true;
    }
    ClipboardImport::readForeignDrop(drop, ClipboardImport::Want::pictures, this,
                                     [self, target](const ClipboardImport::Result &read) {
                                         if (self)
                                             self->droppedPictures(target, read);
                                     });
    return true;
}

void OverlayView::dropEvent(QDropEvent *event)
{
    // Drops from other programs come through takeForeignDrop; this is a drop whose data lives in
    // this process (a test's, or one the window system hands over whole).
    const DragCarries carries = dragCarries(event);
    m_dragCarries = DragCarries::nothing;
    if (carries == DragCarries::nothing) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    QPointer<OverlayView> self(this);
    const OverlayCanvas *target = m_canvas.get();
    if (carries == DragCarries::text) {
        droppedText(target, event->position(), ClipboardImport::readNow(event->mimeData(), ClipboardImport::Want::text));
        return;
    }
    // The data is taken now and decoded on a worker within the pixel budget; the pictures are
    // added when they come, and only to the canvas that took the drop.
    ClipboardImport::readDrop(event->mimeData(), this, [self, target](const ClipboardImport::Result &read) {
        if (self)
            self->droppedPictures(target, read);
    });
}

void OverlayView::droppedPictures(const OverlayCanvas *target, const ClipboardImport::Result &read)
{
    if (m_canvas.get() != target)
        return;
    if (read.noAnswer) {
        toast(ClipboardImport::dropNoAnswerMessage(), 2.5);
        return;
    }
    const Importer::Loaded &loaded = read.loaded;
    if (loaded.pictures.isEmpty()) {
        toast(loaded.refused.isEmpty() ? QStringLiteral("Quillet™ cannot read that image")
                                       : Importer::refusedMessage(loaded.refused),
              loaded.refused.isEmpty() ? 0.9 : 2.5);
        return;
    }
    if (QWidget *w = window(); w && !SelfCheckFlag::isSet()) {
        w->raise();
        w->activateWindow();
    }
    m_canvas->addPictures(loaded.pictures, true);
    if (!loaded.refused.isEmpty())
        toast(Importer::refusedMessage(loaded.refused), 2.5);
    else if (loaded.pictures.size() >= 2 || loaded.failed > 0)
        toast(Importer::addedMessage(int(loaded.pictures.size()), loaded.failed), 0.9);
}

void OverlayView::droppedText(const OverlayCanvas *target, QPointF at, const ClipboardImport::Result &read)
{
    if (m_canvas.get() != target)
        return;
    if (read.noAnswer)
        toast(ClipboardImport::dropNoAnswerMessage(), 2.5);
    else if (read.text && m_canvas->takesTextAt(at))
        m_canvas->dropText(at, *read.text);
}
