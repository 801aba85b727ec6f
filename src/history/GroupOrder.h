#pragma once
#include <QList>

#include <optional>

// The "order" numbers of a canvas group's pages, chosen so that the group reads in page order at
// every moment of its writing. Each page is written (swapped into place) on its own, and a kill
// can come between any two swaps: the numbers must sort right for every mix of written and
// unwritten pages, not only once all are written.
//
// So a page keeps the number it has on disk whenever that still sorts right (the longest run of
// stored numbers that rises in page order stays), and the others take numbers in the gaps
// between those, which they can be given in any order. Only when a gap has no room (numbers
// written one apart, or halved many times) does every page take a new number, spaced `step`
// apart, and then the pages are swapped in an order that sorts right after each swap: those whose
// number falls from the first page on, then those whose number rises from the last page back.
namespace GroupOrder {

// One page of the group, in page order.
struct Page {
    std::optional<qint64> stored; // its number on disk, when its entry is in the group
    bool written = false;         // its content is written in any case
};

struct Plan {
    QList<qint64> numbers; // one per page
    // The pages to swap into place, in the order to swap them: those written and those whose
    // number changes.
    QList<qsizetype> sequence;
};

constexpr qint64 step = 1024;

Plan plan(const QList<Page> &pages);

} // namespace GroupOrder
