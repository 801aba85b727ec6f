#include "PageMaker.h"
#include "TestEnv.h"

#include <QImageReader>

#include <unistd.h>

using namespace PageMaker;

// The Recent menu lists a full history of screen-sized captures from the entries' small files
// alone: here every shot picture is cut down to its PNG header, so any decode of it would fail.
class RecentsListing : public QObject
{
    Q_OBJECT

private slots:
    void thirtyScreenSizedEntriesListWithoutTheirPictures()
    {
        const Page p = page(QSize(3840, 2160), 2);
        const auto first = Recents::save(p.markup, p.images, picture(720, 405), {}, {}, {}, {}, true);
        QVERIFY(first);
        const QString shot = "shot-" + Recents::uuidText(p.markup.shots[0].id) + ".png";
        QStringList ids{*first};
        for (int i = 1; i < 30; ++i) {
            const QString id = QString("20260101-0000%1-AAAA").arg(i, 2, 10, QChar('0'));
            QDir().mkpath(entryPath(id));
            for (const QString &file : files(*first))
                QFile::copy(entryPath(*first, file), entryPath(id, file));
            ids.append(id);
        }
        for (const QString &id : ids) {
            QFile f(entryPath(id, shot));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(200)); // the header and the start of the pixel data
        }

        const QList<Recents::Entry> entries = Recents::list();
        QCOMPARE(entries.size(), 30);
        for (const Recents::Entry &entry : entries) {
            QVERIFY(ids.contains(entry.id));
            QVERIFY(entry.date.isValid());
            QCOMPARE(QImage(entry.folder + "/thumb.png").size(), QSize(192, 108));
            QCOMPARE(QImageReader(entry.folder + "/" + shot).size(), QSize(3840, 2160));
        }
        QCOMPARE(Recents::datedEntries().size(), 30);
        QCOMPARE(Recents::firstShotID(ids.last()), p.markup.shots[0].id);
        QVERIFY(!Recents::load(ids.last())); // the pictures themselves are gone indeed
    }

    // Only folders holding a canvas file are entries, newest first, each dated by its canvas file
    // as a file's information has it; work folders, links, plain files and folders without a
    // canvas file are not.
    void entriesAreTheFoldersWithACanvasFile()
    {
        QVERIFY(QDir(Recents::folder()).removeRecursively() && QDir().mkpath(Recents::folder()));
        const auto entry = [](const QString &id, qint64 secondsAgo) {
            writeFile(entryPath(id, "canvas.json"), "{}");
            QFile canvas(entryPath(id, "canvas.json"));
            QVERIFY(canvas.open(QIODevice::ReadWrite));
            QVERIFY(canvas.setFileTime(QDateTime::currentDateTime().addMSecs(-secondsAgo * 1000 - 123),
                                       QFileDevice::FileModificationTime));
        };
        entry("20260101-000001-AAAA", 300);
        entry("20260101-000002-BBBB", 100);
        entry("20260101-000003-CCCC", 200);
        entry(".staging-20260101-000004-DDDD", 50);
        QVERIFY(QDir().mkpath(entryPath("20260101-000005-EEEE"))); // no canvas file
        QVERIFY(QDir().mkpath(entryPath("20260101-000006-FFFF", "canvas.json"))); // a folder, not a file
        writeFile(entryPath("notes.txt"), "the user's own file");
        QCOMPARE(::symlink(QFile::encodeName(entryPath("20260101-000001-AAAA")).constData(),
                           QFile::encodeName(entryPath("20260101-000007-GGGG")).constData()),
                 0);
        // A canvas file that is a link to a file counts, as the file it leads to.
        writeFile(entryPath("20260101-000008-HHHH", "real.json"), "{}");
        QCOMPARE(::symlink("real.json", QFile::encodeName(entryPath("20260101-000008-HHHH", "canvas.json")).constData()), 0);

        const QList<Recents::Entry> entries = Recents::list();
        QStringList ids;
        for (const Recents::Entry &e : entries) {
            ids << e.id;
            QCOMPARE(e.folder, entryPath(e.id));
            QCOMPARE(e.date, QFileInfo(entryPath(e.id, "canvas.json")).lastModified());
        }
        QCOMPARE(ids, (QStringList{"20260101-000008-HHHH", "20260101-000002-BBBB", "20260101-000003-CCCC",
                                   "20260101-000001-AAAA"}));
    }
};

QUILLET_TEST_MAIN(RecentsListing)
#include "tst_recentslisting.moc"
