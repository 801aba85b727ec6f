#pragma once
#include "ItemList.h"

#include <QList>
#include <QUuid>

#include <utility>

// Marks of a stored page that a canvas leaves out, because a page shows at most so many: kept
// with the page's document, untouched, so that writing the document writes every one of them
// back where it was among the shown marks.
//
// Marks are shown or held whole: an arrow together with its comments, so that no comment shows
// without its arrow, nor an arrow without its comment.
struct HeldItems {
    ItemList items; // in stored order
    // The shown marks' ids as they were at the split, in order.
    QList<QUuid> shownOrder;
    // For each held mark, the place in shownOrder of the shown mark it followed in the stored
    // order; -1 for the marks before the first shown one.
    QList<qsizetype> after;

    bool isEmpty() const { return items.isEmpty(); }
    qsizetype size() const { return items.size(); }
    friend bool operator==(const HeldItems &, const HeldItems &) = default;

    // The last marks of the list, up to `most` (arrows with their comments, whole, counted from
    // the last stored mark back: once one does not fit, it and every earlier mark are held), and
    // the rest held: what is held back is the oldest, never a mark drawn since the last reopen.
    static std::pair<ItemList, HeldItems> split(const ItemList &items, qsizetype most);
    // The shown marks with the held ones back in their places: each held mark right after the
    // shown mark it followed, or, when that one is gone, after the one before it that is still
    // there (at the start when none is).
    ItemList mergedInto(const ItemList &shown) const;
};
