// What lies under the pointer: the grips of the selected item and of the shots' crop edges, the
// items, the comment controls; the hover state and cursor made from them; the bin's action.
#include "canvas/CanvasController.h"

#include "app/StillPointer.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/DocumentView.h"
#include "canvas/ShapeLayers.h"
#include "canvas/Talk.h"
#include "canvas/TextItemView.h"
#include "document/GripGeometry.h"

#include <QPainterPathStroker>

#include <cmath>

namespace {
constexpr double handleSide = 28;       // a rectangle narrower or lower shows no handles
constexpr double middleHandles = 120;   // from this side on, the edge middles show too
constexpr double controlsNear = 40;     // the controls stay up this close to them
constexpr double boxSlack = 4;          // a comment box grown by this takes the controls
// Side of each comment-control square. The grip and the trash sit side by side under the comment
// box.
constexpr double controlSide = 22;
constexpr double hitSlack = 6;          // screen points around a mark that still hit it

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// A comment's box: its text grown by 9 and 6 of the item's scale.
QRectF commentBox(const QRectF &text, const Item &item)
{
    const double h = item.scaled(9), v = item.scaled(6);
    return text.adjusted(-h, -v, h, v);
}
} // namespace

// Document point to host point: the scroll view's view point, moved by the viewport's offset in
// the host, minus the shake offset. Without a host or a scroll view, the point passes through
// unchanged.
QPointF CanvasController::toHost(QPointF document) const
{
    if (!host || !scrollView)
        return document;
    return scrollView->viewPoint(document) + QPointF(scrollView->viewport()->mapTo(host, QPoint())) - m_shake;
}

// Only the two corners are mapped, and the rect is not normalized here; grips() normalizes what it
// gets.
QRectF CanvasController::toHost(const QRectF &document) const
{
    return QRectF(toHost(document.topLeft()), toHost(document.bottomRight()));
}

// The inverse of toHost: the viewport offset is taken off and the shake offset added back before
// the scroll view maps to the document.
QPointF CanvasController::fromHost(QPointF hostPoint) const
{
    if (!host || !scrollView)
        return hostPoint;
    return scrollView->documentPoint(hostPoint - QPointF(scrollView->viewport()->mapTo(host, QPoint())) + m_shake);
}

// ---- the selected item ----

std::optional<Item> CanvasController::singleSelectedItem() const
{
    // Returns the item only when exactly one counts as selected. It returns nullopt for none and
    // for two or more.
    std::optional<Item> only;
    std::optional<QSet<QUuid>> arrows; // the document's arrows, found once when needed
    for (const Item &item : markup.items) {
        if (!selection.contains(item.id))
            continue;
        // A comment selected with its arrow counts as that arrow.
        if (item.arrowID && selection.contains(*item.arrowID)) {
            // The set of arrow ids is built at most once per call, and only when a selected
            // comment names a selected arrow.
            if (!arrows) {
                arrows.emplace();
                for (const Item &other : markup.items)
                    if (other.kind == ItemKind::arrow)
                        arrows->insert(other.id);
            }
            // A comment whose arrowID is not an arrow in the document still counts as an item of
            // its own.
            if (arrows->contains(*item.arrowID))
                continue;
        }
        // A second counted item means the selection is not single.
        if (only)
            return std::nullopt;
        only = item;
    }
    return only;
}

// ---- grips ----

QList<int> CanvasController::gripHandles(const QRectF &rect)
{
    // Absolute sizes, since the rect may not be normalized. Example: a 100×200 rect keeps the
    // corner handles 0, 2, 4 and 6 and adds 3 and 7 for its height; a 20×300 rect gets none,
    // because 20 < 28.
    const double w = std::abs(rect.width()), h = std::abs(rect.height());
    if (w < handleSide || h < handleSide)
        return {};
    QList<int> handles{0, 2, 4, 6};
    if (w >= middleHandles)
        handles << 1 << 5;
    if (h >= middleHandles)
        handles << 3 << 7;
    return handles;
}

