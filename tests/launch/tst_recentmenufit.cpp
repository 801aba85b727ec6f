// The Recent submenu on screens of several sizes and scales (all screens of the offscreen platform
// at once): with a long history it stays one column, so that each key is drawn beside its own
// entry, and within its screen; its thumbnails are lowered where that lets every entry show, and
// keep their full height where they fit.
#include "launch/MenuActions.h"
#include "launch/RecentMenu.h"
#include "launch/ThumbnailMenuStyle.h"

#include "../history/PageMaker.h"
#include "OffscreenScreens.h"
#include "TestEnv.h"

#include <QAction>
#include <QMenu>
#include <QScreen>

namespace {
const QList<OffscreenScreens::Panel> panels = {
    {"1280x720@1", 1280, 720, 1}, {"1366x768@1.5", 1366, 768, 1.5}, {"1920x1080@1", 1920, 1080, 1}};

// Entries with thumbnails of a capture twice as wide as high, newest last.
bool fillHistory(int entries)
{
    if (!Recents::removeAll())
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < entries; ++i) {
        const PageMaker::Page page = PageMaker::page({QSize(80, 40)});
        if (!Recents::save(page.markup, page.images, PageMaker::picture(400, 200), std::nullopt, std::nullopt,
                           std::nullopt, now.addSecs(-60 * (entries - i)), true))
            return false;
    }
    return true;
}
} // namespace

class TestRecentMenuFit : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { QVERIFY(Recents::removeAll()); }

    void oneColumnWithinTheScreen_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("whole");      // every row in view, none scrolled away
        QTest::addColumn<bool>("fullHeight"); // the thumbnails at their full height
        QTest::newRow("1280x720, 30 entries") << "1280x720@1" << 30 << false << false;
        QTest::newRow("1366x768 at 1.5, 30 entries") << "1366x768@1.5" << 30 << false << false;
        QTest::newRow("1920x1080, 30 entries") << "1920x1080@1" << 30 << true << false;
        QTest::newRow("1920x1080, 12 entries") << "1920x1080@1" << 12 << true << true;
    }
    void oneColumnWithinTheScreen()
    {
        QFETCH(QString, screen);
        QFETCH(int, entries);
        QFETCH(bool, whole);
        QFETCH(bool, fullHeight);
        QScreen *s = OffscreenScreens::named(screen);
        QVERIFY2(s, "the offscreen platform has no such screen");
        QVERIFY(fillHistory(entries));

        QObject context;
        MenuActions actions;
        actions.reopen = [](const QString &) {};
        // The submenu of a menu opened near the top of the screen, as from a tray icon there.
        QMenu parent;
        QMenu *menu = RecentMenu::create(&parent);
        parent.addMenu(menu);
        QObject::connect(menu, &QMenu::aboutToShow, menu, [&] { RecentMenu::fill(menu, true, actions, &context); });
        parent.popup(s->availableGeometry().topLeft() + QPoint(100, 10));
        QTRY_VERIFY(parent.isVisible());
        parent.setActiveAction(menu->menuAction());
        QTest::keyClick(&parent, Qt::Key_Right);
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(menu->screen(), s);

        QList<QAction *> rows;
        for (QAction *item : menu->actions())
            if (item->data().typeId() == QMetaType::QString)
                rows << item;
        QCOMPARE(rows.size(), qsizetype(entries));
        QCOMPARE(rows.first()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_1));
        QVERIFY2(s->availableGeometry().contains(menu->geometry()),
                 qPrintable(QStringLiteral("menu at %1,%2 %3x%4")
                                .arg(menu->x())
                                .arg(menu->y())
                                .arg(menu->width())
                                .arg(menu->height())));
        // One column: every item starts at the same left edge and is as wide as the others.
        const QRect first = menu->actionGeometry(menu->actions().first());
        for (QAction *item : menu->actions()) {
            const QRect r = menu->actionGeometry(item);
            QVERIFY2(r.left() == first.left() && r.width() == first.width(), qPrintable(item->text()));
        }
        bool allInView = true;
        for (QAction *item : menu->actions())
            allInView = allInView && menu->rect().contains(menu->actionGeometry(item));
        QCOMPARE(allInView, whole);
        const int rowHeight = menu->actionGeometry(rows.first()).height();
        QCOMPARE(rowHeight >= ThumbnailMenuStyle::fullHeight + 4, fullHeight);
        QVERIFY(rowHeight >= ThumbnailMenuStyle::leastHeight);
        QVERIFY(!menu->grab().isNull());
    }
};

QUILLET_OFFSCREEN_TEST_MAIN(TestRecentMenuFit, panels)
#include "tst_recentmenufit.moc"
