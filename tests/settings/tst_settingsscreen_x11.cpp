// Settings opens on the monitor the user works on: with the pointer on the second of two
// monitors, a first show (the menu's, or a later start's "--settings") and a staged window both
// come up on that monitor, inside its free area; a window already shown stays where it is.
#include "SettingsFixture.h"
#include "TestMonitors.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQuickView>
#include <QScreen>

#include <algorithm>

class TestSettingsScreenX11 : public QObject
{
    Q_OBJECT

    QList<TestMonitors::Monitor> before;

    static QRect monitorNamed(const QString &name)
    {
        const QList<TestMonitors::Monitor> monitors = TestMonitors::list();
        const auto on = std::find_if(monitors.cbegin(), monitors.cend(),
                                     [&](const TestMonitors::Monitor &m) { return m.name == name; });
        return on == monitors.cend() ? QRect() : on->geometry;
    }

    static QScreen *screenOf(const QRect &geometry)
    {
        const QList<QScreen *> screens = QGuiApplication::screens();
        const auto found = std::find_if(screens.cbegin(), screens.cend(), [&](QScreen *s) {
            return s->geometry() == geometry;
        });
        return found == screens.cend() ? nullptr : *found;
    }

private slots:
    void initTestCase()
    {
        before = TestMonitors::list();
        if (const QString why = TestMonitors::ensurePair(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 2, 5000);
    }
    void cleanupTestCase() { TestMonitors::restore(before); }

    void opensUnderThePointer_data()
    {
        QTest::addColumn<QString>("monitor");
        QTest::addColumn<bool>("staged");
        QTest::newRow("first monitor, shown") << "QUILLET-A" << false;
        QTest::newRow("second monitor, shown") << "QUILLET-B" << false;
        QTest::newRow("second monitor, staged") << "QUILLET-B" << true;
    }
    void opensUnderThePointer()
    {
        QFETCH(QString, monitor);
        QFETCH(bool, staged);
        const QRect on = monitorNamed(monitor);
        QVERIFY(!on.isEmpty());
        QScreen *screen = screenOf(on);
        QVERIFY(screen);
        QCursor::setPos(on.center());
        QTRY_COMPARE(QCursor::pos(), on.center());

        SettingsFixture f;
        f.make();
        if (staged)
            f.controller->stage(QStringLiteral("general"), false);
        else
            f.controller->show();
        QQuickView *window = f.controller->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(screen->availableGeometry().contains(window->frameGeometry()));
        QCOMPARE(window->screen(), screen);

        // Shown again with the pointer on the other monitor, it stays where it is.
        const QRect there = window->geometry();
        const QRect other = monitorNamed(monitor == QLatin1String("QUILLET-A") ? QStringLiteral("QUILLET-B")
                                                                                : QStringLiteral("QUILLET-A"));
        QCursor::setPos(other.center());
        QTRY_COMPARE(QCursor::pos(), other.center());
        f.controller->show();
        QTest::qWait(100);
        QCOMPARE(window->geometry(), there);
    }
};

QUILLET_QUICK_TEST_MAIN(TestSettingsScreenX11)
#include "tst_settingsscreen_x11.moc"