QList<CanvasController::Grip> CanvasController::grips() const
{
    QList<Grip> out;
    // The selected item's grips come first in the list, so in gripAt they win ties over crop
    // grips. Each Grip carries its target, point, circle radius, pick reach and, for rectangle
    // handles, the handle number that picks the resize cursor.
    if (const auto item = singleSelectedItem()) {
        if (item->kind == ItemKind::box || item->kind == ItemKind::redaction) {
            const QRectF r = toHost(item->rect).normalized();
            // Reach is 10 host points when the box's smaller side is under 64, otherwise 15.
            const double reach = std::min(r.width(), r.height()) < 64 ? 10 : 15;
            const auto points = gripPoints(r);
            for (int h : gripHandles(r))
                out << Grip{Grip::ItemEnd{item->id, h}, points.at(h), 6.5, reach, h};
        } else if (item->kind == ItemKind::arrow) {
            // Arrow ends have no handle number, so updateHover shows the open hand over them
            // instead of a resize cursor.
            out << Grip{Grip::ItemEnd{item->id, 0}, toHost(item->tail), 7, 16, std::nullopt};
            out << Grip{Grip::ItemEnd{item->id, 1}, toHost(item->head), 7, 16, std::nullopt};
        }
    }
    // Shots are walked from last to first, so a later shot's handles are listed, and win ties,
    // before an earlier one's.
    for (qsizetype i = markup.shots.size() - 1; i >= 0; --i) {
        const Shot &shot = markup.shots.at(i);
        const QRectF r = toHost(shot.rect).normalized();
        const bool small = std::min(r.width(), r.height()) < 90;
        const auto points = gripPoints(r);
        for (int h : gripHandles(r)) {
            const bool corner = h % 2 == 0;
            // Every handle of a shot whose smaller side is under 90 reaches 11. On larger shots,
            // corners reach 22 and edge middles 16; corners also draw a larger circle, 7.5 against
            // 6.5.
            const double reach = small ? 11 : corner ? 22 : 16;
            out << Grip{Grip::Crop{shot.id, h}, points.at(h), corner ? 7.5 : 6.5, reach, h};
        }
    }
    return out;
}

std::optional<CanvasController::Grip> CanvasController::gripAt(QPointF q, QPointF p) const
{
    std::optional<Grip> best;
    double bestDistance = 0;
    for (const Grip &g : grips()) {
        const double d = distance(g.point, q);
        // Keeps the nearest grip within its own reach. An equal distance keeps the one found
        // first.
        if (d > g.reach || (best && d >= bestDistance))
            continue;
        best = g;
        bestDistance = d;
    }
    if (!best || std::holds_alternative<Grip::ItemEnd>(best->target))
        return best;
    // Farther out than its circle, a crop handle gives way to an item under the pointer.
    if (bestDistance <= best->radius + 4 || !itemAt(p))
        return best;
    return std::nullopt;
}

// ---- items ----

const CanvasController::HitIndex &CanvasController::hitIndex() const
{
    // The index is built lazily and kept. Text items are listed by position; other items are
    // listed with their hit path's control-point rect as a coarse bound, and only when their shape
    // layers have a hit path.
    if (m_hitIndex)
        return *m_hitIndex;
    HitIndex index;
    index.items = markup.items.size();
    for (qsizetype i = 0; i < markup.items.size(); ++i) {
        const Item &item = markup.items.at(i);
        if (item.kind == ItemKind::text) {
            index.texts << i;
            continue;
        }
        const auto found = shapes.find(item.id);
        if (found != shapes.end() && found->second->hitPath)
            index.marks << HitIndex::Mark{i, found->second->hitPath->controlPointRect(), found->second.get()};
    }
    m_hitIndex = std::move(index);
    return *m_hitIndex;
}

std::optional<QUuid> CanvasController::itemAt(QPointF p) const
{
    // Here the cache is dropped only when the item count no longer matches.
    if (m_hitIndex && m_hitIndex->items != markup.items.size())
        m_hitIndex.reset(); // the document changed since it was made (no drawing yet)
    const HitIndex &index = hitIndex();
    const double z = magnification();
    // Slack is 6 screen points turned into document units; at magnification 2 it is 3 units.
    const double slack = hitSlack / z;
    // Texts are tried first and from last to first, so a comment wins over any mark under it, and
    // a later comment wins over an earlier one.
    for (qsizetype k = index.texts.size() - 1; k >= 0; --k) {
        const Item &item = markup.items.at(index.texts.at(k));
        const TextItemView *view = texts.value(item.id);
        if (!view)
            continue;
        const QRectF text = textFrameOf(view, false);
        if (commentBox(text, item).contains(p) || text.adjusted(-slack, -slack, slack, slack).contains(p))
            return item.id;
    }
    for (qsizetype k = index.marks.size() - 1; k >= 0; --k) {
        const HitIndex::Mark &mark = index.marks.at(k);
        // The cheap rect test rejects most marks before any path test is made.
        if (!mark.reach.adjusted(-slack, -slack, slack, slack).contains(p))
            continue;
        const Item &item = markup.items.at(mark.index);
        const QPainterPath &path = *mark.layers->hitPath;
        // A point inside the filled path hits. Redactions hit only that way; other marks also hit
        // within the stroked band around their path.
        if (path.contains(p))
            return item.id;
        if (item.kind == ItemKind::redaction)
            continue;
        if (strokedHitPath(item.id, path, z).contains(p))
            return item.id;
    }
    return std::nullopt;
}

