// What a press on the canvas starts, how each drag step changes the document, and what the release
// leaves behind: arrows with their comments, boxes, redactions, moves, resizes, crops, shot moves,
// comment moves, the marquee and the Space pan.
#include "canvas/CanvasController.h"

#include "app/PreferenceReaders.h"
#include "canvas/CanvasChrome.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/DocumentView.h"
#include "canvas/Talk.h"
#include "canvas/TextItemView.h"
#include "document/Angle.h"
#include "document/GripGeometry.h"
#include "document/Selection.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QTextCursor>

#include <cmath>

namespace {
// Each screen-point constant here is divided by the magnification before use. At zoom 2, for
// example, the 8-point threshold is 4 document units.
constexpr double moveThreshold = 8;   // screen points before a press becomes a drag
constexpr double shortestArrow = 12;  // screen points: shorter arrows vanish at release
constexpr double smallestMark = 4;    // screen points: the least side of a resized box
constexpr double smallestCrop = 24;   // screen points: the least side of a crop
constexpr double edgeBand = 6;        // screen points either side of a shot's border
// The step passed to Angle::snap when Shift is held on an arrow or an arrow end.
constexpr double snapDegrees = 15;
// In screen points; it is divided by the magnification before orientArrow receives it.
constexpr double orientRadius = 14;
// The bounds given to resizedRect for boxes, so a resize is not held in, unlike a crop, which is
// held in the shot's frame.
const QRectF unbounded(-1'000'000, -1'000'000, 2'000'000, 2'000'000);

// Straight-line distance, compared against the drag threshold.
double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}
} // namespace

// Falls back to 1 without a scroll view, so the screen-point constants are then used as document
// units.
double CanvasController::magnification() const
{
    return scrollView ? scrollView->magnification() : 1;
}

// While the talk key is held its modifier draws nothing: a drag stays an arrow.
Qt::KeyboardModifiers CanvasController::drawingFlags(Qt::KeyboardModifiers flags)
{
    // Without a talk controller, or while its key is not held, the modifiers pass unchanged.
    Talk *t = talkController();
    if (!t || !t->isHolding())
        return flags;
    // Qt on macOS reports Command as ControlModifier and Control as MetaModifier by default, so
    // each talk key clears the modifier of that same key.
    switch (Prefs::talkKey()) {
    case TalkKey::control:
        flags &= ~Qt::MetaModifier;
        break;
    case TalkKey::rightOption:
        flags &= ~Qt::AltModifier;
        break;
    case TalkKey::rightCommand:
        flags &= ~Qt::ControlModifier;
        break;
    }
    return flags;
}

// ---- press ----

