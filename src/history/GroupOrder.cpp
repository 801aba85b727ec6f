#include "GroupOrder.h"

#include <algorithm>
#include <vector>

namespace GroupOrder {
namespace {
// Numbers stay well inside what a JSON number holds exactly (2^53).
constexpr qint64 limit = qint64(1) << 50;

// The pages of the longest run of stored numbers that rises strictly in page order.
std::vector<bool> longestRise(const QList<Page> &pages)
{
    const qsizetype n = pages.size();
    std::vector<qsizetype> tails; // tails[k]: the page ending the best run of length k + 1
    std::vector<qsizetype> before(size_t(n), -1);
    for (qsizetype i = 0; i < n; ++i) {
        if (!pages[i].stored)
            continue;
        const qint64 value = *pages[i].stored;
        const auto at = std::lower_bound(tails.begin(), tails.end(), value,
                                         [&](qsizetype page, qint64 v) { return *pages[page].stored < v; });
        if (at != tails.begin())
            before[size_t(i)] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> kept(size_t(n), false);
    for (qsizetype i = tails.empty() ? -1 : tails.back(); i >= 0; i = before[size_t(i)])
        kept[size_t(i)] = true;
    return kept;
}

// Numbers for the pages between two kept ones (lo and hi, none at the ends); false when they do
// not fit.
bool fillGap(const QList<qsizetype> &gap, std::optional<qint64> lo, std::optional<qint64> hi, QList<qint64> &numbers)
{
    const qsizetype count = gap.size();
    for (qsizetype j = 0; j < count; ++j) {
        qint64 value;
        if (lo && hi) {
            if (*hi - *lo - 1 < count)
                return false;
            value = *lo + qint64(__int128(*hi - *lo) * (j + 1) / (count + 1));
        } else if (lo) {
            value = *lo + step * (j + 1);
        } else if (hi) {
            value = *hi - step * (count - j);
        } else {
            value = step * j;
        }
        if (value > limit || value < -limit)
            return false;
        numbers[gap[j]] = value;
    }
    return true;
}
} // namespace

Plan plan(const QList<Page> &pages)
{
    const qsizetype n = pages.size();
    const std::vector<bool> kept = longestRise(pages);
    Plan out;
    out.numbers = QList<qint64>(n, 0);
    bool fits = true;
    std::optional<qint64> lo;
    QList<qsizetype> gap;
    for (qsizetype i = 0; i <= n && fits; ++i) {
        if (i < n && !kept[size_t(i)]) {
            gap << i;
            continue;
        }
        const std::optional<qint64> hi = i < n ? pages[i].stored : std::nullopt;
        fits = fillGap(gap, lo, hi, out.numbers);
        gap.clear();
        if (i < n) {
            out.numbers[i] = *hi;
            lo = hi;
        }
    }
    if (!fits) {
        for (qsizetype i = 0; i < n; ++i)
            out.numbers[i] = step * i;
    }

    const auto changes = [&](qsizetype i) { return !pages[i].stored || out.numbers[i] != *pages[i].stored; };
    std::vector<bool> placed(size_t(n), false);
    if (!fits) {
        // The kept pages sort right among themselves before and after: those that go down are
        // swapped from the first on, those that go up from the last back, so that each swap
        // leaves them sorted.
        for (qsizetype i = 0; i < n; ++i)
            if (kept[size_t(i)] && out.numbers[i] < *pages[i].stored)
                out.sequence << i, placed[size_t(i)] = true;
        for (qsizetype i = n - 1; i >= 0; --i)
            if (kept[size_t(i)] && out.numbers[i] > *pages[i].stored)
                out.sequence << i, placed[size_t(i)] = true;
    }
    // The others land in their places whenever they come.
    for (qsizetype i = 0; i < n; ++i)
        if (!placed[size_t(i)] && (pages[i].written || changes(i)))
            out.sequence << i;
    return out;
}

} // namespace GroupOrder
