// A capture reopened from the history brings back the other pages of its canvas, in their stored
// order with the reopened page current, and the canvas's later saves keep them one group and
// every mark they hold.
#include "launch/ReopenedCanvas.h"

#include "canvas/CanvasController.h"
#include "capture/CaptureSession.h"
#include "history/PageWriter.h"
#include "history/Recents.h"

#include "../history/PageMaker.h"
#include "ToastText.h"
#include "TestEnv.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include <thread>

namespace {
// Every page of the group, one entry each, written with the group and its order; each page's
// shot has a size of its own.
QStringList writeGroup(int pages, const std::optional<QString> &group)
{
    QStringList ids;
    for (int i = 0; i < pages; ++i) {
        const PageMaker::Page page = PageMaker::page(QSize(40 + 20 * i, 30));
        const auto id = Recents::save(page.markup, page.images, PageMaker::picture(40 + 20 * i, 30), std::nullopt,
                                      group, group ? std::optional<qint64>(i) : std::nullopt,
                                      QDateTime::currentDateTime().addSecs(i - 100), true);
        if (id)
            ids << *id;
    }
    return ids;
}

// A page of one shot with `count` arrows on it, each a mark of its own.
PageMaker::Page pageOfArrows(int count)
{
    PageMaker::Page page = PageMaker::page(QSize(200, 100));
    page.markup.items.clear();
    page.markup.items.reserve(count);
    for (int i = 0; i < count; ++i)
        page.markup.items.append(Item::arrowFrom(QPointF(5 + i % 80, 5 + i % 40), QPointF(60, 30), i % 6, i % 4));
    return page;
}

std::optional<Recents::Saved> stored(const QString &id)
{
    return Recents::Saved::decode(PageMaker::readFile(PageMaker::entryPath(id, QStringLiteral("canvas.json"))));
}

QList<QUuid> ids(const ItemList &items)
{
    QList<QUuid> out;
    for (const Item &item : items)
        out.append(item.id);
    return out;
}
} // namespace

class TestReopenGroup : public QObject
{
    Q_OBJECT

    QList<ScreenInfo> screens() const
    {
        const QScreen *s = QGuiApplication::primaryScreen();
        return {{1, s->name(), s->geometry(), s->devicePixelRatio(), QRect()}};
    }

private slots:
    void initTestCase()
    {
        CanvasController::install();
        PageWriter::install();
        CaptureSession::openPictures = ReopenedCanvas::open;
    }
    void init() { QDir(Recents::folder()).removeRecursively(); }
    void cleanup() { CaptureSession::setCurrentSession(nullptr); }

