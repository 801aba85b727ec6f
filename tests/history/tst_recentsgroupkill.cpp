// A canvas group written by a quit or an autosave and killed (SIGKILL) after any number of swaps:
// the next copy reads the group in the order the canvas showed (a page not yet written is not
// there yet), every entry whole, and once it has started no work folder is left.
#include "PageMaker.h"
#include "TestEnv.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

using namespace PageMaker;

namespace {
constexpr int groupPages = 8;

// The first shot of each entry, in the order given.
QList<QUuid> firstShots(const QStringList &ids)
{
    QList<QUuid> shots;
    for (const QString &id : ids)
        shots << Recents::load(id)->markup.shots.first().id;
    return shots;
}
} // namespace

class RecentsGroupKill : public QObject
{
    Q_OBJECT

private slots:
    void killedGroupWritesKeepThePageOrder_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("insertAt"); // -1: the pages as they were
        QTest::addColumn<int>("killAfter"); // swaps; 0: not killed
        for (const char *how : {"quit", "autosave"}) {
            for (int insertAt : {-1, 3}) {
                for (int killAfter : {1, 2, groupPages / 2, groupPages - 1, 0})
                    QTest::addRow("%s, %s, killed after %d swaps", how,
                                  insertAt < 0 ? "numbered apart from their places" : "a page put between two",
                                  killAfter)
                        << QString::fromLatin1(how) << insertAt << killAfter;
            }
        }
    }
    void killedGroupWritesKeepThePageOrder()
    {
        QFETCH(QString, how);
        QFETCH(int, insertAt);
        QFETCH(int, killAfter);
        Recents::setFolderOverride(TestEnv::home() + "/groupkill/History");
        Recents::removeAll();
        // The group on disk numbered 100, 101, … (pages removed from its front, or written by an
        // earlier build), each page's shot a size of its own.
        const QString group = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        QStringList ids;
        for (int i = 0; i < groupPages; ++i) {
            const Page p = page(QSize(30 + i, 20));
            ids << *Recents::save(p.markup, p.images, picture(30, 20), {}, group, 100 + i,
                                  QDateTime::currentDateTime().addSecs(i - 100), true);
        }
        QCOMPARE(Recents::group(ids.first()).ids, ids);
        QList<QUuid> shown = firstShots(ids); // the canvas's pages, in its order
        const QUuid inserted = QUuid::createUuid();
        if (insertAt >= 0)
            shown.insert(insertAt, inserted);

        QProcess writer;
        writer.start(TestEnv::helperPath("history_helper_groupsaver"),
                     {Recents::folder(), ids.first(), how, QString::number(insertAt), inserted.toString(),
                      QString::number(killAfter)});
        QVERIFY(writer.waitForFinished(120000));
        QCOMPARE(writer.exitStatus(), killAfter ? QProcess::CrashExit : QProcess::NormalExit);
        if (!killAfter)
            QCOMPARE(writer.exitCode(), 0);

        // The next copy starts: its sweep runs, then it reads the group.
        Recents::sweepLeftovers();
        Recents::queue().sync([] {});
        const QStringList hidden =
            QDir(Recents::folder()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).filter(QRegularExpression("^\\."));
        QCOMPARE(hidden, QStringList());
        const Recents::GroupLookup found = Recents::group(ids.first());
        QCOMPARE(found.group, std::optional(group));
        const QList<QUuid> read = firstShots(found.ids);
        QList<QUuid> expected = shown;
        if (!read.contains(inserted))
            expected.removeOne(inserted);
        QCOMPARE(read, expected);
        if (!killAfter)
            QCOMPARE(read, shown);
        // Every entry whole: each page written has its new mark, the others their old marks.
        for (const QString &id : found.ids) {
            const std::optional<Recents::Loaded> page = Recents::load(id);
            QVERIFY(page);
            QCOMPARE(page->images.size(), 1);
            QVERIFY(page->markup.items.size() == 1 || page->markup.items.size() == 2);
        }
    }
};

QUILLET_TEST_MAIN(RecentsGroupKill)
#include "tst_recentsgroupkill.moc"
