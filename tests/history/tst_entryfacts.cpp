// An entry's small values (date, group, order, scales, first shot) read from the two ends of its
// document, in both layouts the history has written, agree with a full decode; a document in
// neither is decoded whole, and one that cannot be read has none.
#include "history/EntryFacts.h"
#include "history/RecentsSaved.h"
#include "document/MarkupJson.h"

#include "PageMaker.h"
#include "TestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace PageMaker;
using Recents::detail::EntryFacts;

namespace {
// A page of three shots whose comments hold what a scan could mistake for the document's own
// keys, and, with `long`, thousands of marks: far more text than either end holds.
Recents::Saved document(bool grouped, bool longPage)
{
    Page p = page(QList<QSize>{{40, 30}, {20, 20}, {10, 10}});
    Recents::Saved saved;
    saved.markup = p.markup;
    Item comment = Item::noteAt(QPointF(1, 2), TextSide::right, 120, "Helvetica", 0, 2, p.markup.items[0].id);
    comment.string = QStringLiteral("\\\",\"shots\":[{\"id\":\"%1\"}],\"order\":9}").arg(Recents::uuidText(QUuid::createUuid()));
    saved.markup.items.append(comment);
    for (int i = 0; longPage && i < 4000; ++i)
        saved.markup.items.append(Item::arrowFrom(QPointF(i, 2), QPointF(30, 40), 0, 2));
    saved.markup.items.append(comment);
    saved.pixelScale = 2;
    QHash<QString, double> scales;
    for (const Shot &shot : saved.markup.shots)
        scales.insert(Recents::uuidText(shot.id), 2);
    saved.scales = scales;
    saved.created = QDateTime::fromMSecsSinceEpoch(1700000000123);
    if (grouped) {
        saved.group = QStringLiteral("G\"1");
        saved.order = -4096;
    }
    return saved;
}

// The document as earlier builds wrote it: its keys in alphabetical order, so that the marks come
// before the shots and the values after them; or indented.
QByteArray alphabetical(const Recents::Saved &saved, QJsonDocument::JsonFormat format)
{
    return QJsonDocument(QJsonDocument::fromJson(*saved.encode()).object()).toJson(format);
}

void compareFacts(const std::optional<EntryFacts> &found, const Recents::Saved &saved)
{
    QVERIFY(found);
    const EntryFacts expected = EntryFacts::of(saved);
    QCOMPARE(found->created, expected.created);
    QCOMPARE(found->group, expected.group);
    QCOMPARE(found->order, expected.order);
    QCOMPARE(found->pixelScale, expected.pixelScale);
    QCOMPARE(found->scales, expected.scales);
    QCOMPARE(found->firstShot, expected.firstShot);
}

QByteArray head(const QByteArray &text) { return text.left(Recents::detail::factsWindow); }
QByteArray tail(const QByteArray &text) { return text.right(Recents::detail::factsWindow); }
} // namespace

class TestEntryFacts : public QObject
{
    Q_OBJECT

private slots:
    void bothEndsTellWhatTheDocumentHolds_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<bool>("longPage");
        for (const char *layout : {"written now", "alphabetical", "alphabetical, indented"})
            for (bool grouped : {false, true})
                for (bool longPage : {false, true})
                    QTest::addRow("%s, %s, %s", layout, grouped ? "grouped" : "alone", longPage ? "long" : "short")
                        << QString::fromLatin1(layout) << grouped << longPage;
    }
    void bothEndsTellWhatTheDocumentHolds()
    {
        QFETCH(QString, layout);
        QFETCH(bool, grouped);
        QFETCH(bool, longPage);
        const Recents::Saved saved = document(grouped, longPage);
        const QByteArray text = layout == QLatin1String("written now") ? *saved.encode()
            : alphabetical(saved, layout.endsWith(QLatin1String("indented")) ? QJsonDocument::Indented
                                                                              : QJsonDocument::Compact);
        QCOMPARE(text.size() > 2 * Recents::detail::factsWindow, longPage);
        compareFacts(Recents::detail::scanFacts(head(text), tail(text)), saved);

        // The whole text gives its marks' text too: the document made anew around it, with
        // another order, decodes to the same page.
        const auto whole = Recents::detail::scanWhole(text);
        QVERIFY(whole);
        Recents::Saved renumbered = saved;
        renumbered.order = 77;
        const auto again = Recents::Saved::decode(*renumbered.encodeWith(whole->second));
        QVERIFY(again);
        QCOMPARE(again->markup, saved.markup);
        QCOMPARE(again->order, std::optional<qint64>(77));
        QCOMPARE(again->created, saved.created);
        QCOMPARE(again->group, saved.group);
    }

    // Texts the two ends cannot tell about: the caller decodes them whole.
    void otherTextsAreLeftToTheDecoder_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray marks = *MarkupJson::encode(page().markup);
        QTest::newRow("no date") << "{\"markup\":" + marks + ",\"pixelScale\":2}";
        QTest::newRow("marks of the wrong type") << QByteArray("{\"created\":1,\"markup\":3,\"pixelScale\":2}");
        QTest::newRow("the older one-shot form")
            << QByteArray("{\"created\":1,\"markup\":{\"items\":[],\"imageSize\":[2,2],\"shot\":[[0,0],[2,2]],"
                          "\"unit\":1},\"pixelScale\":2}");
        QTest::newRow("cut short") << "{\"created\":1,\"pixelScale\":2,\"markup\":" + marks.left(marks.size() - 9);
        QTest::newRow("an order with a fraction") << "{\"created\":1,\"order\":1.5,\"pixelScale\":2,\"markup\":" + marks + "}";
        QTest::newRow("not JSON") << QByteArray("<html>");
    }
    void otherTextsAreLeftToTheDecoder()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!Recents::detail::scanFacts(head(text), tail(text)));
    }

    // Read from the entry's file, the facts are kept for that file: a file put in its place is
    // read anew, and one that cannot be read has none.
    void factsFollowTheFile()
    {
        Recents::setFolderOverride(TestEnv::home() + "/facts/History");
        const Recents::Saved first = document(true, false);
        writeFile(entryPath("e", "canvas.json"), *first.encode());
        compareFacts(Recents::detail::entryFacts("e"), first);
        Recents::Saved second = document(false, true);
        writeFile(entryPath("e", "canvas.json") + ".new", alphabetical(second, QJsonDocument::Compact));
        QVERIFY(::rename(QFile::encodeName(entryPath("e", "canvas.json") + ".new").constData(),
                         QFile::encodeName(entryPath("e", "canvas.json")).constData())
                == 0);
        compareFacts(Recents::detail::entryFacts("e"), second);
        writeFile(entryPath("e", "canvas.json"), "{\"created\":");
        QVERIFY(!Recents::detail::entryFacts("e"));
        QFile::remove(entryPath("e", "canvas.json"));
        QVERIFY(!Recents::detail::entryFacts("e"));
    }
};

QUILLET_TEST_MAIN_CORE(TestEntryFacts)
#include "tst_entryfacts.moc"
