// A capture reopened from the history brings back the other pages of its canvas, in their stored
// order with the reopened page current, and the canvas's later saves keep them one group.
#include "launch/ReopenedCanvas.h"

#include "canvas/CanvasController.h"
#include "capture/CaptureSession.h"
#include "history/PageWriter.h"
#include "history/Recents.h"

#include "../history/PageMaker.h"
#include "TestEnv.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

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
} // namespace

class TestReopenGroup : public QObject
{
    Q_OBJECT

    QList<ScreenInfo> screens() const
    {
        const QScreen *s = QGuiApplication::primaryScreen();
        return {{1, s->name(), s->geometry(), s->devicePixelRatio()}};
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
        QTest::newRow("no group") << 1 << false << 0;
        QTest::newRow("one page of a group") << 1 << true << 0;
        for (int pages : {2, 3})
            for (int at = 0; at < pages; ++at)
                QTest::addRow("%d pages, page %d", pages, at) << pages << true << at;
    }
    void everyPageComesBackInOrder()
    {
        QFETCH(int, pages);
        QFETCH(bool, grouped);
        QFETCH(int, reopened);
        const std::optional<QString> group =
            grouped ? std::optional(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()) : std::nullopt;
        const QStringList ids = writeGroup(pages, group);
        QCOMPARE(ids.size(), pages);
        QCOMPARE(Recents::group(ids.first()).ids, ids);

        // Reopened as the Recent menu and --reopen do.
        const QString id = ids[reopened];
        const auto loaded = Recents::load(id);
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
};

QUILLET_TEST_MAIN(TestReopenGroup)
#include "tst_reopengroup.moc"
