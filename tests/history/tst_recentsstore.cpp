/*
 * Exercises the history store behind Recents: saving pages into entry folders, loading and listing
 * them, re-saving, pruning, and refusing pages it would not read back. Before each test, init
 * removes every entry, the folder override and the pause preference, so each test starts from an
 * empty history in the default folder. The helpers in the anonymous namespace do the setup.
 * saveNow saves and waits. DiskFull simulates a full disk through the file size limit.
 * setCanvasTime backdates an entry for pruning, and inode tells a rewritten file from an untouched
 * one. Several tests park the Recents queue's worker on a semaphore so they can observe saves that
 * have been queued but not yet made.
 */
#include "PageMaker.h"
#include "history/EntryWriter.h"
#include "TestEnv.h"
#include "app/ActivityLog.h"
#include "platform/Preferences.h"
#include "platform/RegularFile.h"

#include <QRandomGenerator>
#include <QSemaphore>

#include <csignal>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace PageMaker;

namespace {
// Saves with the eighth argument true, which waitDecidesWhenTheCallReturns shows makes the call
// return only once the entry is written. Returns the entry's id, or nullopt when the page is
// refused.
std::optional<QString> saveNow(const Page &p, const std::optional<QString> &id = {},
                               const std::optional<QString> &group = {},
                               const QImage &picture = QImage())
{
    return Recents::save(p.markup, p.images, picture, id, group, {}, {}, true);
}

// Yields 0 when stat fails, so a missing file reads as inode 0. An unchanged inode across a save
// shows that the file was not replaced.
ino_t inode(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Random pixels: a picture whose PNG is about as large as its pixels.
QImage noise(int width, int height)
{
    // Uses a fixed seed of 7, so every call yields the same pixels and the tests stay repeatable.
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, rng.generate() | 0xff000000u);
    return image;
}

// Files larger than the limit cannot be written while it is in force, as on a full disk.
struct DiskFull {
    rlimit old{};
    explicit DiskFull(rlim_t bytes)
    {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // test process.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limited = old;
        // Only the soft limit is lowered and the hard limit is kept, so the destructor may raise
        // it again.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~DiskFull() { setrlimit(RLIMIT_FSIZE, &old); }
};

// The file is opened because setFileTime works on an open device. The pruning tests rely on
// canvas.json's modification time to order entries from oldest to newest.
void setCanvasTime(const QString &id, const QDateTime &time)
{
    QFile f(entryPath(id, "canvas.json"));
    f.open(QIODevice::ReadWrite);
    f.setFileTime(time, QFileDevice::FileModificationTime);
}

QString shotFile(const Shot &shot) { return "shot-" + Recents::uuidText(shot.id) + ".png"; }
} // namespace

class RecentsStore : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test slot, so no entry, folder override or pause setting
    // carries over between tests.
    void init()
    {
        Recents::setFolderOverride(QString());
        Recents::removeAll();
        Preferences::shared().remove("history.paused");
    }

    // While history is paused, a save without an id is refused and adds no entry. A save to an
    // existing id is still written, as the reloaded unit of 7 proves.
    void pausedHistorySavesOnlyExistingEntries()
    {
        const Page p = page();
        const auto id = saveNow(p);
        QVERIFY(id);
        Preferences::shared().setValue("history.paused", true);
        QCOMPARE(saveNow(p), std::nullopt);
        QCOMPARE(Recents::list().size(), 1);
        Page changed = p;
        changed.markup.unit = 7;
        QCOMPARE(saveNow(changed, id), id);
        QCOMPARE(Recents::load(*id)->markup.unit, 7.0);
    }

