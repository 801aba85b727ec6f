// Undo and redo across the page's document steps and the canvas's page removals, and the zoom
// commands.
#include "canvas/CanvasController.h"

#include "canvas/CanvasScrollView.h"
#include "canvas/ShapeLayers.h"
#include "canvas/TextItemView.h"
#include "canvas/Toolbar.h"
#include "document/Trim.h"

#include <QGraphicsTextItem>

#include <algorithm>

namespace {
constexpr double fitSide = 60;
constexpr double fitBottom = 150;
constexpr double thumbnailAfterEdit = 0.4;
} // namespace

// history.record may add no step; only when the past grows does the clock advance and the new step
// get its stamp, and a restored removal is then no longer redone.
void CanvasController::recordUndo(const Markup &before)
{
    const qsizetype steps = history.past.size();
    history.record(before, markup);
    if (history.past.size() > steps) {
        ++clock;
        stamps.append(clock);
        restored.reset();
    }
    updateToolbar();
    scheduleThumbnail(true, 0, thumbnailAfterEdit);
}

// Undoes whichever came last, a document step or a page removal. For example, with stamps [1, 2]
// and the last removal at clock 3, the removal is restored; with no stamps, any removal after
// clock 0 is.
void CanvasController::undo()
{
    endEditing();
    if (!removed.isEmpty()) {
        const int c = removed.last().clock;
        if ((stamps.isEmpty() && c > 0) || (!stamps.isEmpty() && stamps.last() < c)) {
            undoRemoval();
            return;
        }
    }
    const std::optional<Markup> previous = history.undo(markup);
    if (!previous)
        return;
    // The stamp goes with the step it timed, so stamps keeps one entry per step in history.past.
    if (!stamps.isEmpty())
        stamps.removeLast();
    restored.reset();
    markup = *previous;
    keepSelectionInDocument();
    refresh(false);
    scheduleThumbnail(true, 0, thumbnailAfterEdit);
}

void CanvasController::redo()
{
    endEditing();
    // The removal is redone only while the clock still equals its value when the pages were
    // restored; recordUndo resets restored on a new step, which cuts this path off.
    if (restored && restored->clock == clock) {
        redoRemoval();
        return;
    }
    const std::optional<Markup> next = history.redo(markup);
    if (!next)
        return;
    // A redone step gets a new stamp, so later undos order it after any removal made earlier.
    ++clock;
    stamps.append(clock);
    markup = *next;
    keepSelectionInDocument();
    refresh(false);
    scheduleThumbnail(true, 0, thumbnailAfterEdit);
}

void CanvasController::undoRemoval()
{
    if (removed.isEmpty())
        return;
    const Removal removal = removed.takeLast();
    saveCurrentPage();
    restoreRemovedEntries(removal);
    QList<QUuid> firstShots;
    std::optional<int> first;
    for (const Removal::RemovedPage &r : removal.pages) {
        // Pages go back in the order recorded; each insert at or before an index moves that index
        // on. For example, first at 2, then a page inserted at 1, makes first 3.
        const int at = std::clamp(r.index, 0, int(pages.size()));
        pages.insert(at, r.page);
        if (currentPage >= at)
            ++currentPage;
        if (!first)
            first = at;
        else if (*first >= at)
            ++*first;
        if (!r.page.markup.shots.isEmpty())
            firstShots << r.page.markup.shots.first().id;
    }
    if (first)
        showPage(*first, std::nullopt, false);
    else
        refreshRail(false);
    // The clock kept here is what redo compares against.
    restored = Restored{firstShots, removal.recents, clock};
    railFocused = true;
    updateToolbar();
}

// ---- toolbar state ----

