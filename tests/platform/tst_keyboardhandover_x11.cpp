// The keyboard handed from one of our windows to another that the window manager has not shown
// yet, and claimed for a window, while another client holds the X server: the main thread goes on
// meanwhile, and the answer comes once the server lets go.
#include "TestEnv.h"
#include "X11ServerHeld.h"

#include "platform/FocusHandOver.h"
#include "platform/linux/X11Props.h"

#include <QGuiApplication>
#include <QWindow>

#include <optional>

class TestKeyboardHandOverX11 : public QObject
{
    Q_OBJECT

    static void showAt(QWindow &w, const QPoint &at)
    {
        w.setGeometry(QRect(at, QSize(200, 150)));
        w.show();
    }

private slots:
    void handedOnceServerLetsGo()
    {
        QWindow from;
        showAt(from, {100, 100});
        from.requestActivate();
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), &from, 10000);
        QWindow to;
        std::optional<bool> handed;
        {
            // Asked to be shown, the window waits for its manager, which waits for the server.
            showAt(to, {400, 100});
            ServerHeld held;
            QVERIFY(!to.isExposed());
            FocusHandOver::handOver(&from, &to, FocusHandOver::mapWaitMs, [&handed](bool h) { handed = h; });
            QVERIFY(held.loopTurnsWhileHeld());
            QVERIFY(!handed);
        }
        QTRY_VERIFY_WITH_TIMEOUT(handed.has_value(), 10000);
        QVERIFY(*handed);
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), &to, 10000);
    }

    void claimAnsweredOnceServerLetsGo()
    {
        QWindow window;
        showAt(window, {100, 300});
        window.requestActivate();
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), &window, 10000);
        // Known by then in the application, as its watch of the front window reads it.
        QVERIFY(X11Props::atom("_NET_ACTIVE_WINDOW"));
        QObject context;
        std::optional<bool> claimed;
        {
            ServerHeld held;
            FocusHandOver::claim(&context, &window, [&claimed](bool c) { claimed = c; });
            QVERIFY(held.loopTurnsWhileHeld());
            QVERIFY(!claimed);
        }
        QTRY_VERIFY_WITH_TIMEOUT(claimed.has_value(), 10000);
        QVERIFY(!*claimed); // it holds the keyboard already: nothing to claim
    }
};

QUILLET_TEST_MAIN(TestKeyboardHandOverX11)
#include "tst_keyboardhandover_x11.moc"
