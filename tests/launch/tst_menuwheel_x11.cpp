// A Recent submenu too long for its screen scrolls under a pointer that stays still, with real
// input from the X server: after each wheel turn the row under the pointer has the highlight, so
// that Return chooses the row a click there would.
#include "TestEnv.h"
#include "XTestInput.h"

#include "launch/RecentMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QtTest>

namespace {
constexpr int wheelDown = 5;
}

class TestMenuWheelX11 : public QObject
{
    Q_OBJECT

private slots:
    void highlightFollowsTheRowsUnderAStillPointer()
    {
        XTestInput input;
        QVERIFY(input.isValid());
        std::unique_ptr<QMenu> menu(RecentMenu::create(nullptr));
        for (int i = 0; i < 120; ++i)
            menu->addAction(QStringLiteral("Capture %1").arg(i));
        QAction *chosen = nullptr;
        connect(menu.get(), &QMenu::triggered, this, [&](QAction *row) { chosen = row; });
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen->devicePixelRatio() == 1); // the pointer goes in points
        menu->popup(screen->geometry().topLeft() + QPoint(60, 40));
        QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
        QVERIFY2(menu->height() < menu->sizeHint().height(), "the menu does not scroll on this screen");

        QAction *fourth = menu->actions().at(3);
        const QPoint at = menu->mapToGlobal(menu->actionGeometry(fourth).center());
        input.moveTo(at + QPoint(0, 6));
        input.moveTo(at);
        input.sync();
        QTRY_COMPARE(menu->activeAction(), fourth);

        // Three times: the wheel turned until other rows lie under the pointer (the menu's
        // first turn down may leave them where they are), then the highlight is on the row there.
        QAction *under = nullptr;
        for (int round = 0; round < 3; ++round) {
            const QAction *before = menu->actionAt(menu->mapFromGlobal(at));
            for (int turn = 0; turn < 5 && menu->actionAt(menu->mapFromGlobal(at)) == before; ++turn) {
                input.buttonDown(wheelDown);
                input.buttonUp(wheelDown);
                input.sync();
                QTest::qWaitFor([&] { return menu->actionAt(menu->mapFromGlobal(at)) != before; }, 500);
            }
            under = menu->actionAt(menu->mapFromGlobal(at));
            QVERIFY2(under && under != before, "the wheel does not scroll the menu");
            QTRY_COMPARE(menu->activeAction(), under);
        }
        QTest::keyClick(menu.get(), Qt::Key_Return);
        QCOMPARE(chosen, under);
    }
};

QUILLET_TEST_MAIN(TestMenuWheelX11)
#include "tst_menuwheel_x11.moc"
