// The item operations of Markup: lookups, moving, duplicating, restyling, removing, reversing and
// keeping comments pinned to their arrows.
#include "Markup.h"

#include "Plane.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// True when the set names at least one item of the list; an empty set answers false without a
// pass, so moveItems and removeItems skip their work and go straight to pinNotes.
bool anyChosen(const ItemList &items, const QSet<QUuid> &ids)
{
    if (ids.isEmpty())
        return false;
    return std::any_of(items.cbegin(), items.cend(),
                       [&](const Item &it) { return ids.contains(it.id); });
}

// Any strict order serves the lookups below; the bytes' order is the cheapest one.
bool before(const QUuid &a, const QUuid &b)
{
    static_assert(sizeof(QUuid) == 16);
    // Each id is read as two 64-bit words, the first deciding: equal ids are equivalent and
    // distinct ones ordered, which is all std::sort, std::unique and std::lower_bound need in
    // pinNotes.
    quint64 x[2], y[2];
    std::memcpy(x, &a, 16);
    std::memcpy(y, &b, 16);
    return x[0] != y[0] ? x[0] < y[0] : x[1] < y[1];
}

} // namespace

std::optional<Item> Markup::item(const QUuid &id) const
{
    // The lookups scan from the front, so with duplicate ids the first item wins; item returns a
    // copy, not a reference into the list.
    const auto index = itemIndex(id);
    return index ? std::optional<Item>(items.at(*index)) : std::nullopt;
}

std::optional<qsizetype> Markup::itemIndex(const QUuid &id) const
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).id == id)
            return i;
    }
    return std::nullopt;
}

std::optional<Item> Markup::note(const QUuid &arrowId) const
{
    // A second comment on the same arrow is never returned here.
    for (const Item &it : items) {
        if (it.kind == ItemKind::text && it.arrowID == arrowId)
            return it;
    }
    return std::nullopt;
}

QSet<QUuid> Markup::withLinkedItems(const QSet<QUuid> &ids) const
{
    QSet<QUuid> linked = ids;
    if (ids.isEmpty())
        return linked;
    // One pass over the document: its arrows, and the first comment of each.
    QSet<QUuid> arrows;
    QHash<QUuid, QUuid> commentOf;
    // commentOf keeps only the first comment per arrow id, later ones being skipped by the
    // contains check; arrows holds ids of arrow items only.
    for (const Item &it : items) {
        if (it.kind == ItemKind::arrow)
            arrows.insert(it.id);
        else if (it.kind == ItemKind::text && it.arrowID && !commentOf.contains(*it.arrowID))
            commentOf.insert(*it.arrowID, it.id);
    }
    for (const Item &it : items) {
        if (!ids.contains(it.id))
            continue;
        // A chosen comment adds its arrow only when an arrow item with that id exists; a chosen
        // arrow adds just its first comment. Example: choosing arrow A that has comments C1 and C2
        // gives {A, C1}.
        if (it.isComment() && arrows.contains(*it.arrowID))
            linked.insert(*it.arrowID);
        else if (it.kind == ItemKind::arrow) {
            if (const auto comment = commentOf.constFind(it.id); comment != commentOf.cend())
                linked.insert(*comment);
        }
    }
    return linked;
}

void Markup::moveItems(const QSet<QUuid> &ids, double dx, double dy)
{
    if (anyChosen(items, ids)) {
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (ids.contains(items.at(i).id))
                items[i].moveBy(dx, dy);
        }
        // A comment moved without its arrow drags the arrow's tail: the arrows found once.
        std::optional<QHash<QUuid, qsizetype>> arrowAt;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const Item &it = items.at(i);
            if (!it.isComment() || !ids.contains(it.id) || ids.contains(*it.arrowID))
                continue;
            if (!arrowAt) {
                arrowAt.emplace();
                // Filling backwards lets earlier indices overwrite later ones, so each id maps to
                // its first position, as itemIndex would find.
                for (qsizetype k = items.size() - 1; k >= 0; --k) // the first of an id wins
                    arrowAt->insert(items.at(k).id, k);
            }
            if (const auto arrow = arrowAt->constFind(*it.arrowID); arrow != arrowAt->cend())
                items[*arrow].tail += QPointF(dx, dy);
        }
    }
    pinNotes();
}

QSet<QUuid> Markup::duplicateItems(const QSet<QUuid> &ids, double dx, double dy)
{
    // newIds maps each original id to its copy's id; the copies, in list order, are appended after
    // every existing item and so draw on top.
    ItemList copies;
    QHash<QUuid, QUuid> newIds;
    for (const Item &it : items) {
        if (!ids.contains(it.id))
            continue;
        Item copy = it;
        copy.id = QUuid::createUuid();
        newIds.insert(it.id, copy.id);
        copies.append(copy);
    }
    QSet<QUuid> created;
    for (qsizetype i = 0; i < copies.size(); ++i) {
        Item &copy = copies[i];
        // A link is rewritten to the copy of the named item when that item was copied too, else
        // dropped. Example: copying comment C alone gives free text; copying C with its arrow A
        // links C's copy to A's copy.
        if (copy.arrowID) {
            const auto arrow = newIds.constFind(*copy.arrowID);
            copy.arrowID = arrow == newIds.cend() ? std::nullopt : std::optional<QUuid>(*arrow);
        }
        copy.moveBy(dx, dy);
        created.insert(copy.id);
    }
    items.append(copies);
    pinNotes();
    return created;
}

void Markup::updateItems(const QSet<QUuid> &ids, const std::function<void(Item &)> &change)
{
    // change may reach items outside ids: the linked arrow or comment, so restyling an arrow
    // restyles its comment as well.
    const QSet<QUuid> linked = withLinkedItems(ids);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (linked.contains(items.at(i).id))
            change(items[i]);
    }
    // Needed because change may move an arrow's tail or head.
    pinNotes();
}