void CanvasController::mouseDown(Qt::KeyboardModifiers rawFlags, int clickCount, QPointF point)
{
    const Qt::KeyboardModifiers flags = drawingFlags(rawFlags);
    // Kept so that mouseUp can tell whether the release point was already handled as a drag step.
    lastPointer = point;
    railFocused = false;
    if (rail)
        rail->clearPicks();

    settleSpaceRelease(); // a release just before a press was real
    // While Space is held, any press pans, ahead of every other hit test.
    if (spaceHeld) {
        drag = Drag{};
        drag.kind = DragKind::pan;
        // From where the press happened on screen: the pointer may have moved on while the press
        // waited to be handled, and that travel belongs to the pan.
        drag.last = scrollView ? scrollView->viewport()->mapToGlobal(scrollView->viewPoint(point))
                               : QPointF(DocumentView::liveInput().pointer());
        setCursor(CursorKind::closedHand);
        return;
    }

    const QPointF hostPoint = toHost(point);
    // Only the controls of the comment they are currently shown for react, and only when the press
    // lands on one of their parts.
    if (!controlsQuiet && controlsText) {
        const auto hit = commentControlsAt(hostPoint);
        if (hit && hit->id == *controlsText && hit->part) {
            if (*hit->part == CommentControls::Part::grip) {
                // Editing of a different comment ends; the comment being moved stays in editing.
                if (editing && editing->itemID() != hit->id)
                    endEditing();
                Drag d;
                d.kind = DragKind::moveComment;
                d.target = hit->id;
                d.start = d.last = point;
                // When the moved comment is being edited, its caret and selection are saved to
                // restore on release, and no earlier markup is kept, so the move records no undo
                // step.
                if (editing && editing->itemID() == hit->id) {
                    const QTextCursor c = editing->textCursor();
                    d.caret = std::pair(c.anchor(), c.position());
                } else {
                    d.before = markup;
                }
                drag = d;
                setCursor(CursorKind::closedHand);
                updateChrome();
                return;
            }
            // Any part other than the grip deletes the comment, and the time is kept for the
            // double-click check below.
            drag = Drag{};
            deleteComment(hit->id);
            trashedAt = scheduler()->now();
            return;
        }
    }

    // The second click of a double click on the bin does nothing more.
    if (clickCount >= 2 && trashedAt
        && scheduler()->now() - *trashedAt < QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0) {
        drag = Drag{};
        return;
    }

    if (editing)
        endEditing();

    hoveredText.reset();
    // Grips come before shot edges, tools and items, so a handle on top of an item always wins the
    // press.
    if (pressGrip(hostPoint, point))
        return;
    // Cleared only when no grip was hit, because pressGrip sets it.
    hotGrip.reset();

    if (pressShotEdge(hostPoint, point))
        return;
    // A press anywhere other than a shot edge drops the picked shot.
    selectedShot.reset();

    if (armed) {
        selection.clear();
        const Tool tool = *armed;
        // The text tool places a comment at once and disarms.
        if (tool == Tool::text) {
            armed.reset();
            drag = Drag{};
            placeText(TextSide::right, std::nullopt, point, markup);
        } else if (tool == Tool::arrow) {
            armed.reset();
            drag = Drag{};
            drag.kind = DragKind::pending;
            drag.start = point;
        } else {
            // Box and redaction tools stay armed until release, where mouseUp disarms them.
            drag = Drag{};
            drag.kind = DragKind::shape;
            drag.shape = tool == Tool::box ? ItemKind::box : ItemKind::redaction;
            drag.start = point;
            drag.before = markup;
        }
        updateChrome();
        updateToolbar();
        return;
    }

    const std::optional<QUuid> hit = itemAt(point);
    if (hit && markup.item(*hit)) {
        pressItem(flags, clickCount, *hit, point);
    } else if (flags & (Qt::ControlModifier | Qt::AltModifier)) {
        // Ctrl draws a box (also with Alt), Alt alone a redaction.
        selection.clear();
        drag = Drag{};
        drag.kind = DragKind::shape;
        // With Ctrl held this is a box even when Alt is held too; Alt alone gives a redaction.
        drag.shape = flags.testFlag(Qt::ControlModifier) ? ItemKind::box : ItemKind::redaction;
        drag.start = point;
        drag.before = markup;
    } else if (flags.testFlag(Qt::ShiftModifier)) {
        drag = Drag{};
        drag.kind = DragKind::marquee;
        drag.start = point;
        // The marquee adds to the selection held at the press, which is kept as its base.
        drag.base = selection;
    } else {
        drag = Drag{};
        drag.kind = DragKind::pending;
        drag.start = point;
        // Records whether this press cleared a selection, so that a release without travel only
        // deselects instead of placing a comment.
        drag.deselected = !selection.isEmpty();
        selection.clear();
    }
    updateChrome();
    updateToolbar();
}