// The band 12 screen points wide around a mark's hit path, kept per item and zoom.
const QPainterPath &CanvasController::strokedHitPath(const QUuid &id, const QPainterPath &path, double z) const
{
    auto &cached = m_strokedHits[id];
    // Rebuilt only when the zoom or the source path changes. The width of 2×6/z document units is
    // 12 screen points at any zoom.
    if (cached.zoom != z || cached.source != path) {
        QPainterPathStroker stroker;
        stroker.setWidth(2 * hitSlack / z);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        stroker.setMiterLimit(4);
        cached.zoom = z;
        cached.source = path;
        cached.stroked = stroker.createStroke(path);
    }
    return cached.stroked;
}

// ---- comment controls ----

std::optional<CanvasController::ControlsBox> CanvasController::commentControlsLayout(const QUuid &id) const
{
    const TextItemView *view = texts.value(id);
    const auto item = markup.item(id);
    if (!view || !item)
        return std::nullopt;
    const QRectF base = view == editing ? textFrameOf(view, true) : textFrameOf(view, false);
    const QRectF box = toHost(commentBox(base, *item));
    // The grip square's right edge is the box's right edge plus 1, and its top is 2 below the
    // box's bottom. The trash sits one square to its left. Example: a box whose right is 300 and
    // bottom is 200 gives a grip at (279, 202) and a trash at (257, 202), both 22 wide.
    const QRectF grip(box.right() + 1 - controlSide, box.bottom() + 2, controlSide, controlSide);
    return ControlsBox{box, CommentControls::Layout{grip.translated(-controlSide, 0), grip}};
}

std::optional<CanvasController::CommentFrames> CanvasController::commentFrames(const QUuid &id) const
{
    const auto controls = commentControlsLayout(id);
    const auto text = textFrame(id);
    if (!controls || !text)
        return std::nullopt;
    // Both frames are in host coordinates.
    return CommentFrames{controls->box, toHost(*text)};
}

std::optional<CanvasController::ControlsHit> CanvasController::commentControlsAt(QPointF q) const
{
    // A part of the controls already shown is tested first; this is the only case that returns a
    // part.
    const auto shown = controlsText ? commentControlsLayout(*controlsText) : std::nullopt;
    if (shown) {
        if (const auto part = CommentControls::hit(shown->layout, q))
            return ControlsHit{*controlsText, part};
    }
    for (qsizetype i = markup.items.size() - 1; i >= 0; --i) {
        const Item &item = markup.items.at(i);
        if (item.kind != ItemKind::text)
            continue;
        const TextItemView *view = texts.value(item.id);
        if (!view)
            continue;
        const QRectF box = toHost(commentBox(view == editing ? textFrameOf(view, true) : textFrameOf(view, false), item));
        // Then any comment box, topmost first and grown by 4, takes the controls with no part hot.
        if (box.adjusted(-boxSlack, -boxSlack, boxSlack, boxSlack).contains(q))
            return ControlsHit{item.id, std::nullopt};
    }
    if (shown) {
        const QRectF all = shown->box.united(shown->layout.trash).united(shown->layout.grip);
        // Finally, a pointer within 40 of the shown box or controls keeps them up, so they do not
        // vanish on the way to them.
        if (all.adjusted(-controlsNear, -controlsNear, controlsNear, controlsNear).contains(q))
            return ControlsHit{*controlsText, std::nullopt};
    }
    return std::nullopt;
}

// ---- hover ----

void CanvasController::pointerMoved(std::optional<QPointF> over, std::optional<QPointF> comment, bool wake)
{
    hoverPoint = over;
    commentPoint = comment;
    // A pointer that only stayed where it was while the view moved has not moved for the user.
    const bool moved = !StillPointer::replaying();
    // Only a real move with wake set brings back controls that are quiet, and only then is the
    // chrome redrawn.
    if (wake && moved && controlsQuiet) {
        controlsQuiet = false;
        updateChrome();
    }
    if (spoken && over && moved)
        spokenPointed();
    // While a drag runs, the hover state is left as it is.
    if (dragIsNone())
        updateHover();
}