void CanvasController::updateToolbar()
{
    int shownColor = color, shownSize = size;
    QString shownFont = font;
    std::optional<Item> item;
    if (editing)
        item = markup.item(editing->itemID());
    if (!item)
        item = singleSelectedItem();
    if (item) {
        shownColor = item->color;
        shownSize = item->size;
        if (item->kind == ItemKind::text)
            shownFont = item->font;
    }
    // Editing counts as undoable because undo first ends editing, which can record the typed text
    // as a step.
    const bool canUndo = !history.past.isEmpty() || editing || !removed.isEmpty();
    const bool canRedo = !history.future.isEmpty() || restored.has_value();
    if (!toolbar)
        return;
    toolbar->update(shownColor, shownSize, shownFont, armed, canUndo, canRedo,
                    scrollView ? scrollView->magnification() : 1.0);
    // The toolbar's width may have changed.
    layout();
}

// ---- zoom ----

QRectF CanvasController::itemBounds(const Item &item) const
{
    // The drawn shape's bounds come first, then the text view's. A text with no view gives a null
    // rectangle, which zoomToFit leaves out.
    if (const auto shape = shapes.find(item.id); shape != shapes.end())
        return shape->second->drawnBounds;
    if (TextItemView *text = texts.value(item.id))
        return text->sceneBoundingRect();
    if (item.kind == ItemKind::arrow)
        return QRectF(item.tail, item.head).normalized();
    if (item.kind == ItemKind::text)
        return {};
    return item.rect;
}

void CanvasController::zoomToFit()
{
    if (!host)
        return;
    QList<QRectF> rects;
    for (const Item &item : markup.items) {
        const QRectF r = itemBounds(item);
        if (!r.isNull())
            rects << r;
    }
    const QRectF content = Trim::contentBounds(rects, markup.shotsBounds(), 0);
    // Negated comparisons also turn back NaN sizes.
    if (!(content.width() > 0) || !(content.height() > 0))
        return;
    const QRectF fit = fitRoom();
    const double s = fitMagnification(fit, content);
    // The scaled content is centred in the room, then moved from the host's coordinates into the
    // scroll view's by its position.
    QRectF target(0, 0, content.width() * s, content.height() * s);
    target.moveCenter(fit.center());
    scrollView->showDocumentRect(content, target.translated(-QPointF(scrollView->pos())));
}

QRectF CanvasController::fitRoom() const
{
    if (!host)
        return {};
    const QRectF v = visibleArea();
    // The bottom keeps room for the toolbar, and for the rows it wraps to in a narrow area.
    double top = fitSide;
    double height = v.height() - fitSide - fitBottom - wrappedBar();
    // Where those margins would leave the content less than half the room above the toolbar,
    // it takes the middle half of that room.
    const double aboveBar = toolbar ? toolbar->geometry().top() - v.top() : v.height();
    // For example, with a view 300 tall, a toolbar top 250 below it and no wrapped rows, the
    // height is 300 - 60 - 150 = 90, under 125. The room then starts 62.5 down and is 125 tall.
    if (height < aboveBar / 2) {
        top = aboveBar / 4;
        height = aboveBar / 2;
    }
    return {v.left() + fitSide, v.top() + top, v.width() - 2 * fitSide, height};
}

double CanvasController::fitMagnification(const QRectF &room, const QRectF &content)
{
    // The tighter of the two ratios is taken, so the content fits on both axes, capped at the
    // view's largest zoom.
    return std::min({room.height() / content.height(), room.width() / content.width(),
                     CanvasScrollView::maxMagnification});
}

void CanvasController::zoomToActualSize()
{
    if (!host || markup.shots.isEmpty())
        return;
    const QPointF centre = scrollView->viewPoint(markup.shotsBounds().center());
    scrollView->zoom(1, centre);
}

void CanvasController::zoomBy(double factor)
{
    if (!host)
        return;
    // The centre is taken from the host's coordinates into the scroll view's, as zoom expects.
    const QPointF centre = visibleArea().center() - QPointF(scrollView->pos());
    scrollView->zoom(scrollView->magnification() * factor, centre);
}
