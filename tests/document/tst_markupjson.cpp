/*
 * Tests the JSON reading and writing of a page's markup: its shots, its unit and its items. Fixed
 * objects parsed from literal text give one valid item, one shot, a whole document and a document
 * in the older single-shot form. Each test changes a fresh copy of one of these and checks what
 * the reader accepts, the error it reports and what the writer emits. A seeded random generator
 * then builds whole pages with extreme numbers and awkward text, to check that a write followed by
 * a read gives back an equal page, through bytes and through the object form alike.
 */
#include "document/MarkupJson.h"
#include "document/Plane.h"

#include "TestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <cmath>
#include <limits>

namespace {

// A text item carrying every key the reader requires, thirteen in all with no "arrowID"; tests
// remove or change one key of a parsed copy so that each case hits a single rule.
const char *kItem = R"({"id":"9A1B2C3D-4E5F-4A6B-8C7D-0E1F2A3B4C5D","kind":"text","color":1,
  "size":2,"tail":[0,0],"head":[0,0],"flipped":false,"string":"hi","anchor":[5,6],
  "side":"left","width":100,"font":"Menlo-Bold","rect":[[0,0],[0,0]]})";

QJsonObject itemObject()
{
    // Parsed anew on each call, so every caller gets its own object to change.
    return QJsonDocument::fromJson(kItem).object();
}

QJsonObject shotObject()
{
    return QJsonDocument::fromJson(R"({"id":"0F0E0D0C-0B0A-4908-8706-050403020100",
        "origin":[1,2],"imageSize":[300,200],"rect":[[1,2],[300,200]]})")
        .object();
}

// The smallest whole document: one shot, unit 1.5 and the given item. markupFrom reads it as an
// object, and decode reads its bytes.
QJsonObject documentWith(const QJsonObject &item)
{
    return QJsonObject{{"shots", QJsonArray{shotObject()}}, {"unit", 1.5},
                       {"items", QJsonArray{item}}};
}

// A single "shot" rect plus a top-level "imageSize" in place of a "shots" array. The reader makes
// one shot at the origin from it (see olderFormGivesOneShotAtTheOrigin), and decode fails if
// either key is missing.
QJsonObject olderForm()
{
    return QJsonObject{{"shot", QJsonArray{QJsonArray{0, 0}, QJsonArray{300, 200}}},
                       {"imageSize", QJsonArray{300, 200}},
                       {"unit", 1},
                       {"items", QJsonArray{itemObject()}}};
}

double randomNumber(QRandomGenerator &rng)
{
    // Five equally likely cases: zero, whole numbers from -2000 to 1999, fractions within ±2000,
    // values scaled by powers of ten from 1e-300 to 1e299, and small multiples of the smallest
    // subnormal double. The round trip must therefore keep extreme exponents and every mantissa
    // bit. All results are finite, which matters because the writer refuses NaN and infinity.
    switch (rng.bounded(5)) {
    case 0: return 0;
    case 1: return double(rng.bounded(-2000, 2000));
    case 2: return (rng.generateDouble() - 0.5) * 4000;
    case 3: return (rng.generateDouble() - 0.5) * std::pow(10.0, rng.bounded(-300, 300));
    default: return std::numeric_limits<double>::denorm_min() * rng.bounded(1, 100);
    }
}

QPointF randomPoint(QRandomGenerator &rng)
{
    return QPointF(randomNumber(rng), randomNumber(rng));
}

QRectF randomRect(QRandomGenerator &rng)
{
    return QRectF(randomPoint(rng), QSizeF(randomNumber(rng), randomNumber(rng)));
}

QString randomText(QRandomGenerator &rng)
{
    // The pieces cover the empty string, non-ASCII letters, a quote and a backslash that JSON must
    // escape, newline and tab, a character built from UTF-8 bytes, and control characters.
    static const QString pieces[] = {"", "a", "Grüße", "\"quoted\"", "line\nbreak", "\\",
                                     QString::fromUtf8("\xF0\x9F\x98\x80"), "\t", "日本語",
                                     QString(QChar(1)) + QChar(0x1f) + QChar(0x7f)};
    QString text;
    // bounded(4) gives 0 to 3 pieces, repeats allowed; 0 leaves the text empty.
    for (int i = int(rng.bounded(4)); i > 0; --i)
        text += pieces[rng.bounded(int(std::size(pieces)))];
    return text;
}