void CanvasController::pointerStill(QPoint global)
{
    if (!scrollView || !docView || !dragIsNone())
        return;
    QWidget *viewport = scrollView->viewport();
    const QPointF point = scrollView->documentPoint(QPointF(viewport->mapFromGlobal(global)));
    const DocumentView::Target t = docView->pointerTarget(scrollView, scrollView->window()->mapFromGlobal(global));
    // The two points are set apart: hoverPoint only when the target is on the canvas, commentPoint
    // only when it is on text.
    hoverPoint = t.onCanvas ? std::optional(point) : std::nullopt;
    commentPoint = t.onText ? std::optional(point) : std::nullopt;
    updateHover();
}

void CanvasController::updateHover()
{
    std::optional<ControlsHit> controls;
    // The canvas point is preferred; the comment point is used only when the pointer is not over
    // the canvas.
    const std::optional<QPointF> at = hoverPoint ? hoverPoint : commentPoint;
    // With a tool armed or space held, no comment controls are offered.
    if (!armed && !spaceHeld && at)
        controls = commentControlsAt(toHost(*at));
    // Quiet controls still track their comment, but no part of them is hot.
    if (controlsQuiet && controls)
        controls->part.reset();

    std::optional<Grip> grip;
    std::optional<QUuid> hovered;
    const std::optional<QUuid> edited = editing ? std::optional(editing->itemID()) : std::nullopt;
    // Grips and comment lighting are looked for only when space is not held and the pointer is not
    // on a control part; the comment being edited never lights.
    if (!spaceHeld && (!controls || !controls->part)) {
        if (hoverPoint)
            grip = gripAt(toHost(*hoverPoint), *hoverPoint);
        // The comment under the pointer lights up, whether the pointer is over its text or
        // over the canvas within its box.
        if (at && !grip && !armed) {
            const auto hit = itemAt(*at);
            const auto item = hit ? markup.item(*hit) : std::nullopt;
            if (item && item->kind == ItemKind::text && item->id != edited)
                hovered = item->id;
        }
    }
    // A hot control part lights its comment, unless that comment is the one being edited.
    if (controls && controls->part && controls->id != edited)
        hovered = controls->id;

    const std::optional<Grip::Target> target = grip ? std::optional(grip->target) : std::nullopt;
    const std::optional<QUuid> controlsId = controls ? std::optional(controls->id) : std::nullopt;
    const std::optional<CommentControls::Part> part = controls ? controls->part : std::nullopt;
    // State and cursor are updated only on a change. The cursor follows this order: grip part,
    // trash, resize handle, other grip, lit comment, then the crosshair.
    const bool changed = target != hotGrip || hovered != hoveredText || controlsId != controlsText || part != controlHot;
    if (changed) {
        hotGrip = target;
        hoveredText = hovered;
        controlsText = controlsId;
        controlHot = part;
        CursorKind kind = CursorKind::crosshair;
        if (part == CommentControls::Part::grip)
            kind = CursorKind::openHand;
        else if (part == CommentControls::Part::trash)
            kind = CursorKind::pointingHand;
        else if (grip && grip->frame)
            kind = resizeCursor(*grip->frame);
        else if (grip)
            kind = CursorKind::openHand;
        else if (hovered)
            kind = CursorKind::iBeam;
        cursor = kind;
        updateChrome();
    }
    // The viewport's cursor is set on every call, and the open hand overrides the hover cursor
    // while panning or while space is held.
    if (scrollView)
        scrollView->viewport()->setCursor(cursorFor(isPanning || spaceHeld ? CursorKind::openHand : cursor));
}

// ---- the bin ----

void CanvasController::deleteComment(const QUuid &id)
{
    // Removes the comment together with the items that withLinkedItems returns for it.
    const QSet<QUuid> ids = markup.withLinkedItems({id});
    Markup before = markup;
    if (editing) {
        // When the deleted comment is the one being edited, the undo step starts from the markup
        // saved before its editing began, not from the text mid-edit.
        if (editing->itemID() == id && editBefore) {
            before = *editBefore;
            editBefore.reset();
        }
        endEditing();
    }
    markup.removeItems(ids);
    selection.subtract(ids);
    // The hover and control state named the removed comment, so it is cleared before the refresh.
    hoveredText.reset();
    controlsText.reset();
    controlHot.reset();
    setCursor(CursorKind::crosshair);
    recordUndo(before);
    refresh(false);
}