    void pagesWithoutAPictureAreNotSaved_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("no picture") << "none";
        QTest::newRow("null picture") << "null";
        QTest::newRow("rect beside the picture") << "outside";
        QTest::newRow("rect without width") << "flat";
        QTest::newRow("zero scale") << "scale0";
        QTest::newRow("scale not a number") << "scaleNaN";
        QTest::newRow("infinite rect") << "infinite";
    }
    // Each row breaks the single shot in one way. The save must return nullopt without even
    // creating the history folder.
    void pagesWithoutAPictureAreNotSaved()
    {
        QFETCH(QString, fault);
        Page p = page();
        Shot &shot = p.markup.shots[0];
        ShotImage &image = p.images[shot.id];
        // Each branch damages a different part: the image map, the picture, the rect's position or
        // width, or the pixel scale.
        if (fault == "none")
            p.images.clear();
        else if (fault == "null")
            image.image = QImage();
        else if (fault == "outside")
            shot.rect.translate(500, 0);
        else if (fault == "flat")
            shot.rect.setWidth(0);
        else if (fault == "scale0")
            image.pixelScale = 0;
        else if (fault == "scaleNaN")
            image.pixelScale = qQNaN();
        else if (fault == "infinite")
            shot.rect.setWidth(qInf());
        QCOMPARE(saveNow(p), std::nullopt);
        QVERIFY(!QFileInfo::exists(Recents::folder()));
    }

    void shotIsSavedCroppedToItsRect()
    {
        Page p = page(QSize(100, 80), 2); // 50 x 40 pt
        Shot &shot = p.markup.shots[0];
        shot.origin = QPointF(10, 10);
        shot.rect = QRectF(20.3, 15, 10, 5); // pixels (20.6, 10, 20, 10), widened to (20, 10, 21, 10)
        const Shot first = shot;
        // The appended shot has no picture in p.images, so the reloaded page keeps only the first
        // shot.
        p.markup.shots.append(page().markup.shots[0]); // a second shot without a picture
        const auto id = saveNow(p);
        QVERIFY(id);
        const QImage saved(entryPath(*id, shotFile(first)));
        QCOMPARE(saved.size(), QSize(21, 10));
        const auto loaded = Recents::load(*id);
        QVERIFY(loaded);
        QCOMPARE(loaded->markup.shots.size(), 1);
        const Shot &back = loaded->markup.shots[0];
        // The saved origin is the old origin plus the widened pixel offset over the scale: 10 +
        // 20/2 = 20 and 10 + 10/2 = 15. The size is 21 x 10 pixels over 2, giving 10.5 x 5.
        QCOMPARE(back.origin, QPointF(20, 15));
        QCOMPARE(back.imageSize, QSizeF(10.5, 5));
        QCOMPARE(back.rect, QRectF(20, 15, 10.5, 5));
        QCOMPARE(loaded->images[first.id].pixelScale, 2.0);
        QVERIFY(loaded->markup.items == p.markup.items);
        QCOMPARE(loaded->markup.unit, p.markup.unit);
    }

    void resavingKeepsCreated()
    {
        const Page p = page();
        const QDateTime first = QDateTime::fromSecsSinceEpoch(1600000000);
        // The seventh argument is the creation date. A later re-save passing a date three days on
        // must still keep this first one.
        const auto id = Recents::save(p.markup, p.images, QImage(), {}, {}, {}, first, true);
        QCOMPARE(Recents::created(*id), first);
        Recents::save(p.markup, p.images, QImage(), id, {}, {}, first.addDays(3), true);
        QCOMPARE(Recents::Saved::decode(readFile(entryPath(*id, "canvas.json")))->created, first);

        // An entry this process never saw: its own date is read from its file.
        QDir().rename(entryPath(*id), entryPath("copied-entry"));
        Recents::save(p.markup, p.images, QImage(), QString("copied-entry"), {}, {}, first.addDays(9), true);
        QCOMPARE(Recents::Saved::decode(readFile(entryPath("copied-entry", "canvas.json")))->created, first);
        // No date anywhere: the given one, else now.
        const auto fresh = Recents::save(p.markup, p.images, QImage(), {}, {}, {}, {}, true);
        // With no id and no date given, creation is stamped now, checked within a five-second
        // window.
        QVERIFY(qAbs(Recents::created(*fresh)->secsTo(QDateTime::currentDateTime())) < 5);
    }

    void resavingDropsStaleFiles()
    {
        Page p = page(QList<QSize>{{40, 30}, {20, 20}});
        const auto id = saveNow(p, {}, {}, picture(300, 200));
        // The five files are the four listed below plus the picture of the second shot.
        QCOMPARE(files(*id).size(), 5);
        // A stray old-style shot file and an unknown file. The re-save must remove both along with
        // the dropped shot's picture.
        writeFile(entryPath(*id, "shot.png"), "old");
        writeFile(entryPath(*id, "notes.txt"), "?");
        const Shot kept = p.markup.shots[0];
        p.markup.shots.removeLast();
        // No picture is passed here, yet rail.png stays 300 x 200, so a re-save without a picture
        // keeps the rail picture already there.
        QCOMPARE(saveNow(p, id), id);
        QCOMPARE(files(*id), (QStringList{"canvas.json", "rail.png", shotFile(kept), "thumb.png"}));
        QCOMPARE(QImage(entryPath(*id, "thumb.png")).size(), QSize(162, 108));
        QCOMPARE(QImage(entryPath(*id, "rail.png")).size(), QSize(300, 200));
    }

    // An unchanged shot picture is not encoded again; a deleted or re-cropped one is.
    void shotPicturesAreWrittenOnlyWhenChanged()
    {
        Page p = page(QSize(80, 60));
        const auto id = saveNow(p);
        const QString path = entryPath(*id, shotFile(p.markup.shots[0]));
        // Clearing the marks changes the page but not its shot. The same inode afterwards shows
        // the shot picture was not encoded again.
        const ino_t first = inode(path);
        p.markup.items.clear();
        saveNow(p, id);
        QCOMPARE(inode(path), first);

        // The shot is unchanged but its file is gone, so the next save writes it again.
        QFile::remove(path);
        saveNow(p, id);
        QVERIFY(QFileInfo::exists(path));

        // A width of 10 pt at this picture's scale crops it to 20 pixels, with the height of 60
        // untouched.
        p.markup.shots[0].rect.setWidth(10);
        saveNow(p, id);
        QCOMPARE(QImage(path).size(), QSize(20, 60));
    }

    // The record of what a shot file holds only changes once the file is written: after a save
    // that failed, the next save writes the new crop instead of keeping the old picture.
    void failedSaveDoesNotRecordTheCrop()
    {
        Page p = page(QSize(200, 200));
        // Random pixels make the shot's PNG far larger than the 20000-byte limit set below, so its
        // write must fail.
        p.images.begin()->image = noise(200, 200);
        const auto id = saveNow(p);
        QVERIFY(id);
        const QString path = entryPath(*id, shotFile(p.markup.shots[0]));
        // Halving the width to 80 pt gives a crop of 160 x 200 pixels.
        p.markup.shots[0].rect.setWidth(80);
        {
            // The limit lasts only for this block. The retry further down runs with the old limit
            // restored.
            DiskFull full(20000);
            QCOMPARE(saveNow(p, id), std::nullopt);
        }
        QCOMPARE(QImage(path).size(), QSize(200, 200)); // the earlier entry, whole
        // The entry still records the whole picture: 200 pixels at scale 2 give 100 x 100.
        QCOMPARE(Recents::load(*id)->markup.shots[0].imageSize, QSizeF(100, 100));
        // This succeeds only because the failed save did not record the new crop as already
        // written.
        QCOMPARE(saveNow(p, id), id);
        QCOMPARE(QImage(path).size(), QSize(160, 200));
        QCOMPARE(Recents::load(*id)->markup.shots[0].imageSize, QSizeF(80, 100));
    }

    void failedSavesKeepEarlierEntries_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("disk full, new entry") << "full-new";
        QTest::newRow("disk full, existing entry") << "full-existing";
        QTest::newRow("folder cannot be made") << "no-folder";
        QTest::newRow("read-only folder") << "read-only";
    }
    void failedSavesKeepEarlierEntries()
    {
        QFETCH(QString, fault);
        // Root ignores file permissions, so the read-only row would not fail for it.
        if (fault == "read-only" && ::geteuid() == 0)
            QSKIP("permissions do not hold for root");
        const Page small = page(QSize(200, 200));
        const auto earlier = saveNow(small);
        QVERIFY(earlier);
        const QByteArray before = readFile(entryPath(*earlier, "canvas.json"));
        // For "full-existing", big copies small and is saved into the earlier entry. Every other
        // row makes a new page and a new entry.
        Page big = fault == "full-existing" ? small : page(QSize(200, 200));
        // The earlier shot file is under the limit, so only the noisy picture can hit it.
        QVERIFY(readFile(entryPath(*earlier, shotFile(small.markup.shots[0]))).size() < 20000);
        big.images.begin()->image = noise(200, 200);
        big.markup.shots[0].rect.setWidth(80); // a new crop: the picture must be written again
        const std::optional<QString> id = fault == "full-existing" ? earlier : std::nullopt;
        std::optional<QString> result;
        if (fault == "no-folder") {
            // A regular file stands where a parent folder must go, so the overridden history
            // folder cannot be created.
            writeFile(TestEnv::home() + "/plainfile", "x");
            Recents::setFolderOverride(TestEnv::home() + "/plainfile/History");
            result = saveNow(big, id);
            Recents::setFolderOverride(QString());
        } else if (fault == "read-only") {
            // Without write permission, no entry or work folder can be made inside the history
            // folder. Write permission is restored right after, so later cleanup still works.
            QFile::setPermissions(Recents::folder(), QFile::ReadOwner | QFile::ExeOwner);
            result = saveNow(big, id);
            QFile::setPermissions(Recents::folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else {
            DiskFull full(20000);
            result = saveNow(big, id);
        }
        QCOMPARE(result, std::nullopt);
        QCOMPARE(Recents::list().size(), 1);
        // The earlier entry's canvas.json must match byte for byte, even when the failed save
        // targeted that very entry.
        QCOMPARE(readFile(entryPath(*earlier, "canvas.json")), before);
        QVERIFY(Recents::load(*earlier));
        QVERIFY(QString::fromUtf8(readFile(ActivityLog::logPath())).contains("history: could not save"));
        // Nothing half-made is left behind.
        QCOMPARE(QDir(Recents::folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
    }

    // The history writes no page it would not read back: a page grown by a long comment to the
    // read cap is written and reopens with it; one byte more is refused with the reason, and the
    // entry keeps the page as it was.
    void pagesPastTheReadCapAreNotWritten_data()
    {
        QTest::addColumn<qint64>("pastTheCap");
        QTest::newRow("exactly the cap") << qint64(0);
        QTest::newRow("one byte past it") << qint64(1);
    }
    void pagesPastTheReadCapAreNotWritten()
    {
        QFETCH(qint64, pastTheCap);
        Page p = page();
        // A note attached to the page's first item, whose text sets how large canvas.json grows.
        Item comment = Item::noteAt(QPointF(1, 2), TextSide::right, 120, "Helvetica", 0, 2, p.markup.items[0].id);
        comment.string = "x";
        p.markup.items.append(comment);
        const auto id = saveNow(p);
        QVERIFY(id);
        const QByteArray before = readFile(entryPath(*id, "canvas.json"));

        // Each further letter of the comment is one more byte of canvas.json.
        Page grown = p;
        // The comment already has one letter, so this length makes canvas.json documentCap +
        // pastTheCap bytes. For example, if before is 1000 bytes, the string gets documentCap -
        // 999 + pastTheCap letters, and 1000 + (documentCap - 1000 + pastTheCap) bytes result.
        grown.markup.items[1].string = QString(1 + RegularFile::documentCap - before.size() + pastTheCap, 'x');
        QString reason;
        // The ninth argument is called with the entry and the reason when a save is refused.
        const auto written = Recents::save(grown.markup, grown.images, QImage(), id, {}, {}, {}, true,
                                           [&](const QString &, const QString &why) { reason = why; });
        const std::optional<Recents::Loaded> reopened = Recents::load(*id);
        QVERIFY(reopened);
        if (pastTheCap == 0) {
            QCOMPARE(written, id);
            // A file of exactly documentCap bytes is written and reloads with the grown marks.
            QCOMPARE(QFileInfo(entryPath(*id, "canvas.json")).size(), RegularFile::documentCap);
            QCOMPARE(reopened->markup, grown.markup);
            return;
        }
        QCOMPARE(written, std::nullopt);
        QCOMPARE(reason, QStringLiteral("its marks and comments take more than the 16 MB a page can hold"));
        // At one byte past the cap, canvas.json is left as it was and no extra file or folder
        // remains.
        QCOMPARE(readFile(entryPath(*id, "canvas.json")), before);
        QCOMPARE(reopened->markup, p.markup);
        QCOMPARE(QDir(Recents::folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
    }

    // A page found past the cap is refused again, by a close, a quit or a group's write, without
    // its marks being encoded again; the same page with one more mark is encoded anew.
    void aPageKnownPastTheCapIsNotEncodedAgain()
    {
        Page p = page();
        Item comment = Item::noteAt(QPointF(1, 2), TextSide::right, 120, "Helvetica", 0, 2, p.markup.items[0].id);
        // documentCap letters alone already push canvas.json past the cap.
        comment.string = QString(RegularFile::documentCap, 'x');
        p.markup.items.append(comment);
        // The entry is made from a fresh page that fits, so only the later saves are refused.
        const auto id = saveNow(page());
        QStringList told;
        const auto tell = [&told](const QString &, const QString &why) { told << why; };
        const int before = EntryWriter::marksEncoded();
        QCOMPARE(Recents::save(p.markup, p.images, QImage(), id, {}, {}, {}, true, tell), std::nullopt);
        // The first refusal encodes the marks once to find that they are too large.
        QCOMPARE(EntryWriter::marksEncoded(), before + 1);
        // This plain save, the waited batch and the group write below all offer the same markup.
        // Each is refused and told, but the count stays at before + 1.
        QCOMPARE(Recents::save(p.markup, p.images, QImage(), id, {}, {}, {}, true, tell), std::nullopt);
        QCOMPARE(Recents::saveAndWait({Recents::PageSave{p.markup, p.images, QImage(), id, {}, {}, {}, tell}},
                                      SerialQueue::Wait::answering),
                 QList<std::optional<QString>>{std::nullopt});
        QCOMPARE(Recents::saveGroup("G", {Recents::GroupPage{{p.markup, p.images, QImage(), id, {}, {}, {}, tell}, true}},
                                    SerialQueue::Wait::blocking),
                 QList<std::optional<QString>>{std::nullopt});
        QCOMPARE(EntryWriter::marksEncoded(), before + 1);
        QCOMPARE(told, QStringList(4, QStringLiteral("its marks and comments take more than the 16 MB a page can hold")));
        // An added arrow changes the markup, so the page is no longer known and its marks are
        // encoded again.
        p.markup.items.append(Item::arrowFrom(QPointF(5, 5), QPointF(9, 9), 0, 2));
        QCOMPARE(Recents::save(p.markup, p.images, QImage(), id, {}, {}, {}, true, tell), std::nullopt);
        QCOMPARE(EntryWriter::marksEncoded(), before + 2);
    }

    // Nor a shot with more pixels than a picture of the history is read with (a one-bit
    // picture holds them in 19 MB): the edit is refused and the entry keeps its shot.
    void shotsPastThePixelCapAreNotWritten()
    {
        const Page p = page();
        const auto id = saveNow(p);
        QVERIFY(id);
        Page huge = p;
        Shot &shot = huge.markup.shots[0];
        const int side = 12300; // 151 million pixels
        // 12300 squared is 151,290,000 pixels, which this check confirms is above the cap.
        QVERIFY(qint64(side) * side > RegularFile::picturePixelCap);
        // A one-bit format keeps this many pixels small in memory. The null check below catches an
        // allocation that failed.
        QImage bits(side, side, QImage::Format_Mono);
        QVERIFY(!bits.isNull());
        bits.fill(0);
        // With a pixel scale of 1, the shot's size in points equals its size in pixels.
        huge.images[shot.id] = ShotImage{bits, 1};
        shot.imageSize = QSizeF(side, side);
        shot.rect = QRectF(shot.origin, shot.imageSize);
        QString reason;
        QCOMPARE(Recents::save(huge.markup, huge.images, QImage(), id, {}, {}, {}, true,
                               [&](const QString &, const QString &why) { reason = why; }),
                 std::nullopt);
        QCOMPARE(reason, QStringLiteral("one of its shots has more than the 150 million pixels a picture in the history can have"));
        const std::optional<Recents::Loaded> reopened = Recents::load(*id);
        QVERIFY(reopened);
        QCOMPARE(reopened->markup, p.markup);
        // The entry keeps its earlier 40 x 30 picture.
        QCOMPARE(reopened->images.value(shot.id).image.size(), QSize(40, 30));
    }

    void pruningKeepsTheNewest30AndTheWrittenGroup_data()
    {
        QTest::addColumn<int>("older"); // entries made before the last save
        QTest::addColumn<QString>("oldestGroup");
        QTest::addColumn<QString>("lastGroup");
        QTest::addColumn<int>("remaining");
        QTest::addColumn<bool>("oldestStays");
        QTest::newRow("30 before: the oldest goes") << 30 << "" << "" << 30 << false;
        QTest::newRow("29 before: nothing goes") << 29 << "" << "" << 30 << true;
        QTest::newRow("oldest of the written group stays") << 30 << "g" << "g" << 31 << true;
        QTest::newRow("oldest of another group goes") << 30 << "h" << "g" << 30 << false;
        QTest::newRow("a canvas of 40 pages keeps all") << 39 << "g" << "g" << 40 << true;
    }
    void pruningKeepsTheNewest30AndTheWrittenGroup()
    {
        QFETCH(int, older);
        QFETCH(QString, oldestGroup);
        QFETCH(QString, lastGroup);
        QFETCH(int, remaining);
        QFETCH(bool, oldestStays);
        // An empty group column stands for no group at all.
        const auto groupOf = [](const QString &g) { return g.isEmpty() ? std::nullopt : std::optional<QString>(g); };
        const Page p = page(QSize(4, 4));
        // The older entries are dated an hour back, so the final save is always the newest.
        const QDateTime base = QDateTime::currentDateTime().addSecs(-3600);
        QStringList ids;
        for (int i = 0; i < older; ++i) {
            // True only for the 40-page row, where every older entry joins the group. Otherwise
            // only the first, oldest entry gets oldestGroup.
            const bool all = oldestGroup == lastGroup && older > 31;
            const auto id = saveNow(p, {}, i == 0 || all ? groupOf(oldestGroup) : std::nullopt);
            // Times rise with i, so ids.first() is the oldest entry and ids.last() the newest of
            // the older ones.
            setCanvasTime(*id, base.addSecs(i));
            ids.append(*id);
        }
        // A stray file and a folder that is not an entry must be neither counted nor pruned.
        writeFile(Recents::folder() + "/stray.txt", "x");
        QDir().mkpath(Recents::folder() + "/not-an-entry");
        // This save triggers pruning. With 30 older entries there are 31 in all and the oldest
        // goes. With 29 there are 30 and nothing goes. An oldest entry in the written group stays,
        // leaving 31. A group of 40 keeps all 40.
        saveNow(p, {}, groupOf(lastGroup));
        QCOMPARE(Recents::list().size(), remaining);
        QCOMPARE(QFileInfo::exists(entryPath(ids.first())), oldestStays);
        QVERIFY(QFileInfo::exists(entryPath(ids.last())));
        QVERIFY(QFileInfo::exists(Recents::folder() + "/stray.txt"));
        QVERIFY(QFileInfo::exists(Recents::folder() + "/not-an-entry"));
    }

    void waitDecidesWhenTheCallReturns()
    {
        const Page p = page();
        QSemaphore hold;
        // The worker stays stuck in this task until release, so later queued saves cannot run.
        Recents::queue().async([&] { hold.acquire(); });
        // Without waiting, the id comes back at once while the write is still queued, so nothing
        // is on disk and the list is empty.
        const auto id = Recents::save(p.markup, p.images, QImage(), {}, {}, {}, {}, false);
        QVERIFY(id);
        QVERIFY(!QFileInfo::exists(entryPath(*id, "canvas.json")));
        QCOMPARE(Recents::list().size(), 0);
        hold.release();
        // This waited save is queued behind the first, so by its return both entries are written.
        const auto waited = Recents::save(p.markup, p.images, QImage(), {}, {}, {}, {}, true);
        QVERIFY(QFileInfo::exists(entryPath(*waited, "canvas.json")));
        QCOMPARE(Recents::list().size(), 2);
    }

    // The pages a quit waits for are written side by side: each page gets its own entry with its
    // own shot and pictures, a page that cannot be written is answered and told as such while the
    // others are written, and the history is pruned as if they had been written one by one.
    void pagesWaitedForAreWrittenTogether()
    {
        const QDateTime base = QDateTime::currentDateTime().addSecs(-3600);
        const Page old = page(QSize(4, 4));
        QStringList older;
        // Thirty older entries with rising times, so older.last() is the newest of them.
        for (int i = 0; i < 30; ++i) {
            older << *saveNow(old);
            setCanvasTime(older.last(), base.addSecs(i));
        }
        // The newest of them is edited past the read cap by one of the pages.
        const QString edited = older.last();
        const QByteArray editedBefore = readFile(entryPath(edited, "canvas.json"));

        // Twelve pages go to the group. Page 5 carries a note past the read cap and targets the
        // edited entry, while every other page gets a new entry.
        constexpr int count = 12, refused = 5;
        const QString group = QStringLiteral("G");
        QList<Recents::PageSave> pages;
        QList<QColor> colors;
        QStringList told;
        for (int i = 0; i < count; ++i) {
            // Each page differs in size, fill colour and rail picture width, so a mix-up between
            // entries would show in the checks below.
            Page p = page(QSize(160 + i, 120));
            colors << QColor::fromHsv(i * 30, 255, 255);
            p.images.begin()->image.fill(colors.last());
            QImage rendered = picture(400 + 10 * i, 300, colors.last());
            std::optional<QString> id;
            if (i == refused) {
                Item comment = Item::noteAt(QPointF(1, 2), TextSide::right, 120, "Helvetica", 0, 2, p.markup.items[0].id);
                comment.string = QString(RegularFile::documentCap, 'x');
                p.markup.items.append(comment);
                id = edited;
            }
            pages << Recents::PageSave{p.markup, p.images, rendered, id, group, i, {},
                                       [&told](const QString &entry, const QString &why) { told << entry + ": " + why; }};
        }
        const QList<std::optional<QString>> ids = Recents::saveAndWait(pages);
        QCOMPARE(ids.size(), count);
        // Only the refused page is told, and the message names the entry it was meant for.
        QCOMPARE(told, QStringList{edited + ": its marks and comments take more than the 16 MB a page can hold"});
        QCOMPARE(ids[refused], std::nullopt);
        QCOMPARE(readFile(entryPath(edited, "canvas.json")), editedBefore);
        QSet<QString> distinct;
        for (int i = 0; i < count; ++i) {
            if (i == refused)
                continue;
            QVERIFY2(ids[i], qPrintable(QString::number(i)));
            distinct << *ids[i];
            const std::optional<Recents::Loaded> back = Recents::load(*ids[i]);
            QVERIFY(back);
            QCOMPARE(back->markup.shots, pages[i].markup.shots);
            QCOMPARE(back->images.value(pages[i].markup.shots[0].id).image.pixel(3, 3), colors[i].rgb());
            QCOMPARE(QImage(entryPath(*ids[i], "rail.png")).size(), QSize(400 + 10 * i, 300));
            QCOMPARE(QImage(entryPath(*ids[i], "rail.png")).pixel(5, 5), colors[i].rgb());
            QVERIFY(QFileInfo::exists(entryPath(*ids[i], "thumb.png")));
        }
        QCOMPARE(distinct.size(), count - 1);
        // 11 of the group, and the newest 19 of the others (the edited one among them).
        QCOMPARE(Recents::list().size(), 30);
        QVERIFY(QFileInfo::exists(entryPath(edited)));
        QVERIFY(QFileInfo::exists(entryPath(older[11])));
        QVERIFY(!QFileInfo::exists(entryPath(older[10])));
        // No work folder is left behind.
        QCOMPARE(QDir(Recents::folder()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).size(), 30);
    }

    // A save still waiting in the queue when a later save of the same entry is asked for is left
    // out: the later one writes the whole page. Here the earlier one is past the read cap, so it
    // would tell a failure if it were made.
    void aSaveLeftBehindByALaterOneIsLeftOut_data()
    {
        QTest::addColumn<QString>("later");
        QTest::addColumn<bool>("earlierMade");
        QTest::newRow("later save not waited for") << "async" << false;
        QTest::newRow("later save waited for") << "wait" << false;
        QTest::newRow("later pages waited for together") << "together" << false;
        QTest::newRow("later save of another entry") << "other" << true;
    }
    void aSaveLeftBehindByALaterOneIsLeftOut()
    {
        QFETCH(QString, later);
        QFETCH(bool, earlierMade);
        Page p = page();
        const auto id = saveNow(p);
        const auto other = saveNow(p);
        QVERIFY(id && other);
        Page grown = p;
        Item comment = Item::noteAt(QPointF(1, 2), TextSide::right, 120, "Helvetica", 0, 2, p.markup.items[0].id);
        comment.string = QString(RegularFile::documentCap, 'x');
        grown.markup.items.append(comment);
        Page edited = p;
        edited.markup.items[0].head = QPointF(60, 70);

        QSemaphore hold;
        // The worker is held, so the earlier, oversized save stays queued while the later one is
        // asked for.
        Recents::queue().async([&] { hold.acquire(); });
        QStringList told;
        const auto tell = [&told](const QString &entry, const QString &) { told << entry; };
        // An unwaited save returns the id before it is made. It would fail and call tell if it
        // ran.
        QCOMPARE(Recents::save(grown.markup, grown.images, QImage(), id, {}, {}, {}, false, tell), id);
        const std::optional<QString> laterId = later == "other" ? other : id;
        if (later == "async") {
            Recents::save(edited.markup, edited.images, QImage(), laterId, {}, {}, {}, false, tell);
            hold.release();
        } else {
            // The queue's worker is held in its task: it is let go once this thread waits in the
            // queue, that is once the later save has been asked for.
            std::thread letGo([&] {
                while (!Recents::queue().mainWaits())
                    QThread::msleep(1);
                hold.release();
            });
            if (later == "together")
                Recents::saveAndWait({Recents::PageSave{edited.markup, edited.images, QImage(), laterId, {}, {}, {}, tell}});
            else
                Recents::save(edited.markup, edited.images, QImage(), laterId, {}, {}, {}, true, tell);
            letGo.join();
        }
        // An empty synchronous task returns only after every queued save has run.
        Recents::queue().sync([] {});
        // The earlier save is skipped, with nothing told, when a later save of the same entry
        // follows. When the later save targets another entry, the earlier one runs and is refused.
        QCOMPARE(told, earlierMade ? QStringList{*id} : QStringList{});
        QCOMPARE(Recents::load(*laterId)->markup, edited.markup);
        if (later == "other")
            QCOMPARE(Recents::load(*id)->markup, p.markup);
    }

    void railPictureIsWrittenOnlyIntoAnExistingEntry()
    {
        const auto id = saveNow(page());
        // The rail picture is written through the queue, hence the sync below before checking.
        Recents::saveRailPicture(picture(90, 60), *id);
        // No entry named "gone" exists, so nothing may be created for it.
        Recents::saveRailPicture(picture(90, 60), "gone");
        Recents::queue().sync([] {});
        QCOMPARE(QImage(entryPath(*id, "rail.png")).size(), QSize(90, 60));
        QVERIFY(!QFileInfo::exists(entryPath("gone")));
        QCOMPARE(files(*id).size(), 3); // canvas.json, rail.png and the shot; no temporary file
    }

    void idsThatLeaveTheHistoryFolderAreRefused()
    {
        const Page p = page();
        // Each id would name the history folder itself, its parent or a place outside it, so each
        // save is refused.
        for (const QString bad : {"..", "../outside", ".", ""})
            QCOMPARE(saveNow(p, bad), std::nullopt);
        QVERIFY(!QFileInfo::exists(QFileInfo(Recents::folder()).path() + "/outside"));
    }
};

QUILLET_TEST_MAIN(RecentsStore)
#include "tst_recentsstore.moc"