// A press on a grip starts an end drag, a resize or a crop. True when it started one.
bool CanvasController::pressGrip(QPointF hostPoint, QPointF point)
{
    const std::optional<Grip> grip = gripAt(hostPoint, point);
    if (!grip)
        return false;
    Drag d;
    d.start = point;
    // The markup from before the press is kept as the undo base for every grip drag.
    d.before = markup;
    if (const auto *end = std::get_if<Grip::ItemEnd>(&grip->target)) {
        if (const auto item = markup.item(end->item)) {
            d.target = item->id;
            if (item->kind == ItemKind::arrow) {
                d.kind = DragKind::arrowEnd;
                // End index 1 is the arrow's head; any other index is its tail.
                d.head = end->index == 1;
            } else {
                d.kind = DragKind::resize;
                // For a box or redaction the grip's end index serves as the resize handle.
                d.handle = end->index;
                d.startRect = item->rect;
            }
        }
    } else {
        const auto &crop = std::get<Grip::Crop>(grip->target);
        if (const auto shot = markup.shot(crop.shot)) {
            // The crop state is reset for a fresh crop, and the handle is remembered.
            lastCropHandle = CropHandle{crop.shot, crop.handle};
            selectedShot.reset();
            cropStop.reset();
            joltArmed = CropStop::Armed{};
            edgePanning = false;
            d.kind = DragKind::crop;
            d.target = crop.shot;
            d.handle = crop.handle;
            d.startRect = shot->rect;
        }
    }
    hotGrip = grip->target;
    // The drag is replaced only when the item or shot behind the grip still exists.
    if (d.kind != DragKind::none)
        drag = d;
    updateChrome();
    return d.kind != DragKind::none;
}

// With two or more shots and no tool armed, a press on the 12-point band around a shot's border
// picks the shot up.
bool CanvasController::pressShotEdge(QPointF hostPoint, QPointF point)
{
    // Needs two or more shots and no armed tool.
    if (armed || markup.shots.size() < 2)
        return false;
    // Shots are tried from last to first, so where bands overlap a later shot in the list wins.
    for (qsizetype i = markup.shots.size() - 1; i >= 0; --i) {
        const Shot &shot = markup.shots.at(i);
        const QRectF r = toHost(shot.rect);
        // The band runs edgeBand on each side of the border in host coordinates. For a 100×100
        // shot at the origin, the outer rect is (-6,-6,112,112) and the inner (6,6,88,88); a press
        // at (3,50) picks the shot and one at (50,50) does not.
        const QRectF outer = r.adjusted(-edgeBand, -edgeBand, edgeBand, edgeBand);
        const QRectF inner = r.adjusted(edgeBand, edgeBand, -edgeBand, -edgeBand);
        if (!outer.contains(hostPoint) || inner.contains(hostPoint))
            continue;
        selection.clear();
        selectedShot = shot.id;
        drag = Drag{};
        drag.kind = DragKind::moveShot;
        drag.target = shot.id;
        drag.start = drag.last = point;
        drag.before = markup;
        updateChrome();
        return true;
    }
    return false;
}

void CanvasController::pressItem(Qt::KeyboardModifiers flags, int clickCount, const QUuid &id, QPointF point)
{
    // Copied, since later calls in this method may change markup.
    const Item item = *markup.item(id);
    const QSet<QUuid> linked = markup.withLinkedItems({id});
    drag = Drag{};
    // Shift toggles the whole linked group in or out of the selection and starts no drag.
    if (flags.testFlag(Qt::ShiftModifier)) {
        if (selection.contains(linked))
            selection.subtract(linked);
        else
            selection.unite(linked);
        return;
    }
    // A double click edits a comment itself, or the note of an arrow that has one.
    if (clickCount >= 2) {
        std::optional<QUuid> text;
        if (item.kind == ItemKind::text)
            text = id;
        else if (item.kind == ItemKind::arrow)
            if (const auto note = markup.note(id))
                text = note->id;
        if (text) {
            selection.clear();
            editText(*text, point, true);
            return;
        }
    }
    // Pressing an item outside the selection selects its linked group; pressing inside keeps the
    // selection, so several items move together.
    if (!selection.contains(id))
        selection = linked;
    drag.kind = DragKind::move;
    drag.start = drag.last = point;
    drag.before = markup;
    // With Alt the selection is copied on the first step of travel, and the copies move instead of
    // the originals.
    drag.duplicate = flags.testFlag(Qt::AltModifier);
    // A plain press on a comment is remembered, so a release without travel opens it for editing.
    if (item.kind == ItemKind::text && !(flags & (Qt::AltModifier | Qt::ControlModifier)))
        drag.edit = id;
}