void Markup::removeItems(const QSet<QUuid> &ids)
{
    if (anyChosen(items, ids)) {
        // Only chosen arrows are collected: their comments go with them even unchosen, while a
        // chosen comment does not take its arrow.
        QSet<QUuid> arrows;
        for (const Item &it : items) {
            if (it.kind == ItemKind::arrow && ids.contains(it.id))
                arrows.insert(it.id);
        }
        items.removeIf([&](const Item &it) {
            return ids.contains(it.id)
                || (it.kind == ItemKind::text && it.arrowID && arrows.contains(*it.arrowID));
        });
    }
    pinNotes();
}

void Markup::reverseArrow(const QUuid &id)
{
    const auto index = itemIndex(id);
    if (!index || items.at(*index).kind != ItemKind::arrow)
        return;
    Item &arrow = items[*index];
    // After the swap the old head is the tail, so pinNotes moves the comment there and picks its
    // side anew.
    std::swap(arrow.tail, arrow.head);
    arrow.flipped = !arrow.flipped;
    pinNotes();
}

void Markup::pinNotes()
{
    // Three passes: collect comments and the distinct arrow ids they name, find each id's first
    // position in one scan, then re-anchor each comment.
    QList<qsizetype> comments;
    std::vector<QUuid> wanted; // the arrow ids the comments name, sorted, once each
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).isComment()) {
            comments.append(i);
            wanted.push_back(*items.at(i).arrowID);
        }
    }
    if (comments.isEmpty())
        return;
    std::sort(wanted.begin(), wanted.end(), before);
    // unique compares with ==, and equal ids lie side by side after the sort because before treats
    // them as equivalent.
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());

    // One pass finds the first position of every wanted id.
    std::vector<qsizetype> firstIndex(wanted.size(), -1);
    size_t found = 0;
    // Stops once every wanted id is found; matching is by id alone, so the first item with that id
    // is taken whatever its kind.
    for (qsizetype i = 0; i < items.size() && found < wanted.size(); ++i) {
        const auto at = std::lower_bound(wanted.begin(), wanted.end(), items.at(i).id, before);
        if (at != wanted.end() && *at == items.at(i).id) {
            qsizetype &first = firstIndex[size_t(at - wanted.begin())];
            if (first < 0) {
                first = i;
                ++found;
            }
        }
    }

    for (qsizetype i : comments) {
        const Item &comment = items.at(i);
        const auto at = std::lower_bound(wanted.begin(), wanted.end(), *comment.arrowID, before);
        // lower_bound always lands on the comment's own id, since every comment's arrowID went
        // into wanted; -1 means no item has that id.
        const qsizetype arrow = firstIndex[size_t(at - wanted.begin())];
        if (arrow < 0) {
            // The comment becomes free text, keeping its anchor and side.
            items[i].arrowID.reset();
            continue;
        }
        const QPointF tail = items.at(arrow).tail;
        const TextSide side = TextSide::forArrow(tail, items.at(arrow).head);
        // Compared exactly, since QPointF's == is fuzzy; writing only on a real change avoids the
        // non-const access that would detach a list shared with an undo copy.
        if (comment.anchor.x() != tail.x() || comment.anchor.y() != tail.y()
            || comment.side != side) {
            Item &changed = items[i];
            changed.anchor = tail;
            changed.side = side;
        }
    }
}

namespace {
bool inside(const QRectF &area, QPointF p)
{
    // Closed test: points on the edges count as inside; infinite or NaN coordinates never do.
    return std::isfinite(p.x()) && std::isfinite(p.y()) && p.x() >= area.left() && p.x() <= area.right()
        && p.y() >= area.top() && p.y() <= area.bottom();
}
} // namespace

bool Markup::withinReach(const Item &item) const
{
    const QRectF shotArea = shotsBounds();
    // Example: shots bounded by (0, 0, 100, 50) give an area from (-32768, -32768) to (32868,
    // 32818); without shots, or with non-finite bounds, the square from (-32768, -32768) to
    // (32768, 32768).
    const QRectF area = shotArea.isNull() || !Plane::isFinite(shotArea)
                            ? QRectF(-reach, -reach, 2 * reach, 2 * reach)
                            : shotArea.adjusted(-reach, -reach, reach, reach);
    switch (item.kind) {
    case ItemKind::arrow:
        return inside(area, item.tail) && inside(area, item.head);
    case ItemKind::text:
        // A text is judged by anchor and width only; its words are not laid out here.
        return inside(area, item.anchor) && std::isfinite(item.width) && std::abs(item.width) <= reach;
    case ItemKind::box:
    case ItemKind::redaction:
        // The area is a rectangle, so a rect whose two opposite corners lie in it lies wholly in
        // it.
        return inside(area, item.rect.topLeft()) && inside(area, item.rect.bottomRight());
    }
    // Reached only for a kind value outside the four handled.
    return false;
}

qsizetype Markup::removeUnreachable()
{
    QSet<QUuid> arrows;
    // The first pass decides whether anything goes; with nothing unreachable the list is left
    // untouched and 0 returned.
    bool any = false;
    for (const Item &item : items) {
        if (withinReach(item))
            continue;
        any = true;
        if (item.kind == ItemKind::arrow)
            arrows.insert(item.id);
    }
    if (!any)
        return 0;
    return items.removeIf([&](const Item &item) {
        // A comment goes with an unreachable arrow even when its own anchor is within reach;
        // removeIf returns the number removed.
        return !withinReach(item) || (item.isComment() && arrows.contains(*item.arrowID));
    });
}