Markup randomMarkup(QRandomGenerator &rng)
{
    Markup m;
    m.unit = randomNumber(rng);
    for (int i = int(rng.bounded(4)); i > 0; --i)
        m.shots.append(Shot(QUuid::createUuid(), randomPoint(rng),
                            QSizeF(randomNumber(rng), randomNumber(rng)), randomRect(rng)));
    // Every field is set whatever the kind, so a text item may carry arrow points and an arrow a
    // font: the codec has to keep each field for each kind. Colours 0–5 and sizes 0–3 stay inside
    // the ranges the document reader clamps to, so clamping never spoils equality.
    for (int i = int(rng.bounded(12)); i > 0; --i) {
        Item it(QUuid::createUuid(), ItemKind::all[rng.bounded(4)], int(rng.bounded(6)),
                int(rng.bounded(4)));
        it.tail = randomPoint(rng);
        it.head = randomPoint(rng);
        it.flipped = rng.bounded(2) == 1;
        it.string = randomText(rng);
        it.anchor = randomPoint(rng);
        it.side = TextSide::all[rng.bounded(5)];
        it.width = randomNumber(rng);
        it.font = randomText(rng);
        // About half the items get a link, so the reads and writes are exercised both with and
        // without "arrowID".
        if (rng.bounded(2))
            it.arrowID = QUuid::createUuid();
        it.rect = randomRect(rng);
        m.items.append(it);
    }
    return m;
}

} // namespace

class TestMarkupJson : public QObject
{
    Q_OBJECT
private slots:
    // itemFrom keeps out-of-range indices as read; only markupFrom clamps them: colour 9 becomes
    // 5, and size -1 becomes 0.
    void indicesAreClampedByTheDocumentReaderOnly()
    {
        QJsonObject item = itemObject();
        item["color"] = 9;
        item["size"] = -1;
        const auto alone = MarkupJson::itemFrom(item);
        QVERIFY(alone);
        QCOMPARE(alone->color, 9);
        QCOMPARE(alone->size, -1);

        const auto document = MarkupJson::markupFrom(documentWith(item));
        QVERIFY(document);
        QCOMPARE(document->items[0].color, 5);
        QCOMPARE(document->items[0].size, 0);
    }

    // A text longer than the app lets anyone type (a page written elsewhere, or by hand) is read
    // whole and written back whole: a save never cuts it.
    void overlongTextsAreKeptWhole_data()
    {
        QTest::addColumn<QString>("text");
        // Item::longestString is the limit on typed text.
        QTest::newRow("at the limit") << QString(Item::longestString, QLatin1Char('x'));
        // 5 << 20 is 5,242,880 characters.
        QTest::newRow("5 MB") << QString(5 << 20, QLatin1Char('x'));
        // The emoji is a surrogate pair whose first half sits at index longestString - 1, so a cut
        // at the limit would split the pair.
        QTest::newRow("pair across the limit") << QString(Item::longestString - 1, QLatin1Char('x')) + QStringLiteral("\U0001F600");
    }
    void overlongTextsAreKeptWhole()
    {
        QFETCH(QString, text);
        QJsonObject item = itemObject();
        item["string"] = text;
        const auto document = MarkupJson::markupFrom(documentWith(item));
        QVERIFY(document);
        QCOMPARE(document->items[0].string, text);
        const auto written = MarkupJson::encode(*document);
        QVERIFY(written);
        const auto again = MarkupJson::decode(*written);
        QVERIFY(again);
        QCOMPARE(again->items[0].string, text);
    }

    void readsEveryField()
    {
        QJsonObject item = itemObject();
        // Parsed as the same UUID as the upper-case form at 438.
        item["id"] = "9a1b2c3d-4e5f-4a6b-8c7d-0e1f2a3b4c5d"; // lower case is read too
        item["arrowID"] = "0F0E0D0C-0B0A-4908-8706-050403020100";
        const auto it = MarkupJson::itemFrom(item);
        QVERIFY(it);
        QCOMPARE(it->id, QUuid::fromString(QStringLiteral("9A1B2C3D-4E5F-4A6B-8C7D-0E1F2A3B4C5D")));
        QCOMPARE(it->kind, ItemKind::text);
        QCOMPARE(it->string, QStringLiteral("hi"));
        QVERIFY(Plane::same(it->anchor, QPointF(5, 6)));
        QCOMPARE(it->side, TextSide::left);
        QCOMPARE(it->width, 100.0);
        QCOMPARE(it->font, QStringLiteral("Menlo-Bold"));
        QCOMPARE(it->arrowID, QUuid::fromString(QStringLiteral("0F0E0D0C-0B0A-4908-8706-050403020100")));

        const auto shot = MarkupJson::shotFrom(shotObject());
        QVERIFY(shot);
        QVERIFY(Plane::same(shot->origin, QPointF(1, 2)));
        QVERIFY(Plane::same(shot->rect, QRectF(1, 2, 300, 200)));
    }

