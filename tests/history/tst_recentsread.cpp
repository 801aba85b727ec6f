/*
 * Tests how the history store reads entries back and how it trashes, restores and removes them.
 * Before each test, init points the store at its default folder and empties it. Each test saves
 * pages through the local save helper, then spoils, moves or replaces the files on disk by hand.
 * It then checks what Recents::load, group, groupPages, datedEntries, created, firstShotID and
 * smallPicture still return, and how many activity-log lines name the entry. Tests of removal and
 * clearing hold the store's queue with a semaphore, so they can check what has happened before the
 * queued work runs and after it.
 */
#include "PageMaker.h"
#include "TestEnv.h"
#include "app/ActivityLog.h"

#include <QSemaphore>
#include <QThread>
#include <QUuid>

#include <thread>

using namespace PageMaker;

namespace {
// Saves a page as a new entry with no small picture, optionally in a group with a page order and a
// creation time; the returned optional is dereferenced, so each test relies on the save giving an
// id.
QString save(const Page &p, const std::optional<QString> &group = {},
             std::optional<qint64> order = {}, const std::optional<QDateTime> &created = {})
{
    return *Recents::save(p.markup, p.images, QImage(), {}, group, order, created, true);
}

// The name the store gives each shot's picture, "shot-<uuid text>.png"; tests use it to remove or
// spoil one shot's picture.
QString shotFile(const Shot &shot) { return "shot-" + Recents::uuidText(shot.id) + ".png"; }

// A missing or unparsable canvas.json gives a null QJsonDocument, whose object() is empty, so
// callers then edit an empty object.
QJsonObject canvas(const QString &id)
{
    return QJsonDocument::fromJson(readFile(entryPath(id, "canvas.json"))).object();
}

void writeCanvas(const QString &id, const QJsonObject &o)
{
    writeFile(entryPath(id, "canvas.json"), QJsonDocument(o).toJson());
}

// Counts occurrences across the whole activity log; tests search for text naming a freshly made
// entry id, or take a count before and after, so lines from earlier tests do not add in.
int logCount(const QString &text)
{
    return QString::fromUtf8(readFile(ActivityLog::logPath())).count(text);
}
} // namespace

