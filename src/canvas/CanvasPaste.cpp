// Ctrl+V on the canvas: pictures on the clipboard become new pages in front, text becomes a
// comment in the middle of the view; Delete on the rail's picks.
#include "canvas/CanvasController.h"

#include "app/Toast.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/TextItemView.h"

#include <QMimeData>
#include <QPointer>

#include <algorithm>

namespace {
// How far left of the view's middle pasted text starts, in units at size step 1.
constexpr double pastedTextLead = 160;
} // namespace

std::optional<QString> CanvasController::paste(const QMimeData *data)
{
    endEditing();
    if (!data) {
        beep();
        return std::nullopt;
    }
    return pasted(ClipboardImport::readNow(data, ClipboardImport::Want::picturesOrText));
}

void CanvasController::pasteClipboard()
{
    endEditing();
    ClipboardImport::readClipboard(ClipboardImport::Want::picturesOrText, this,
                                   [this](const ClipboardImport::Result &read) { pasted(read); });
}

void CanvasController::pasteTextInto(TextItemView *view, SelectionReader::Selection selection)
{
    QPointer<TextItemView> target(view);
    ClipboardImport::readClipboard(
        ClipboardImport::Want::text, this,
        [this, target](const ClipboardImport::Result &read) {
            if (read.noAnswer) {
                toast(ClipboardImport::noAnswerMessage(), 2.5);
                return;
            }
            // Typed into only while that comment is still the one being edited.
            if (target && editing == target && read.text)
                target->insertPlainText(*read.text);
        },
        selection);
}

std::optional<QString> CanvasController::pasted(const ClipboardImport::Result &read)
{
    endEditing();
    const Importer::Loaded &loaded = read.loaded;
    if (!loaded.pictures.isEmpty()) {
        addPictures(loaded.pictures, true);
        const int added = int(loaded.pictures.size());
        if (!loaded.refused.isEmpty())
            toast(Importer::refusedMessage(loaded.refused), 2.5);
        else
            toast(added == 1 && loaded.failed == 0 ? QStringLiteral("Pasted the image as a new shot")
                                                   : Importer::addedMessage(added, loaded.failed),
                  0.9);
        return QStringLiteral("image");
    }
    if (!loaded.refused.isEmpty()) {
        toast(Importer::refusedMessage(loaded.refused), 2.5);
        return std::nullopt;
    }
    if (read.noAnswer) {
        toast(ClipboardImport::noAnswerMessage(), 2.5);
        return std::nullopt;
    }
    const QString text = read.text.value_or(QString()).trimmed();
    if (!text.isEmpty() && scrollView) {
        const QRectF visible = scrollView->visibleRect();
        const double k = Item::sizeScales[std::size_t(std::clamp(size, 0, 3))];
        const QPointF at(visible.center().x() - pastedTextLead * markup.unit * k, visible.center().y());
        placeText(TextSide::right, std::nullopt, at, markup);
        if (TextItemView *view = editing) {
            const QUuid id = view->itemID();
            // Typing a long text follows its caret to the end, thousands of lines below: the view
            // stays where the paste began, on the shot and the comment's start.
            const QPointF before = scrollView->origin();
            view->insertPlainText(text);
            endEditing();
            scrollView->setView(scrollView->magnification(), before);
            selection.clear();
            if (hasItem(id))
                selection.insert(id);
            selectedShot.reset();
            refresh(false);
            return QStringLiteral("text");
        }
    }
    beep();
    return std::nullopt;
}

void CanvasController::deleteRailPicks()
{
    QList<PageRail::Row> rows = rail ? rail->pickedRows() : QList<PageRail::Row>{};
    if (rows.isEmpty())
        rows << PageRail::Row::ofPage(currentPage);
    if (!removePages(rows))
        beep();
}
