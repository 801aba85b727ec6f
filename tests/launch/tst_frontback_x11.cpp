// The running application takes the front back from another program that takes it within 1.5 s
// of the canvas coming up, unless the user pressed a key or a mouse button since: the release of
// the key that opened the canvas and the pointer moving on do not count, a key press does, and
// so does the click that brought the other program forward. The moments are widened for the
// running application (its own clock cannot be driven from here, and this test's steps can take
// longer than 1.5 s on a busy machine); where they end is checked where the clock is driven.
#include "../canvas/CanvasApp.h"
#include "RealApp.h"
#include "TestEnv.h"

#include "platform/linux/X11Props.h"

#include <QProcess>
#include <QWidget>

#include <csignal>

namespace {
constexpr uint32_t XK_Control_L = 0xffe3, XK_Shift_L = 0xffe1, XK_2 = 0x32, XK_f = 0x66, XK_a = 0x61,
                   XK_w = 0x77;
using CanvasApp::Desktop;
using CanvasApp::logCount;

enum class Since { nothing, keyPress, clickOnOther };
} // namespace

Q_DECLARE_METATYPE(Since)

class TestFrontBackX11 : public QObject
{
    Q_OBJECT

    QProcess app;
    Desktop desktop;
    XTestInput input;
    std::unique_ptr<QWidget> other; // another program's window (this test's process)
    QRect otherArea;

    // Brings a window forward as a pager or a taskbar would, which every window manager does.
    void activate(xcb_window_t window)
    {
        const quint32 data[5] = {2, XCB_CURRENT_TIME, 0, 0, 0};
        X11Props::sendToRoot(window, X11Props::atom("_NET_ACTIVE_WINDOW"), data);
    }

    xcb_window_t canvas() const { return desktop.window(QStringLiteral("Quillet™")); }

private slots:
    void initTestCase()
    {
        QVERIFY(input.isValid());
        QVERIFY(RealApp::markWelcomed());
        // A narrow window at the right edge of the screen, where no canvas reaches (a canvas
        // keeps 50 points from its display's edges).
        other = std::make_unique<QWidget>();
        other->setWindowTitle(QStringLiteral("Other program"));
        const QRect screen = QGuiApplication::primaryScreen()->virtualGeometry();
        other->setGeometry(screen.right() - 40, 300, 36, 240);
        other->show();
        QVERIFY(QTest::qWaitForWindowExposed(other.get()));
        otherArea = desktop.geometry(xcb_window_t(other->winId()));
        QVERIFY(!otherArea.isEmpty());
    }

    // Each case with an application of its own.
    void init()
    {
        const int started = logCount("app.log", "launch: started");
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLET_FRONT_BACK_SECONDS"), QStringLiteral("60"));
        app.setProcessEnvironment(env);
        app.start(AppUnderTest::appPath(), {});
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(logCount("app.log", "launch: started") > started, 15000);
    }

    void cleanup()
    {
        // The pointer goes back to the first display, where the next program expects its canvas.
        input.moveTo(QPoint(400, 400));
        if (app.state() != QProcess::NotRunning) {
            ::kill(pid_t(app.processId()), SIGTERM);
            if (!app.waitForFinished(10000)) {
                app.kill();
                app.waitForFinished();
            }
        }
    }

    void frontTakenBack_data()
    {
        QTest::addColumn<Since>("since");
        QTest::addColumn<bool>("takenBack");
        QTest::newRow("F let go and the pointer moved") << Since::nothing << true;
        QTest::newRow("a key pressed") << Since::keyPress << false;
        QTest::newRow("a click on the other program") << Since::clickOnOther << false;
    }
    void frontTakenBack()
    {
        QFETCH(Since, since);
        QFETCH(bool, takenBack);
        const int opened = logCount("app.log", "canvas opened");
        const int closed = logCount("app.log", "canvas closed");
        const int inFront = logCount("app.log", "Z in front: ");
        const int tookBack = logCount("app.log", "took the front back from ");

        // The capture shortcut over the left of the screen, then F held: the whole display opens
        // as a canvas while the key is still down.
        input.moveTo(QPoint(400, 400));
        const int captures = logCount("capture.log", "\n");
        input.chord({XK_Control_L, XK_Shift_L}, XK_2);
        QTRY_VERIFY_WITH_TIMEOUT(logCount("capture.log", "\n") > captures && desktop.keyboardTaken(), 10000);
        input.keyDown(XK_f);
        QTRY_VERIFY_WITH_TIMEOUT(logCount("app.log", "canvas opened") > opened, 10000);
        // The window manager has made the canvas the active window: the other program's coming to
        // the front is a change the application hears of.
        QTRY_VERIFY_WITH_TIMEOUT(canvas() != 0 && desktop.focus() != xcb_window_t(other->winId())
                                     && desktop.active() == canvas(), 5000);
        input.keyUp(XK_f);
        input.moveTo(QPoint(420, 430));

        // Within the first moments, the other program comes to the front.
        if (since == Since::keyPress) {
            input.keyDown(XK_a);
            input.keyUp(XK_a);
        }
        if (since == Since::clickOnOther) {
            input.moveTo(otherArea.center());
            input.buttonDown();
            input.buttonUp();
        } else {
            activate(xcb_window_t(other->winId()));
        }
        QTRY_VERIFY_WITH_TIMEOUT(logCount("app.log", "Z in front: ") > inFront, 5000);
        if (takenBack) {
            QTRY_VERIFY_WITH_TIMEOUT(logCount("app.log", "took the front back from ") > tookBack, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(desktop.focus() == canvas(), 5000);
        } else {
            QCOMPARE(desktop.focus(), xcb_window_t(other->winId()));
        }

        // The canvas goes; the application decided on the other program before it took this key.
        activate(canvas());
        QTRY_VERIFY_WITH_TIMEOUT(desktop.focus() == canvas(), 5000);
        input.chord({XK_Control_L}, XK_w);
        QTRY_VERIFY_WITH_TIMEOUT(logCount("app.log", "canvas closed") > closed, 5000);
        QCOMPARE(logCount("app.log", "took the front back from "), tookBack + (takenBack ? 1 : 0));
    }
};

QUILLET_TEST_MAIN(TestFrontBackX11)
#include "tst_frontback_x11.moc"
