// The order numbers of a group's pages: after every swap of the plan's sequence (a kill may come
// between any two), the pages on disk sort in page order, and pages keep their numbers while
// there is room for the others.
#include "history/GroupOrder.h"

#include "TestEnv.h"

#include <algorithm>

namespace {
using Pages = QList<GroupOrder::Page>;

// Pages with stored numbers (none: a page not yet in the group) and all written or none.
Pages pages(const QList<std::optional<qint64>> &stored, bool written)
{
    Pages out;
    for (const std::optional<qint64> &s : stored)
        out << GroupOrder::Page{s, written};
    return out;
}

QList<std::optional<qint64>> run(qint64 from, int count)
{
    QList<std::optional<qint64>> out;
    for (int i = 0; i < count; ++i)
        out << from + i;
    return out;
}
} // namespace

class TestGroupOrder : public QObject
{
    Q_OBJECT

private slots:
    void everySwapLeavesThePagesInOrder_data()
    {
        QTest::addColumn<Pages>("group");
        QTest::addColumn<int>("kept"); // pages that keep their numbers
        const std::optional<qint64> none;
        QTest::newRow("numbered apart from their places") << pages(run(100, 30), true) << 30;
        QTest::newRow("numbered with gaps") << pages({100, 103, 110, 2000, 2001}, true) << 5;
        QList<std::optional<qint64>> inserted = run(100, 30);
        inserted.insert(5, none);
        QTest::newRow("a page put between two numbered one apart") << pages(inserted, true) << 0;
        QTest::newRow("the same, only the new page written") << [&] {
            Pages p = pages(inserted, false);
            p[5].written = true;
            return p;
        }() << 0;
        QTest::newRow("pages put before, between and after") << pages({none, 0, none, none, 1024, none}, true) << 2;
        QTest::newRow("pages put in front of numbers far below zero")
            << pages({none, none, -(qint64(1) << 50) + 1, 5}, true) << 0;
        QTest::newRow("a new group") << pages({none, none, none}, true) << 0;
        QTest::newRow("one page, unchanged") << pages({7}, false) << 1;
        // Stored numbers out of page order (an entry written by hand): the longest rising run
        // stays; the others move.
        QTest::newRow("stored out of order") << pages({10, 5, 20, 30, 25, 40}, true) << 4;
    }
    void everySwapLeavesThePagesInOrder()
    {
        QFETCH(Pages, group);
        QFETCH(int, kept);
        const GroupOrder::Plan plan = GroupOrder::plan(group);
        QCOMPARE(plan.numbers.size(), group.size());
        for (qsizetype i = 1; i < group.size(); ++i)
            QVERIFY2(plan.numbers[i - 1] < plan.numbers[i], qPrintable(QString::number(i)));
        int keeping = 0;
        for (qsizetype i = 0; i < group.size(); ++i) {
            keeping += group[i].stored == plan.numbers[i];
            // A page is swapped when it is written or its number changes, once.
            QCOMPARE(plan.sequence.count(i), group[i].written || group[i].stored != plan.numbers[i] ? 1 : 0);
        }
        QCOMPARE(keeping, kept);

        // The pages on disk sort in page order after each swap (a page not yet in the group is
        // absent); stored out of order, they do so once all are swapped.
        bool rising = true;
        std::optional<qint64> highest;
        for (const GroupOrder::Page &p : group) {
            if (p.stored && highest && *p.stored <= *highest)
                rising = false;
            if (p.stored)
                highest = p.stored;
        }
        QList<std::optional<qint64>> now;
        for (const GroupOrder::Page &p : group)
            now << p.stored;
        for (qsizetype swapped = 0; swapped <= plan.sequence.size(); ++swapped) {
            if (swapped > 0)
                now[plan.sequence[swapped - 1]] = plan.numbers[plan.sequence[swapped - 1]];
            if (!rising && swapped < plan.sequence.size())
                continue;
            qsizetype previous = -1;
            QList<std::pair<qint64, qsizetype>> onDisk;
            for (qsizetype i = 0; i < group.size(); ++i)
                if (now[i])
                    onDisk << std::pair(*now[i], i);
            std::sort(onDisk.begin(), onDisk.end());
            for (const auto &[number, page] : std::as_const(onDisk)) {
                QVERIFY2(page > previous, qPrintable(QStringLiteral("after %1 swaps").arg(swapped)));
                previous = page;
            }
        }
    }
};

QUILLET_TEST_MAIN_CORE(TestGroupOrder)
#include "tst_grouporder.moc"