    void everyPageComesBackInOrder_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<int>("reopened");
        QTest::addColumn<bool>("readAhead");
        QTest::newRow("no group") << 1 << false << 0 << false;
        QTest::newRow("one page of a group") << 1 << true << 0 << false;
        for (int pages : {2, 3})
            for (int at = 0; at < pages; ++at)
                QTest::addRow("%d pages, page %d", pages, at) << pages << true << at << false;
        // As the application reopens: the entry and its group read on another thread first.
        QTest::newRow("no group, read ahead") << 1 << false << 0 << true;
        QTest::newRow("3 pages, page 1, read ahead") << 3 << true << 1 << true;
    }
    void everyPageComesBackInOrder()
    {
        QFETCH(int, pages);
        QFETCH(bool, grouped);
        QFETCH(int, reopened);
        QFETCH(bool, readAhead);
        const std::optional<QString> group =
            grouped ? std::optional(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()) : std::nullopt;
        const QStringList ids = writeGroup(pages, group);
        QCOMPARE(ids.size(), pages);
        QCOMPARE(Recents::group(ids.first()).ids, ids);

        // Reopened as the Recent menu and --reopen do.
        const QString id = ids[reopened];
        std::optional<Recents::Loaded> loaded;
        if (readAhead) {
            std::optional<ReopenedCanvas::Read> read;
            std::thread reader([&] { read = ReopenedCanvas::read(id); });
            reader.join();
            QVERIFY(read);
            QCOMPARE(read->group.group, group);
            QCOMPARE(read->group.pages.size(), pages >= 2 ? pages : 0);
            loaded = read->entry;
            ReopenedCanvas::keepGroup(id, read->group);
        } else {
            loaded = Recents::load(id);
        }
        QVERIFY(loaded);
        auto *session = new CaptureSession(loaded->markup, loaded->images, id, std::nullopt, screens());
        CaptureSession::setCurrentSession(session);
        auto *canvas = session->active() ? dynamic_cast<CanvasController *>(session->active()->canvas()) : nullptr;
        QVERIFY(canvas);
        QCOMPARE(canvas->pages.size(), pages);
        QCOMPARE(canvas->currentPage, reopened);
        for (int i = 0; i < pages; ++i) {
            QCOMPARE(canvas->pages[i].historyID, std::optional(ids[i]));
            const Markup &shown = i == reopened ? canvas->markup : canvas->pages[i].markup;
            QCOMPARE(shown.shots.first().rect.width(), (40 + 20 * i) / 2.0);
        }
        QCOMPARE(session->historyGroup(), group);

        // Saved while open, and once more at the end: the same entries, one group in page order.
        const auto check = [&] {
            Recents::queue().sync([] {});
            QCOMPARE(Recents::list().size(), qsizetype(pages));
            for (const QString &page : ids) {
                const Recents::GroupLookup found = Recents::group(page);
                QCOMPARE(found.group, group);
                QCOMPARE(found.ids, grouped ? ids : QStringList{page});
            }
        };
        session->autosave(false);
        check();
        session->end(false);
        check();
    }

    // A reopened page never loses a stored mark: the canvas holds every one of them, and closing
    // it, quitting, or editing it keeps every mark on disk but those the user deleted, in their
    // order; a page left unedited is not written again.
    void noMarkIsLost_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("ending");
        for (int count : {1000, 1001, 1500, 40000})
            for (int pages : {1, 3})
                for (const char *ending : {"closed unedited", "one page edited", "quit"})
                    QTest::addRow("%d marks, %d page(s), %s", count, pages, ending)
                        << count << pages << QString::fromLatin1(ending);
    }
    void noMarkIsLost()
    {
        QFETCH(int, count);
        QFETCH(int, pages);
        QFETCH(QString, ending);
        const std::optional<QString> group =
            pages > 1 ? std::optional(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()) : std::nullopt;
        QStringList entries;
        QList<ItemList> marks;
        for (int i = 0; i < pages; ++i) {
            const PageMaker::Page page = pageOfArrows(count);
            const auto id = Recents::save(page.markup, page.images, PageMaker::picture(200, 100), std::nullopt, group,
                                          qint64(i), QDateTime::currentDateTime().addSecs(i - 100), true);
            QVERIFY(id);
            entries << *id;
            marks << page.markup.items;
        }
        QStringList versions;
        for (const QString &id : entries)
            versions << Recents::version(id);

        // Reopened as the Recent menu and --reopen do, at the first page.
        const auto loaded = Recents::load(entries.first());
        QVERIFY(loaded);
        auto *session = new CaptureSession(loaded->markup, loaded->images, entries.first(), std::nullopt, screens());
        CaptureSession::setCurrentSession(session);
        auto *canvas = session->active() ? dynamic_cast<CanvasController *>(session->active()->canvas()) : nullptr;
        QVERIFY(canvas);
        QCOMPARE(canvas->pages.size(), pages);
        QCOMPARE(canvas->markup.items.size(), count);

        bool edited = false;
        if (ending == QLatin1String("one page edited")) {
            // The first mark shown deleted, as Delete on a picked mark does.
            const QUuid gone = canvas->markup.items.first().id;
            canvas->markup.removeItems({gone});
            canvas->refresh(false);
            marks[0].removeAt(0);
            edited = true;
        }
        if (ending == QLatin1String("quit"))
            session->autosave(true); // the quit's own save
        else
            session->end(false);
        Recents::queue().sync([] {});

        for (int i = 0; i < pages; ++i) {
            const auto saved = stored(entries[i]);
            QVERIFY(saved);
            QCOMPARE(saved->markup.items.size(), marks[i].size());
            QCOMPARE(ids(saved->markup.items), ids(marks[i]));
            QCOMPARE(saved->group, group);
            // Only the page the user changed was written again.
            QCOMPARE(Recents::version(entries[i]) != versions[i], edited && i == 0);
        }
    }
};

QUILLET_TEST_MAIN(TestReopenGroup)
#include "tst_reopengroup.moc"
