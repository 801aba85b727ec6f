#include "HeldItems.h"

#include <QHash>
#include <QSet>

#include <optional>

std::pair<ItemList, HeldItems> HeldItems::split(const ItemList &items, qsizetype most)
{
    if (items.size() <= most)
        return {items, HeldItems()};
    // A comment goes with its arrow when the document has that arrow; every other mark stands
    // alone.
    QSet<QUuid> arrows;
    for (const Item &item : items)
        if (item.kind == ItemKind::arrow)
            arrows.insert(item.id);
    const auto unitOf = [&](const Item &item) {
        return item.isComment() && arrows.contains(*item.arrowID) ? *item.arrowID : item.id;
    };
    QHash<QUuid, qsizetype> unitSize;
    for (const Item &item : items)
        ++unitSize[unitOf(item)];

    // The newest marks are shown: walked from the last stored one back, a mark is decided with
    // the last-stored mark of its unit, and once a unit does not fit, it and every mark stored
    // before it are held. A mark drawn on the canvas is stored after every shown mark, so it is
    // shown again on the next reopen.
    QHash<QUuid, bool> isShown;
    qsizetype count = 0;
    bool full = false;
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        const QUuid unit = unitOf(items.at(i));
        if (isShown.contains(unit))
            continue;
        const qsizetype n = unitSize.value(unit);
        const bool fits = !full && count + n <= most;
        full = !fits;
        if (fits)
            count += n;
        isShown.insert(unit, fits);
    }

    ItemList shown;
    HeldItems held;
    shown.reserve(count);
    for (const Item &item : items) {
        if (isShown.value(unitOf(item))) {
            shown.append(item);
            held.shownOrder.append(item.id);
        } else {
            held.items.append(item);
            held.after.append(held.shownOrder.size() - 1);
        }
    }
    return {shown, held};
}

ItemList HeldItems::mergedInto(const ItemList &shown) const
{
    if (items.isEmpty())
        return shown;
    QSet<QUuid> present;
    present.reserve(shown.size());
    for (const Item &item : shown)
        present.insert(item.id);
    // For each mark shown at the split, the nearest one at or before it that is still there.
    QList<std::optional<QUuid>> standIn(shownOrder.size());
    for (qsizetype k = 0; k < shownOrder.size(); ++k)
        standIn[k] = present.contains(shownOrder.at(k)) ? std::optional(shownOrder.at(k))
                     : k > 0                            ? standIn.at(k - 1)
                                                        : std::nullopt;

    QList<qsizetype> atStart;
    QHash<QUuid, QList<qsizetype>> following;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const qsizetype k = after.value(i, -1);
        const std::optional<QUuid> place = k >= 0 && k < standIn.size() ? standIn.at(k) : std::nullopt;
        if (place)
            following[*place].append(i);
        else
            atStart.append(i);
    }

    ItemList out;
    out.reserve(shown.size() + items.size());
    for (qsizetype i : std::as_const(atStart))
        out.append(items.at(i));
    for (const Item &item : shown) {
        out.append(item);
        for (qsizetype i : following.take(item.id))
            out.append(items.at(i));
    }
    return out;
}