// ---- drag ----

void CanvasController::mouseDragged(Qt::KeyboardModifiers flags, QPointF point)
{
    const Qt::KeyboardModifiers drawing = drawingFlags(flags);
    lastPointer = point;
    // The hover point is followed only while hover tracking is on.
    if (hoverPoint)
        hoverPoint = point;
    dragStep(drawing, point);
}

void CanvasController::dragStep(Qt::KeyboardModifiers flags, QPointF point)
{
    const double z = magnification();
    // Travel below the threshold does not count as a drag. At zoom 2, for example, 8 screen points
    // are 4 document units.
    const double threshold = moveThreshold / z;
    const bool shift = flags.testFlag(Qt::ShiftModifier);
    switch (drag.kind) {
    case DragKind::pending: {
        if (distance(drag.start, point) < threshold)
            return;
        // The arrow is made only after the threshold is passed. The earlier markup is taken before
        // it is appended, so undo removes it, and the code falls through so this first step also
        // positions it.
        const Item arrow = Item::arrowFrom(drag.start, point, color, size);
        const QPointF start = drag.start;
        drag = Drag{};
        drag.kind = DragKind::arrow;
        drag.start = start;
        drag.target = arrow.id;
        drag.before = markup;
        markup.items.append(arrow);
        [[fallthrough]];
    }
    case DragKind::arrow: {
        const auto index = markup.itemIndex(*drag.target);
        // If the arrow has gone, the step returns without a refresh.
        if (!index)
            return;
        const QPointF candidate = shift ? Angle::snap(drag.start, point, snapDegrees) : point;
        QPointF tail = drag.start, head = candidate;
        // With auto direction, orientArrow may swap head and tail; its choice is kept in headAtEnd
        // for the next step.
        if (Prefs::autoDirection()) {
            const auto oriented =
                canvasGeometry().orientArrow(drag.headAtEnd, drag.start, candidate, orientRadius / z);
            tail = oriented.tail;
            head = oriented.head;
            drag.headAtEnd = oriented.kept;
        } else {
            drag.headAtEnd = true;
        }
        Item &arrow = markup.items[*index];
        arrow.tail = tail;
        arrow.head = head;
        break;
    }
    case DragKind::shape: {
        // The rect is rebuilt from the press point on every step.
        const QRectF rect = Selection::rect(drag.start, point, shift, false);
        if (drag.target) {
            const auto index = markup.itemIndex(*drag.target);
            if (!index)
                return;
            markup.items[*index].rect = rect;
        } else {
            // Nothing is created until the longer side reaches the threshold, so a shorter drag
            // leaves no shape; release then only disarms.
            if (std::max(rect.width(), rect.height()) < threshold)
                return;
            const Item shape = Item::withRect(drag.shape, rect, color, size);
            markup.items.append(shape);
            drag.target = shape.id;
        }
        break;
    }
    case DragKind::move: {
        // The first step needs the threshold; after that every movement counts.
        if (!drag.moved && distance(drag.start, point) < threshold)
            return;
        // The copies are made once, at zero offset, and become the selection that moves.
        if (!drag.moved && drag.duplicate)
            selection = markup.duplicateItems(selection, 0, 0);
        // Movement is taken from the last step, not the press, so each step adds only its own
        // travel.
        const QPointF d = point - drag.last;
        markup.moveItems(selection, d.x(), d.y());
        drag.last = point;
        drag.moved = true;
        // Once the item has moved, release no longer opens it for editing.
        drag.edit.reset();
        break;
    }
    case DragKind::arrowEnd: {
        const auto index = markup.itemIndex(*drag.target);
        if (!index)
            return;
        Item &arrow = markup.items[*index];
        // The opposite end stays fixed and serves as the centre for snapping.
        const QPointF other = drag.head ? arrow.tail : arrow.head;
        const QPointF end = shift ? Angle::snap(other, point, snapDegrees) : point;
        (drag.head ? arrow.head : arrow.tail) = end;
        // After an end moves, markup.pinNotes runs.
        markup.pinNotes();
        break;
    }
    case DragKind::resize: {
        const auto index = markup.itemIndex(*drag.target);
        if (!index)
            return;
        const QPointF d = point - drag.start;
        // Measured from the rect at the press using the whole travel, with the smaller side held
        // at 4 screen points.
        markup.items[*index].rect = resizedRect(drag.handle, drag.startRect, d.x(), d.y(), unbounded, smallestMark / z);
        break;
    }
    case DragKind::crop: {
        const auto index = markup.shotIndex(*drag.target);
        if (!index)
            return;
        const Shot shot = markup.shots.at(*index);
        const QPointF d = point - drag.start;
        // Held in the shot's frame, with each side at least 24 screen points.
        const QRectF got = resizedRect(drag.handle, drag.startRect, d.x(), d.y(), shot.frame(), smallestCrop / z);
        checkCropStop(drag.handle, got, drag.startRect, d);
        const QPointF a = snapToPixels(got.topLeft(), shot);
        const QPointF b = snapToPixels(got.bottomRight(), shot);
        // The corners are snapped to pixels, then ordered with min and abs, so a crossed pair
        // still gives a positive size.
        markup.shots[*index].rect = QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                                           QSizeF(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
        break;
    }
    case DragKind::moveShot: {
        if (!markup.shot(*drag.target))
            return;
        if (!drag.moved && distance(drag.start, point) < threshold)
            return;
        // Whole points from where the drag began, so the shot lands on whole-point offsets.
        const auto whole = [](QPointF p) { return QPointF(std::round(p.x()), std::round(p.y())); };
        // Each step moves by the rounded total minus the previous rounded total. For example,
        // travel going 0.4 then 1.6 gives steps of 0 and 2, so the shot stays on whole points
        // without drift.
        const QPointF step = whole(point - drag.start) - whole(drag.last - drag.start);
        markup.moveShot(*drag.target, step.x(), step.y());
        drag.last = point;
        drag.moved = true;
        break;
    }
    case DragKind::moveComment: {
        if (!markup.item(*drag.target))
            return;
        if (!drag.moved && distance(drag.start, point) < threshold)
            return;
        const QPointF d = point - drag.last;
        // Only the dragged comment moves, whatever else is selected.
        markup.moveItems({*drag.target}, d.x(), d.y());
        drag.last = point;
        drag.moved = true;
        break;
    }
    case DragKind::marquee: {
        // Both corners are in document coordinates, and normalized allows dragging in any
        // direction.
        const QRectF band = QRectF(drag.start, point).normalized();
        QSet<QUuid> hits;
        for (const Item &item : markup.items) {
            if (itemBounds(item).intersects(band))
                hits.insert(item.id);
        }
        // The selection is rebuilt from the base on every step, so shrinking the band drops items
        // again.
        selection = drag.base;
        selection.unite(markup.withLinkedItems(hits));
        break;
    }
    case DragKind::pan: {
        // Uses the live global pointer, matching the global start point kept at the press, instead
        // of the event's document point.
        const QPointF now = DocumentView::liveInput().pointer();
        const QPointF d = now - drag.last;
        if (scrollView)
            scrollView->pan(d.x(), d.y());
        drag.last = now;
        // Returns without a document refresh, since panning changes only the view.
        return;
    }
    case DragKind::none:
        return;
    }
    // Runs once after every case that can change the document.
    refresh(false);
}

// ---- release ----

void CanvasController::mouseUp(Qt::KeyboardModifiers flags, QPointF p)
{
    // Where the release is, the gesture ends, whatever moves reached the canvas before it (the
    // window system drops a move that a later one overtook; a gesture ended by a key has none).
    if (p != lastPointer && drag.kind != DragKind::pan && drag.kind != DragKind::none)
        dragStep(drawingFlags(flags), p);
    // The drag is copied and cleared first, so the calls below run with no drag in progress.
    const Drag done = drag;
    drag = Drag{};
    cropStop.reset();
    edgePanning = false;
    lastPointer = p;

    switch (done.kind) {
    case DragKind::pending:
        // A release without travel places a comment, unless the press only cleared a selection.
        if (!done.deselected)
            placeText(TextSide::right, std::nullopt, done.start, markup);
        break;
    case DragKind::arrow:
        finishArrow(done);
        break;
    case DragKind::shape:
        // A shape tool disarms on release. The new shape is selected and undo is recorded only if
        // it was created.
        armed.reset();
        if (done.target && markup.item(*done.target)) {
            selection = {*done.target};
            recordUndo(*done.before);
        }
        break;
    case DragKind::move:
        finishMove(done, p);
        break;
    case DragKind::arrowEnd:
    case DragKind::resize:
    case DragKind::crop:
        // These record undo on every release, even when nothing moved.
        recordUndo(*done.before);
        break;
    case DragKind::moveShot:
        // A shot that was only clicked records no undo step.
        if (done.moved)
            recordUndo(*done.before);
        break;
    case DragKind::moveComment:
        controlHot.reset();
        // For the comment being edited, focus and the saved caret come back and no undo is
        // recorded. For any other comment, undo is recorded if it moved.
        if (editing && editing->itemID() == done.target) {
            editing->setFocus(Qt::MouseFocusReason);
            if (done.caret) {
                QTextCursor c = editing->textCursor();
                c.setPosition(done.caret->first);
                c.setPosition(done.caret->second, QTextCursor::KeepAnchor);
                editing->setTextCursor(c);
            }
        } else if (done.moved && done.before) {
            recordUndo(*done.before);
        }
        break;
    case DragKind::pan:
        // An open hand while panning or Space continues, otherwise the crosshair.
        setCursor(isPanning || spaceHeld ? CursorKind::openHand : CursorKind::crosshair);
        break;
    case DragKind::marquee:
    case DragKind::none:
        break;
    }

    hotGrip.reset();
    // Hover is recomputed at the release point only while it is being tracked.
    if (hoverPoint) {
        hoverPoint = p;
        updateHover();
    }
    refresh(false);
    // Words heard while the gesture ran were held back until now.
    if (spoken)
        applySpokenWords();
}

// A drawn arrow gets its comment at the tail, on the side away from the head; one too short to
// mean anything goes again, leaving no undo step.
void CanvasController::finishArrow(const Drag &done)
{
    const auto arrow = markup.item(*done.target);
    if (!arrow)
        return;
    // The length limit is 12 screen points, so at zoom 2 an arrow shorter than 6 document units is
    // removed.
    if (arrow->length() < shortestArrow / magnification()) {
        markup.items.removeIf([&](const Item &item) { return item.id == arrow->id; });
        return;
    }
    // The comment goes at the tail, on the side given by the tail-to-head direction. The markup
    // from before the arrow was added is passed along with it.
    placeText(TextSide::forArrow(arrow->tail, arrow->head), arrow->id, arrow->tail, *done.before);
}

void CanvasController::finishMove(const Drag &done, QPointF p)
{
    // A move that travelled only records undo and opens nothing.
    if (done.moved) {
        recordUndo(*done.before);
        return;
    }
    // Nothing happens when no comment was remembered at the press or that comment has since gone.
    if (!done.edit || !markup.item(*done.edit))
        return;
    selection.clear();
    // The selection is cleared, then the comment is edited from the release point.
    editText(*done.edit, p, false);
}

void CanvasController::setCursor(CursorKind kind)
{
    // The kind is stored even without a scroll view.
    cursor = kind;
    if (scrollView)
        scrollView->viewport()->setCursor(cursorFor(kind));
}