class RecentsRead : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // An empty override goes back to the default folder, since several tests below point the
        // store at folders of their own.
        Recents::setFolderOverride(QString());
        Recents::removeAll();
    }

    // Four ways the document can be spoilt: deleted, cut off mid-JSON, without its creation date,
    // or with the number 3 where the marks object belongs.
    void unreadableEntriesCountAsAbsent_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("no canvas.json") << "missing";
        QTest::newRow("not JSON") << "broken";
        QTest::newRow("no created") << "no-created";
        QTest::newRow("markup of the wrong type") << "bad-markup";
    }
    void unreadableEntriesCountAsAbsent()
    {
        QFETCH(QString, fault);
        // Saved in group "g" at order 0, so the group lookup below shows that a spoilt entry is no
        // longer taken as a member of its group.
        const QString id = save(page(), QString("g"), 0);
        QJsonObject o = canvas(id);
        if (fault == "missing")
            QFile::remove(entryPath(id, "canvas.json"));
        else if (fault == "broken")
            writeFile(entryPath(id, "canvas.json"), "{\"markup\": ");
        else if (fault == "no-created")
            o.remove("created"), writeCanvas(id, o);
        else
            o.insert("markup", 3), writeCanvas(id, o);
        // A whole entry saved after the damage, to show that one bad entry does not stop the
        // others from reading.
        const QString other = save(page());

        QCOMPARE(Recents::load(id).has_value(), false);
        QCOMPARE(Recents::firstShotID(id), std::nullopt);
        const auto g = Recents::group(id);
        QCOMPARE(g.group, std::nullopt);
        // With the group unknown, the lookup falls back to a list holding only the entry asked
        // about.
        QCOMPARE(g.ids, QStringList{id});
        QVERIFY(Recents::load(other)); // the others still read
        // A listed entry without a readable date is dated by its file.
        const bool listed = fault != "missing";
        // Without canvas.json the folder is not listed at all (1 entry); the other faults keep it
        // listed, dated by its file, beside the other entry (2).
        QCOMPARE(Recents::datedEntries().size(), listed ? 2 : 1);
        // Reported once, however often read; a folder without a document is no entry, and a
        // new entry's folder is one until its document is written: nothing to report.
        QCOMPARE(logCount("history: entry " + id), listed ? 1 : 0);
    }

    void entriesLoadTheShotsWhosePicturesLoad()
    {
        // Three shots of distinct sizes, so the surviving pictures can be told apart by size.
        const Page p = page(QList<QSize>{{40, 30}, {20, 20}, {10, 10}}, 2);
        const QString id = save(p);
        // Only the middle shot loses its picture; the entry must still load with the first and
        // third shots.
        QFile::remove(entryPath(id, shotFile(p.markup.shots[1])));
        auto loaded = Recents::load(id);
        QVERIFY(loaded);
        QCOMPARE(loaded->markup.shots.size(), 2);
        QCOMPARE(loaded->markup.shots[0].id, p.markup.shots[0].id);
        // The shot that could not be read is dropped and the rest keep their order: index 1 of the
        // result is the third shot saved.
        QCOMPARE(loaded->markup.shots[1].id, p.markup.shots[2].id);
        QCOMPARE(loaded->images.size(), 2);
        QCOMPARE(loaded->images[p.markup.shots[2].id].image.size(), QSize(10, 10));
        QVERIFY(loaded->markup.items == p.markup.items);
        QCOMPARE(logCount("history: entry " + id + ": " + shotFile(p.markup.shots[1]) + " is unreadable"), 1);

        // With the middle shot already gone, spoiling the first and deleting the third leaves no
        // shot that reads, so the whole entry is refused.
        writeFile(entryPath(id, shotFile(p.markup.shots[0])), "not a png");
        QFile::remove(entryPath(id, shotFile(p.markup.shots[2])));
        QVERIFY(!Recents::load(id));
    }

    // An entry listing 20,000 shots without pictures (and one of unusable sizes) beside one that
    // reads: one line tells them all, however often the entry is read; the activity log is not
    // rolled by one line per shot.
    void manyDamagedShotsAreToldInOneLine()
    {
        const Page p = page(QSize(40, 30), 2);
        const QString id = save(p);
        QJsonObject o = canvas(id);
        QJsonObject markup = o.value("markup").toObject();
        QJsonArray shots = markup.value("shots").toArray();
        const QJsonObject readable = shots.first().toObject();
        // A copy of the readable shot with a fresh id and a zero picture width; it is appended
        // first, so it becomes the first damaged shot the log names.
        QJsonObject unusable = readable;
        unusable.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        unusable.insert("imageSize", QJsonArray{0, 15});
        shots.append(unusable);
        // 20,000 more copies with fresh ids, whose shot-<id>.png files were never written.
        for (int i = 0; i < 20000; ++i) {
            QJsonObject missing = readable;
            missing.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
            shots.append(missing);
        }
        markup.insert("shots", shots);
        o.insert("markup", markup);
        writeCanvas(id, o);

        // Read twice, so the single-line check below also shows that a second read adds no line.
        for (int twice = 0; twice < 2; ++twice) {
            const auto loaded = Recents::load(id);
            QVERIFY(loaded);
            QCOMPARE(loaded->markup.shots.size(), 1);
        }
        QCOMPARE(logCount("history: entry " + id), 1);
        // 20001 = 20,000 without pictures + 1 of unusable sizes; 20002 adds the one readable shot.
        QCOMPARE(logCount("history: entry " + id + ": 20001 of its 20002 shots cannot be shown; the first: shot "
                          + unusable.value("id").toString() + " has unusable sizes"),
                 1);
    }

    // An entry whose shot and both small pictures are damaged is one line of the log, whichever
    // reader finds it first and however often it is read.
    void aDamagedEntryIsOneLine_data()
    {
        QTest::addColumn<bool>("openedFirst");
        QTest::newRow("opened first") << true;
        QTest::newRow("its small picture asked for first") << false;
    }
    void aDamagedEntryIsOneLine()
    {
        QFETCH(bool, openedFirst);
        const Page p = page();
        // Saved with an 80×60 small picture, so the entry has rail.png and thumb.png to spoil.
        const QString id = *Recents::save(p.markup, p.images, picture(80, 60), {}, {}, {}, {}, true);
        // The shot's picture and both small pictures are overwritten with bytes that are not PNG.
        for (const QString &file : {shotFile(p.markup.shots[0]), QString("rail.png"), QString("thumb.png")})
            writeFile(entryPath(id, file), "not a png");
        for (int twice = 0; twice < 2; ++twice) {
            if (openedFirst)
                QVERIFY(!Recents::load(id));
            QVERIFY(Recents::smallPicture(id).isNull());
            QVERIFY(!Recents::load(id));
            // The shot's file still exists, so the entry still counts as readable although load
            // refuses it.
            QVERIFY(Recents::isReadable(id)); // its shot file is there, only spoilt
        }
        QCOMPARE(logCount("history: entry " + id), 1);
        // Whichever reader runs first writes the one line: load names the shot file, smallPicture
        // names rail.png.
        QCOMPARE(logCount(openedFirst ? "history: entry " + id + " has no shot that can be shown: " + shotFile(p.markup.shots[0])
                                      : "history: entry " + id + ": rail.png is unreadable"),
                 1);
    }

    // Entries are dated from the start of their documents: one whose marks are damaged further
    // on still has its date, though it does not open.
    void datesAreReadFromTheDocumentsStart()
    {
        const QString id = save(page(), {}, {}, QDateTime::fromSecsSinceEpoch(1700000300));
        const QString other = save(page(), {}, {}, QDateTime::fromSecsSinceEpoch(1700000400));
        QByteArray text = readFile(entryPath(id, "canvas.json"));
        // Breaks the JSON at the first "kind" key inside the marks; the test counts on "created"
        // being written before it, so a reader that stops at the date still finds it.
        text.replace("\"kind\"", "\"kind\"::");
        writeFile(entryPath(id, "canvas.json"), text);
        QVERIFY(!Recents::load(id));
        QCOMPARE(Recents::created(id), QDateTime::fromSecsSinceEpoch(1700000300));
        const auto dated = Recents::datedEntries();
        QCOMPARE(dated.size(), 2);
        // Newest first: other (…400) comes before id (…300).
        QCOMPARE(dated[0].first.id, other);
        QCOMPARE(dated[1].second, QDateTime::fromSecsSinceEpoch(1700000300));
    }

    // Every stored mark reads back, however many, in its order, and a save writes them back so.
    void everyStoredMarkIsRead()
    {
        Page p = page(QSize(40, 30), 2);
        p.markup.items.clear();
        for (int i = 0; i < 20000; ++i)
            p.markup.items.append(Item::arrowFrom(QPointF(i % 40, 1), QPointF(30, 20), i % 6, 2));
        const QString id = save(p);
        const auto loaded = Recents::load(id);
        QVERIFY(loaded);
        QVERIFY(loaded->markup.items == p.markup.items);
        // Passing the entry's own id as the fourth argument writes over the same entry instead of
        // making a new one.
        QVERIFY(Recents::save(loaded->markup, loaded->images, QImage(), id, {}, {}, {}, true));
        // Decodes the file directly, so the check covers what was written and not only what load
        // returns.
        const auto stored = Recents::Saved::decode(readFile(entryPath(id, "canvas.json")));
        QVERIFY(stored);
        QVERIFY(stored->markup.items == p.markup.items);
    }

    // A mark no picture of its page could hold (a coordinate farther than any picture reaches
    // from the shots) is left out as the page is read, with the comment of such an arrow, told
    // once in the log; every other mark reads as stored.
    void marksOutOfReachAreLeftOut_data()
    {
        QTest::addColumn<Item>("mark");
        QTest::addColumn<bool>("kept");
        // Just beyond Markup::reach on one axis.
        const double far = Markup::reach + 100;
        QTest::newRow("an arrow to 1e15") << Item::arrowFrom(QPointF(5, 5), QPointF(1e15, 1e15), 0, 2) << false;
        QTest::newRow("an arrow from far left") << Item::arrowFrom(QPointF(-far, 5), QPointF(5, 5), 0, 2) << false;
        QTest::newRow("a box far wider than any picture")
            << Item::withRect(ItemKind::box, QRectF(0, 0, 1e6, 10), 1, 2) << false;
        QTest::newRow("a redaction far below") << Item::withRect(ItemKind::redaction, QRectF(0, far, 10, 10), 1, 2)
                                               << false;
        QTest::newRow("a text anchored far above")
            << Item::noteAt(QPointF(5, -1e9), TextSide::right, 100, QString(), 0, 2) << false;
        QTest::newRow("a text 1e300 wide") << Item::noteAt(QPointF(5, 5), TextSide::left, 1e300, QString(), 0, 2)
                                           << false;
        // 100 inside reach on both axes, negative on one, so the limit is not one-sided.
        QTest::newRow("an arrow far out but within reach")
            << Item::arrowFrom(QPointF(5, 5), QPointF(Markup::reach - 100, -Markup::reach + 100), 0, 2) << true;
    }
    void marksOutOfReachAreLeftOut()
    {
        QFETCH(Item, mark);
        QFETCH(bool, kept);
        Page p = page(QSize(40, 30), 2);
        p.markup.items.clear();
        const Item before = Item::arrowFrom(QPointF(2, 2), QPointF(15, 10), 3, 2);
        const Item after = Item::withRect(ItemKind::box, QRectF(3, 3, 8, 6), 2, 1);
        // A text tied to the mark through mark.id and anchored at its tail: the arrow's comment.
        Item note = Item::noteAt(mark.tail, TextSide::right, 80, QString(), 0, 2, mark.id);
        note.string = QStringLiteral("its comment");
        p.markup.items = {before, mark, after};
        // The comment is added only for arrows, so a dropped arrow takes its comment with it: 2
        // marks dropped instead of 1.
        if (mark.kind == ItemKind::arrow)
            p.markup.items.append(note);
        const QString id = save(p);
        // The log count before reading, so the check at the end shows that two reads added at most
        // one line in all.
        const int lines = logCount("of its marks cannot be drawn");
        for (int twice = 0; twice < 2; ++twice) {
            const auto loaded = Recents::load(id);
            QVERIFY(loaded);
            if (kept) {
                QVERIFY(loaded->markup.items == p.markup.items);
            } else {
                QCOMPARE(loaded->markup.items.size(), 2);
                QVERIFY(loaded->markup.items.at(0) == before);
                QVERIFY(loaded->markup.items.at(1) == after);
            }
        }
        // An out-of-reach arrow gives "2 of its marks", any other kind "1 of its marks".
        const int dropped = mark.kind == ItemKind::arrow ? 2 : 1;
        QCOMPARE(logCount("history: entry " + id + ": " + QString::number(dropped) + " of its marks cannot be drawn"),
                 kept ? 0 : 1);
        QCOMPARE(logCount("of its marks cannot be drawn"), lines + (kept ? 0 : 1));
    }

    void olderEntriesReadShotPng()
    {
        const Page p = page(QList<QSize>{{40, 30}, {20, 20}}, 2);
        const QString id = save(p);
        QJsonObject o = canvas(id);
        // The older document form: no per-shot "scales" map, one pixelScale for the whole entry.
        o.remove("scales");
        o.insert("pixelScale", 4);
        writeCanvas(id, o);
        // In the older form the entry's one picture is named shot.png.
        QFile::rename(entryPath(id, shotFile(p.markup.shots[0])), entryPath(id, "shot.png"));
        const auto loaded = Recents::load(id);
        QVERIFY(loaded);
        // Only one shot comes back: the older form reads its single picture from shot.png, and the
        // second shot's file is not used.
        QCOMPARE(loaded->markup.shots.size(), 1);
        // The entry-wide pixelScale of 4 is applied to the shot read from shot.png.
        QCOMPARE(loaded->images[p.markup.shots[0].id].pixelScale, 4.0);
    }

    // Numbers from disk that would divide by zero or make no picture size: that shot is
    // unreadable, the others still load.
    void unusableNumbersMakeTheShotUnreadable_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("scale 0") << "scale" << QByteArray("0");
        QTest::newRow("scale negative") << "scale" << QByteArray("-2");
        QTest::newRow("scale overflowing") << "scale" << QByteArray("1e999");
        QTest::newRow("rect without width") << "rect" << QByteArray("[[0,0],[0,10]]");
        QTest::newRow("rect of negative height") << "rect" << QByteArray("[[0,0],[10,-10]]");
        QTest::newRow("rect overflowing") << "rect" << QByteArray("[[0,0],[1e999,10]]");
        QTest::newRow("picture size 0") << "imageSize" << QByteArray("[0,15]");
    }
    void unusableNumbersMakeTheShotUnreadable()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        const Page p = page(QList<QSize>{{40, 30}, {20, 20}}, 2);
        const QString id = save(p);
        const QString bad = Recents::uuidText(p.markup.shots[0].id);
        QByteArray text = readFile(entryPath(id, "canvas.json"));
        QJsonObject o = QJsonDocument::fromJson(text).object();
        QJsonObject markup = o.value("markup").toObject();
        QJsonArray shots = markup.value("shots").toArray();
        QJsonObject shot = shots[0].toObject();
        // A quoted placeholder is inserted through QJsonObject and then replaced in the text,
        // because raw values such as 1e999 cannot be built as QJsonValue.
        const QByteArray marker = "\"@@@\"";
        if (key == "scale") {
            // The scale of each shot lives in the top-level "scales" map, keyed by the shot's uuid
            // text.
            QJsonObject scales = o.value("scales").toObject();
            scales.insert(bad, "@@@");
            o.insert("scales", scales);
        } else {
            shot.insert(key, "@@@");
        }
        shots[0] = shot;
        markup.insert("shots", shots);
        o.insert("markup", markup);
        text = QJsonDocument(o).toJson().replace(marker, value);
        writeFile(entryPath(id, "canvas.json"), text);

        const auto loaded = Recents::load(id);
        // Only the overflowing rows may be refused by the JSON parser as a whole; every other bad
        // number must spoil only its own shot.
        if (!loaded) {
            // The JSON reader itself refused the number: the whole entry is unreadable.
            QVERIFY(value.contains("e999"));
            return;
        }
        QCOMPARE(loaded->markup.shots.size(), 1);
        // The second shot, whose numbers were left alone, is the one that survives.
        QCOMPARE(loaded->markup.shots[0].id, p.markup.shots[1].id);
    }

    void groupsComeInPageOrder_data()
    {
        QTest::addColumn<QList<int>>("orders"); // -1: no order
        QTest::addColumn<QList<int>>("expected"); // indexes in order of saving
        // Orders {2,0,1}: index 1 has order 0, index 2 has order 1 and index 0 has order 2, giving
        // {1,2,0}.
        QTest::newRow("by order") << QList<int>{2, 0, 1} << QList<int>{1, 2, 0};
        // One page lacks an order, so the whole group goes newest first by creation time: index 2
        // (base+2), then 1, then 0.
        QTest::newRow("one without order: newest first") << QList<int>{2, -1, 1} << QList<int>{2, 1, 0};
        // Indexes 0 and 1 share order 0; the tie goes newest first (index 1 at base+1 before index
        // 0), then index 2 with order 1.
        QTest::newRow("equal orders: newest first") << QList<int>{0, 0, 1} << QList<int>{1, 0, 2};
    }
    void groupsComeInPageOrder()
    {
        QFETCH(QList<int>, orders);
        QFETCH(QList<int>, expected);
        const QDateTime base = QDateTime::fromSecsSinceEpoch(1700000000);
        QStringList ids;
        for (int i = 0; i < orders.size(); ++i)
            ids.append(save(page(), QString("G"), orders[i] < 0 ? std::nullopt : std::optional<qint64>(orders[i]), base.addSecs(i)));
        // An entry of another group and one without a group, neither of which may join G.
        save(page(), QString("other"), 0);
        save(page());
        QStringList want;
        for (int i : expected)
            want.append(ids[i]);
        // The lookup from any member gives the same list.
        for (const QString &id : ids) {
            const auto g = Recents::group(id);
            QCOMPARE(g.group, QString("G"));
            QCOMPARE(g.ids, want);
        }
    }

    // A group's pages are read side by side; they come back in page order whatever the order
    // their reads end in, an unreadable one left out, the reopened one as the canvas shows it.
    void groupPagesComeInPageOrder()
    {
        constexpr int count = 14;
        // A shuffled permutation of 0–13; each page's picture width 40+order tells which page a
        // result is.
        const QList<int> orders{9, 3, 12, 0, 7, 1, 13, 5, 10, 2, 8, 4, 11, 6};
        QList<QString> byOrder(count);
        for (int i = 0; i < count; ++i)
            byOrder[orders[i]] = save(page(QSize(40 + orders[i], 30)), QString("G"), orders[i],
                                      QDateTime::fromSecsSinceEpoch(1700000000 + i));
        // The page at order 6 loses its only shot's picture, so it must be left out of the result.
        const QString unreadable = byOrder[6];
        const Recents::Saved saved = *Recents::Saved::decode(readFile(entryPath(unreadable, "canvas.json")));
        QVERIFY(QFile::remove(entryPath(unreadable, shotFile(saved.markup.shots[0]))));
        const QString reopened = byOrder[9];
        const Page shown = page(QSize(7, 7));

        // The page at order 9 is passed with the canvas's own 7×7 content, which stands in for
        // what is on disk.
        const Recents::GroupPages group = Recents::groupPages(reopened, shown.markup, shown.images);
        QCOMPARE(group.group, QString("G"));
        QStringList want = byOrder;
        want.removeOne(unreadable);
        QStringList got;
        for (const SavedPage &p : group.pages) {
            got.append(p.id);
            const int order = int(byOrder.indexOf(p.id));
            const int width = p.id == reopened ? 7 : 40 + order;
            QCOMPARE(p.images.begin()->image.width(), width);
        }
        QCOMPARE(got, want);
        const SavedPage &mine = group.pages[int(want.indexOf(reopened))];
        QCOMPARE(mine.markup, shown.markup);
        // The reopened page comes back with no small picture.
        QVERIFY(mine.picture.isNull());
    }

    void groupOfAnEntryOutsideTheListing()
    {
        const QString id = save(page(), QString("G"), 0);
        save(page(), QString("G"), 1);
        // The entry's folder is moved out and a symlink is put in its place, so it still reads but
        // the listing skips it.
        QVERIFY(QFile::rename(entryPath(id), TestEnv::home() + "/moved"));
        QVERIFY(QFile::link(TestEnv::home() + "/moved", entryPath(id))); // readable, never listed
        const auto g = Recents::group(id);
        QCOMPARE(g.group, QString("G"));
        // The group name is still read from the entry, but its listed sibling at order 1 is not
        // found through it: only the entry itself.
        QCOMPARE(g.ids, QStringList{id});
    }

    void createdAndFirstShotAreKeptOnceFound()
    {
        const Page p = page();
        const QDateTime when = QDateTime::fromSecsSinceEpoch(1650000000);
        // A folder name the store never makes, to show that lookups work by folder and not by id
        // format.
        QDir().mkpath(entryPath("handmade"));
        Recents::Saved saved;
        saved.markup = p.markup;
        saved.created = when;
        // Broken JSON gives no date, and that miss is not remembered: the next call reads the file
        // again.
        writeFile(entryPath("handmade", "canvas.json"), "{");
        QCOMPARE(Recents::created("handmade"), std::nullopt);
        writeFile(entryPath("handmade", "canvas.json"), *saved.encode()); // read again: found
        QCOMPARE(Recents::created("handmade"), when);
        QCOMPARE(Recents::firstShotID("handmade"), p.markup.shots[0].id);
        // Once both values have been found they are cached, so removing the document changes
        // neither answer.
        QFile::remove(entryPath("handmade", "canvas.json")); // kept: not read again
        QCOMPARE(Recents::created("handmade"), when);
        QCOMPARE(Recents::firstShotID("handmade"), p.markup.shots[0].id);
    }

    void datedEntriesGoByCreation()
    {
        const QString a = save(page(), {}, {}, QDateTime::fromSecsSinceEpoch(1700000300));
        const QString b = save(page(), {}, {}, QDateTime::fromSecsSinceEpoch(1700000100));
        const QString c = save(page(), {}, {}, QDateTime::fromSecsSinceEpoch(1700000200));
        const auto dated = Recents::datedEntries();
        QCOMPARE(dated.size(), 3);
        // Newest first: a (…300), c (…200), b (…100).
        QCOMPARE(dated[0].first.id, a);
        QCOMPARE(dated[1].first.id, c);
        QCOMPARE(dated[2].first.id, b);
        QCOMPARE(dated[2].second, QDateTime::fromSecsSinceEpoch(1700000100));
    }

    void removeDeletesOnTheQueue()
    {
        const QString id = save(page(), {}, {}, QDateTime::fromSecsSinceEpoch(1700000000));
        QSemaphore hold;
        // Blocks the queue until released, so the removals below wait behind it.
        Recents::queue().async([&] { hold.acquire(); });
        Recents::remove(id);
        // An id that climbs out of the folder; the check on TestEnv::home() below shows nothing
        // outside the history was removed.
        Recents::remove("../..");
        // Still on disk: remove only queued the deletion.
        QVERIFY(QFileInfo::exists(entryPath(id)));
        hold.release();
        Recents::queue().sync([] {});
        QVERIFY(!QFileInfo::exists(entryPath(id)));
        QVERIFY(QFileInfo::exists(TestEnv::home()));
        // The cached creation date outlives the deletion.
        QCOMPARE(Recents::created(id), QDateTime::fromSecsSinceEpoch(1700000000)); // caches keep it
    }

    // Saves still waiting on the queue when the history is cleared must not bring entries back.
    void clearingWaitsForQueuedSaves()
    {
        const Page p = page();
        save(p);
        QSemaphore hold;
        Recents::queue().async([&] { hold.acquire(); });
        for (int i = 0; i < 3; ++i)
            Recents::save(p.markup, p.images, QImage(), {}, {}, {}, {}, false);
        // Released from another thread after 100 ms while removeAll runs on this one, so the
        // queued saves run during the clearing.
        std::thread release([&] {
            QThread::msleep(100);
            hold.release();
        });
        Recents::removeAll();
        release.join();
        // The folder is gone as soon as removeAll returns, and the sync below shows that the
        // queued saves did not make it again.
        QVERIFY(!QFileInfo::exists(Recents::folder()));
        Recents::queue().sync([] {});
        QCOMPARE(Recents::list().size(), 0);
    }

    void trashAndRestoreBesideAnOverride()
    {
        const QString over = TestEnv::home() + "/check/History";
        Recents::setFolderOverride(over);
        const QString id = save(page());
        const QString folder = entryPath(id);
        // trash is called on the queue thread, as the store's queue runs it.
        Recents::queue().sync([&] { Recents::trash(id, folder); });
        QVERIFY(!QFileInfo::exists(folder));
        QStringList trashed = QDir(TestEnv::home() + "/check/Trash").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(trashed.size(), 1);
        // With an override, the trash is a Trash folder beside the overridden History, and each
        // trashed folder's name starts with the id and a space.
        QVERIFY(trashed[0].startsWith(id + " "));

        bool completed = false;
        QThread *completedOn = nullptr;
        Recents::queue().async([&] {
            // restore runs on the queue, yet its completion must arrive on this thread, which
            // QTRY_VERIFY keeps serving with its event loop.
            Recents::restore(id, folder, [&] { completed = true; completedOn = QThread::currentThread(); });
        });
        QTRY_VERIFY(completed);
        QCOMPARE(completedOn, QThread::currentThread());
        QVERIFY(Recents::load(id));

        // Two trashings of one id get different names.
        Recents::queue().sync([&] { Recents::trash(id, folder); });
        // A new entry is renamed into the first id's folder, so that the same id is trashed a
        // second time.
        save(page());
        QDir().rename(entryPath(Recents::list().first().id), folder);
        Recents::queue().sync([&] { Recents::trash(id, folder); });
        trashed = QDir(TestEnv::home() + "/check/Trash").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // The two trashings of one id kept distinct names, so both folders are in the trash.
        QCOMPARE(trashed.size(), 2);
    }

    void restoreNeverOverwrites()
    {
        Recents::setFolderOverride(TestEnv::home() + "/check2/History");
        const QString id = save(page());
        const QString folder = entryPath(id);
        Recents::queue().sync([&] { Recents::trash(id, folder); });
        // The entry's place is taken again before the restore runs.
        QDir().mkpath(folder); // made again meanwhile
        bool completed = false;
        Recents::queue().async([&] { Recents::restore(id, folder, [&] { completed = true; }); });
        QTRY_VERIFY(completed);
        // The folder made in the meantime stays empty and the trashed copy stays in the trash.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 0);
        QCOMPARE(QDir(TestEnv::home() + "/check2/Trash").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    }

    void unmovableEntriesAreDeleted()
    {
        Recents::setFolderOverride(TestEnv::home() + "/check3/History");
        const QString id = save(page());
        // A plain file blocks the Trash folder, so the entry cannot be moved there and is deleted
        // instead.
        writeFile(TestEnv::home() + "/check3/Trash", "a file where the Trash folder would go");
        Recents::queue().sync([&] { Recents::trash(id, entryPath(id)); });
        QVERIFY(!QFileInfo::exists(entryPath(id)));
        bool completed = false;
        Recents::queue().async([&] { Recents::restore(id, entryPath(id), [&] { completed = true; }); });
        QTRY_VERIFY(completed);
        // Nothing was kept, so the restore completes without bringing anything back.
        QVERIFY(!QFileInfo::exists(entryPath(id)));
    }

    void trashAndRestoreThroughTheDesktopTrash()
    {
        const QString id = save(page());
        const QString folder = entryPath(id);
        Recents::queue().sync([&] { Recents::trash(id, folder); });
        QVERIFY(!QFileInfo::exists(folder));
        // Without an override, trashing uses the desktop trash under XDG_DATA_HOME, with a folder
        // in files and a record in info.
        const QString trash = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Trash";
        QCOMPARE(QDir(trash + "/files").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
        QCOMPARE(QDir(trash + "/info").entryList(QDir::Files).size(), 1);
        bool completed = false;
        Recents::queue().async([&] { Recents::restore(id, folder, [&] { completed = true; }); });
        QTRY_VERIFY(completed);
        QVERIFY(Recents::load(id));
        // Restoring removes the trash's info record.
        QCOMPARE(QDir(trash + "/info").entryList(QDir::Files).size(), 0);

        // Only folders of the history are ever trashed.
        QDir().mkpath(TestEnv::home() + "/precious");
        // A folder outside the history, given as if it were an entry, must not be trashed.
        Recents::queue().sync([&] { Recents::trash("precious", TestEnv::home() + "/precious"); });
        QVERIFY(QFileInfo::exists(TestEnv::home() + "/precious"));
    }
};

QUILLET_TEST_MAIN(RecentsRead)
#include "tst_recentsread.moc"
