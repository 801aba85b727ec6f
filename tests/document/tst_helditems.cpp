// Marks a page holds back (more than it shows) come back whole and in their places: through a
// split and a merge, after the shown marks were edited, after a shot moved, and in the JSON a save
// writes.
#include "document/HeldItems.h"
#include "document/Markup.h"
#include "document/MarkupJson.h"

#include "TestEnv.h"

Q_DECLARE_METATYPE(ItemList)

namespace {
Item arrow(double x) { return Item::arrowFrom(QPointF(x, 1), QPointF(x + 5, 9), 0, 2); }
Item comment(const Item &of) { return Item::noteAt(of.tail, TextSide::left, 50, QString(), 0, 2, of.id); }
Item box(double x) { return Item::withRect(ItemKind::box, QRectF(x, 1, 4, 4), 1, 2); }

QList<QUuid> ids(const ItemList &items)
{
    QList<QUuid> out;
    for (const Item &item : items)
        out.append(item.id);
    return out;
}

// n arrows, each with its comment stored right after it.
ItemList arrowsWithComments(int n)
{
    ItemList items;
    for (int i = 0; i < n; ++i) {
        const Item a = arrow(i);
        items << a << comment(a);
    }
    return items;
}
} // namespace

class TestHeldItems : public QObject
{
    Q_OBJECT

private slots:
    // The shown marks are whole arrows with their comments; merged back, every mark is where it
    // was stored.
    void splitAndMergeGiveBackTheList_data()
    {
        QTest::addColumn<ItemList>("items");
        QTest::addColumn<int>("most");
        QTest::addColumn<int>("shown");

        ItemList boxes;
        for (int i = 0; i < 15; ++i)
            boxes << box(i);
        QTest::newRow("within the limit") << boxes << 15 << 15;
        QTest::newRow("one past") << boxes << 14 << 14;
        QTest::newRow("nothing shown") << boxes << 0 << 0;
        // An arrow and its comment do not part: the fifth pair does not fit in 9.
        QTest::newRow("pairs") << arrowsWithComments(6) << 9 << 8;

        // Comments stored before their arrows (as a page made elsewhere may hold them): each
        // shown comment brings its arrow, and the marks between stay held in their places.
        ItemList early;
        QList<Item> arrows;
        for (int i = 0; i < 6; ++i)
            arrows << arrow(i);
        for (const Item &a : arrows)
            early << comment(a);
        early << box(90) << box(91);
        for (const Item &a : arrows)
            early << a;
        QTest::newRow("comments before their arrows") << early << 6 << 6;
    }
    void splitAndMergeGiveBackTheList()
    {
        QFETCH(ItemList, items);
        QFETCH(int, most);
        QFETCH(int, shown);
        const auto [visible, held] = HeldItems::split(items, most);
        QCOMPARE(visible.size(), shown);
        QCOMPARE(held.size(), items.size() - shown);
        QCOMPARE(held.after.size(), held.items.size());
        // No comment shows without its arrow.
        Markup page({}, 1, visible);
        for (const Item &item : visible)
            if (item.isComment())
                QVERIFY(page.itemIndex(*item.arrowID));
        QCOMPARE(ids(held.mergedInto(visible)), ids(items));
        // What shows is the newest: the last stored mark.
        if (shown > 0)
            QCOMPARE(visible.last().id, items.last().id);
    }

    // Edits to the shown marks: a held mark whose shown mark was deleted follows the held mark
    // before it; new marks stay where they were made and show on the next split; nothing held is
    // lost.
    void editsKeepEveryHeldMark()
    {
        ItemList items;
        for (int i = 0; i < 10; ++i)
            items << box(i);
        // Shown: the newest, 6..9; held: 0..5, all before them.
        auto [visible, held] = HeldItems::split(items, 4);
        QCOMPARE(ids(visible), ids(items).mid(6));
        const Item added = arrow(50);
        visible.removeAt(0);
        visible.append(added);
        const ItemList merged = held.mergedInto(visible);
        QList<QUuid> expected = ids(items);
        expected.removeAt(6);
        expected.append(added.id);
        QCOMPARE(ids(merged), expected);
        // Reopened, the mark drawn last shows, and the one that no longer fits is the oldest.
        const auto [again, heldAgain] = HeldItems::split(merged, 4);
        QCOMPARE(ids(again), expected.mid(6));
        QCOMPARE(ids(heldAgain.items), expected.mid(0, 6));

        // Everything shown deleted: the held marks stay, in order.
        QCOMPARE(ids(held.mergedInto(ItemList())), ids(items).mid(0, 6));
    }

    // A page's document carries its held marks: a moved shot takes the held marks on it along,
    // and the JSON written holds every mark in its stored place.
    void theDocumentCarriesThem()
    {
        const Shot shot(QUuid::createUuid(), QPointF(0, 0), QSizeF(200, 100), QRectF(0, 0, 200, 100));
        const ItemList items = arrowsWithComments(5);
        Markup page({shot}, 1, items);
        auto [visible, held] = HeldItems::split(items, 4);
        page.items = visible;
        page.held = held;

        Markup copy = page;
        QVERIFY(copy == page);
        copy.held.items[0].flipped = true;
        QVERIFY(!(copy == page));

        page.moveShot(shot.id, 10, 20);
        for (const ItemList *list : {&page.items, &page.held.items})
            for (const Item &item : *list) {
                const Item before = *std::find_if(items.begin(), items.end(), [&](const Item &i) { return i.id == item.id; });
                QCOMPARE(item.kind == ItemKind::arrow ? item.tail : item.anchor,
                         (before.kind == ItemKind::arrow ? before.tail : before.anchor) + QPointF(10, 20));
            }

        const auto json = MarkupJson::encode(page);
        QVERIFY(json);
        const auto read = MarkupJson::decode(*json);
        QVERIFY(read);
        QVERIFY(read->held.isEmpty());
        QCOMPARE(ids(read->items), ids(items));
        QCOMPARE(ids(HeldItems::split(read->items, 4).first), ids(visible));
    }
};

QUILLET_TEST_MAIN(TestHeldItems)
#include "tst_helditems.moc"
