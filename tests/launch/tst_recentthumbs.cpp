// The Recent menu opens without reading its thumbnails: its rows come at once at their full
// height, each picture is drawn as it is read, and an entry saved again shows its old picture
// until its new one is read.
#include "TestEnv.h"
#include "launch/MenuActions.h"
#include "launch/RecentMenu.h"
#include "launch/RecentThumbs.h"
#include "launch/ThumbnailMenuStyle.h"

#include "../history/PageMaker.h"

#include <QAction>
#include <QMenu>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>

namespace {
// Counts the paints of a widget.
struct PaintCount : QObject
{
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

std::optional<QString> saveEntry(const QColor &color, const std::optional<QString> &id = std::nullopt)
{
    const PageMaker::Page page = PageMaker::page();
    return Recents::save(page.markup, page.images, PageMaker::picture(400, 200, color), id, std::nullopt,
                         std::nullopt, std::nullopt, true);
}

// The middle of the row's thumbnail as the menu draws it.
QColor thumbnailShown(QMenu *menu, QAction *row)
{
    const QRect r = menu->actionGeometry(row);
    const QImage drawn = menu->grab().toImage();
    const QPoint at = QPoint(r.x() + 4 + ThumbnailMenuStyle::fullHeight, r.center().y()) * drawn.devicePixelRatio();
    return drawn.pixelColor(at);
}
} // namespace

class TestRecentThumbs : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { QVERIFY(Recents::removeAll()); }

    void rowsAtOnceAndPicturesAsTheyAreRead()
    {
        QVERIFY(Recents::removeAll());
        const std::optional<QString> older = saveEntry(Qt::red);
        const std::optional<QString> newer = saveEntry(Qt::blue);
        QVERIFY(older && newer);
        QObject context;
        MenuActions actions;
        actions.reopen = [](const QString &) {};
        std::unique_ptr<QMenu> menu(RecentMenu::create(nullptr));
        PaintCount counted;
        menu->installEventFilter(&counted);
        const auto rowOf = [&menu](const QString &id) {
            for (QAction *row : menu->actions())
                if (row->data().toString() == id)
                    return row;
            return static_cast<QAction *>(nullptr);
        };

        for (const auto &[again, olderBefore] : {std::pair{false, QColor()}, std::pair{true, QColor(Qt::red)}}) {
            if (again)
                QVERIFY(saveEntry(Qt::green, older)); // saved again: another picture
            // The reader is held: nothing is read while the menu opens.
            QSemaphore held;
            RecentThumbs::readers()->start([&held] { held.acquire(); });
            auto release = qScopeGuard([&held] { held.release(); });
            RecentMenu::fill(menu.get(), true, actions, &context);
            menu->popup(QPoint(20, 20));
            QTRY_VERIFY(menu->isVisible() && counted.paints > 0);
            QVERIFY(rowOf(*older) && rowOf(*newer));
            for (QAction *row : {rowOf(*older), rowOf(*newer)})
                QVERIFY(menu->actionGeometry(row).height() >= ThumbnailMenuStyle::fullHeight + 4);
            // Blank before the first read; afterwards what was read last time.
            const QColor before = thumbnailShown(menu.get(), rowOf(*older));
            if (olderBefore.isValid())
                QCOMPARE(before, olderBefore);
            else
                QVERIFY(before != QColor(Qt::red));
            const int paintsBefore = counted.paints;

            release.dismiss();
            held.release();
            QTRY_VERIFY(counted.paints > paintsBefore);
            QTRY_COMPARE(thumbnailShown(menu.get(), rowOf(*older)), again ? QColor(Qt::green) : QColor(Qt::red));
            QCOMPARE(thumbnailShown(menu.get(), rowOf(*newer)), QColor(Qt::blue));
            menu->hide();
        }
    }
};

QUILLET_TEST_MAIN(TestRecentThumbs)
#include "tst_recentthumbs.moc"