    void writesUpperCaseUuidsAndNoArrowIdWithoutALink()
    {
        // Covers an absent key and a null value. Both read as no link, and writing leaves the key
        // out, giving back exactly kItem's thirteen keys.
        for (const QJsonValue &arrow : {QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Null)}) {
            QJsonObject item = itemObject();
            item["id"] = "9a1b2c3d-4e5f-4a6b-8c7d-0e1f2a3b4c5d";
            if (!arrow.isUndefined())
                item["arrowID"] = arrow;
            const auto it = MarkupJson::itemFrom(item);
            QVERIFY(it);
            QVERIFY(!it->arrowID);
            const QJsonObject written = *MarkupJson::toJson(*it);
            QVERIFY(!written.contains("arrowID"));
            QCOMPARE(written["id"].toString(), QStringLiteral("9A1B2C3D-4E5F-4A6B-8C7D-0E1F2A3B4C5D"));
            QCOMPARE(written.size(), 13);
        }
        Item linked = *MarkupJson::itemFrom(itemObject());
        // A linked item writes its arrowID in upper case too.
        linked.arrowID = QUuid::fromString(QStringLiteral("abcdefab-0000-4000-8000-00000000000a"));
        QCOMPARE(MarkupJson::toJson(linked)->value("arrowID").toString(),
                 QStringLiteral("ABCDEFAB-0000-4000-8000-00000000000A"));
    }

    void olderFormGivesOneShotAtTheOrigin()
    {
        const QByteArray text = QJsonDocument(olderForm()).toJson();
        const auto first = MarkupJson::decode(text);
        const auto second = MarkupJson::decode(text);
        QVERIFY(first && second);
        QCOMPARE(first->shots.size(), 1);
        QVERIFY(Plane::same(first->shots[0].origin, QPointF(0, 0)));
        QVERIFY(Plane::same(first->shots[0].imageSize, QSizeF(300, 200)));
        QVERIFY(Plane::same(first->shots[0].rect, QRectF(0, 0, 300, 200)));
        // The older form holds no shot id, so each read makes a new one.
        QVERIFY(first->shots[0].id != second->shots[0].id); // a fresh id on each read

        const QJsonObject written =
            QJsonDocument::fromJson(*MarkupJson::encode(*first)).object();
        QVERIFY(written.contains("shots"));
        QVERIFY(!written.contains("shot"));
        QVERIFY(!written.contains("imageSize"));

        // A null "shots" still falls back to the older keys and gives one shot.
        QJsonObject nullShots = olderForm();
        nullShots["shots"] = QJsonValue::Null;
        QCOMPARE(MarkupJson::markupFrom(nullShots)->shots.size(), 1);

        // An empty array is taken as it stands, so the page has no shots and the older keys are
        // ignored.
        QJsonObject emptyShots = olderForm();
        emptyShots["shots"] = QJsonArray();
        const auto none = MarkupJson::markupFrom(emptyShots);
        QVERIFY(none);
        QVERIFY(none->shots.isEmpty());
    }

    void writesKeysInTheirOrder()
    {
        // The arrowID is set so that every optional key is written and can be found in its place.
        Markup m = *MarkupJson::markupFrom(documentWith(itemObject()));
        m.items[0].arrowID = QUuid::createUuid();
        const QByteArray json = *MarkupJson::encode(m);
        const QList<QByteArray> keys = {"shots", "id", "origin", "imageSize", "rect", "unit",
                                        "items", "id", "kind", "color", "size", "tail", "head",
                                        "flipped", "string", "anchor", "side", "width", "font",
                                        "arrowID", "rect"};
        // Each key is searched for from the previous key's position. "id" and "rect" come once for
        // the shot and again for the item, so each search must land past the last match: for
        // example, the item's "id" has to follow "items". The first key only needs to be found at
        // all.
        qsizetype at = 0;
        for (const QByteArray &key : keys) {
            const qsizetype next = json.indexOf('"' + key + "\":", at);
            QVERIFY2(next > at || (at == 0 && next >= 0), key.constData());
            at = next;
        }
        QVERIFY(!json.contains("\"shot\":"));
    }

    void errorsNameThePlace()
    {
        QJsonObject item = itemObject();
        item.remove("font");
        // The bad item is second in the list, so the error must name index 1.
        QJsonObject doc = documentWith(itemObject());
        doc["items"] = QJsonArray{itemObject(), item};
        QString error;
        QVERIFY(!MarkupJson::markupFrom(doc, &error));
        // The document reader prefixes the path from the top ("items[1]"); itemFrom on its own
        // names the object "item".
        QCOMPARE(error, QStringLiteral("items[1].font: missing"));
        QVERIFY(!MarkupJson::itemFrom(item, &error));
        QCOMPARE(error, QStringLiteral("item.font: missing"));
    }

    void unknownKeysAreIgnored()
    {
        QJsonObject item = itemObject();
        // Unknown keys are placed at three levels: in the item, in the shot and in the document.
        item["future"] = QJsonArray{1, 2};
        QJsonObject shot = shotObject();
        shot["tint"] = "blue";
        QJsonObject doc = documentWith(item);
        doc["shots"] = QJsonArray{shot};
        doc["version"] = 7;
        const auto m = MarkupJson::markupFrom(doc);
        QVERIFY(m);
        QCOMPARE(m->items.size(), 1);
        QCOMPARE(m->shots.size(), 1);
    }

    void malformedInputFails_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Each case starts from a valid document and applies one change.
        auto doc = [](const std::function<void(QJsonObject &)> &change) {
            QJsonObject o = documentWith(itemObject());
            change(o);
            return QJsonDocument(o).toJson();
        };
        // A valid item stays first, so the failure can only come from the changed second item;
        // withShot does the same with shots.
        auto withItem = [&](const std::function<void(QJsonObject &)> &change) {
            return doc([&](QJsonObject &o) {
                QJsonObject item = itemObject();
                change(item);
                o["items"] = QJsonArray{itemObject(), item};
            });
        };
        auto withShot = [&](const std::function<void(QJsonObject &)> &change) {
            return doc([&](QJsonObject &o) {
                QJsonObject shot = shotObject();
                change(shot);
                o["shots"] = QJsonArray{shotObject(), shot};
            });
        };
        QTest::newRow("not JSON") << QByteArray("{\"unit\": 1,");
        QTest::newRow("top level is an array") << QByteArray("[]");
        QTest::newRow("no unit") << doc([](QJsonObject &o) { o.remove("unit"); });
        QTest::newRow("null unit") << doc([](QJsonObject &o) { o["unit"] = QJsonValue::Null; });
        QTest::newRow("unit is text") << doc([](QJsonObject &o) { o["unit"] = "1"; });
        QTest::newRow("no items") << doc([](QJsonObject &o) { o.remove("items"); });
        QTest::newRow("items is an object") << doc([](QJsonObject &o) { o["items"] = QJsonObject(); });
        QTest::newRow("shots is a number") << doc([](QJsonObject &o) { o["shots"] = 3; });
        QTest::newRow("older form without imageSize") << QJsonDocument([] {
            QJsonObject o = olderForm();
            o.remove("imageSize");
            return o;
        }()).toJson();
        QTest::newRow("older form without shot") << QJsonDocument([] {
            QJsonObject o = olderForm();
            o.remove("shot");
            return o;
        }()).toJson();
        QTest::newRow("item is a string") << doc([](QJsonObject &o) { o["items"] = QJsonArray{"x"}; });
        QTest::newRow("item without font") << withItem([](QJsonObject &i) { i.remove("font"); });
        QTest::newRow("item without rect") << withItem([](QJsonObject &i) { i.remove("rect"); });
        // Integer fields take whole numbers only, within int range (see 1e30), and never text.
        QTest::newRow("colour 1.5") << withItem([](QJsonObject &i) { i["color"] = 1.5; });
        QTest::newRow("colour as text") << withItem([](QJsonObject &i) { i["color"] = "1"; });
        QTest::newRow("size 1e30") << withItem([](QJsonObject &i) { i["size"] = 1e30; });
        // "flipped" must be a JSON boolean; 0 is refused.
        QTest::newRow("flipped as 0") << withItem([](QJsonObject &i) { i["flipped"] = 0; });
        QTest::newRow("unknown kind") << withItem([](QJsonObject &i) { i["kind"] = "circle"; });
        // Kinds and sides match exactly, case included.
        QTest::newRow("kind in capitals") << withItem([](QJsonObject &i) { i["kind"] = "Arrow"; });
        QTest::newRow("unknown side") << withItem([](QJsonObject &i) { i["side"] = "middle"; });
        // IDs must be the 36-character hyphenated form, with no braces and only hex digits.
        QTest::newRow("short UUID") << withItem([](QJsonObject &i) { i["id"] = "9A1B2C3D-4E5F"; });
        QTest::newRow("UUID in braces") << withItem([](QJsonObject &i) {
            i["id"] = "{9A1B2C3D-4E5F-4A6B-8C7D-0E1F2A3B4C5D}";
        });
        QTest::newRow("UUID with a non-hex digit") << withItem([](QJsonObject &i) {
            i["id"] = "9A1B2C3D-4E5F-4A6B-8C7D-0E1F2A3B4C5G";
        });
        QTest::newRow("malformed arrowID") << withItem([](QJsonObject &i) { i["arrowID"] = "none"; });
        QTest::newRow("point with one number") << withItem([](QJsonObject &i) { i["tail"] = QJsonArray{1}; });
        QTest::newRow("point with a string") << withItem([](QJsonObject &i) { i["head"] = QJsonArray{1, "2"}; });
        QTest::newRow("rect as four numbers") << withItem([](QJsonObject &i) {
            i["rect"] = QJsonArray{0, 0, 1, 1};
        });
        QTest::newRow("shot without rect") << withShot([](QJsonObject &s) { s.remove("rect"); });
        QTest::newRow("shot with a bad id") << withShot([](QJsonObject &s) { s["id"] = 12; });
    }
    void malformedInputFails()
    {
        QFETCH(QByteArray, json);
        QString error;
        // Every row must fail and leave a non-empty error.
        QVERIFY(!MarkupJson::decode(json, &error));
        QVERIFY(!error.isEmpty());
    }

    void nonFiniteNumbersFailTheWrite_data()
    {
        QTest::addColumn<int>("where");
        // One row for each place a non-finite number is put in the switch below.
        for (int i = 0; i < 6; ++i)
            QTest::newRow(qPrintable(QString::number(i))) << i;
    }
    void nonFiniteNumbersFailTheWrite()
    {
        QFETCH(int, where);
        Markup m = *MarkupJson::markupFrom(documentWith(itemObject()));
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // NaN or infinity goes in one number at a time: the unit, an item point, a width, a rect
        // height, a shot origin or an image size.
        switch (where) {
        case 0: m.unit = nan; break;
        case 1: m.items[0].tail.setX(inf); break;
        case 2: m.items[0].width = -inf; break;
        case 3: m.items[0].rect.setHeight(nan); break;
        case 4: m.shots[0].origin.setY(nan); break;
        case 5: m.shots[0].imageSize.setWidth(inf); break;
        }
        QString error;
        QVERIFY(!MarkupJson::encode(m, &error));
        QVERIFY2(error.contains("not a finite number"), qPrintable(error));
        // The object writer applies the same finiteness check as the byte writer.
        QVERIFY(!MarkupJson::toJson(m, &error));
        QVERIFY2(error.contains("not a finite number"), qPrintable(error));
    }

    void randomDocumentsRoundTrip()
    {
        // The fixed seed makes any failure repeat on every run; the failure message prints the
        // JSON that broke.
        QRandomGenerator rng(20261210);
        for (int i = 0; i < 400; ++i) {
            const Markup m = randomMarkup(rng);
            QString error;
            const auto json = MarkupJson::encode(m, &error);
            QVERIFY2(json, qPrintable(error));
            const auto back = MarkupJson::decode(*json, &error);
            QVERIFY2(back, qPrintable(error));
            // The whole page must compare equal, so every double has to come back bit for bit and
            // every text unchanged.
            QVERIFY2(*back == m, json->constData());
            // The object form (for embedding in other files) says the same.
            QCOMPARE(*MarkupJson::markupFrom(*MarkupJson::toJson(m)), m);
        }
    }
};

QUILLET_TEST_MAIN_CORE(TestMarkupJson)
#include "tst_markupjson.moc"
