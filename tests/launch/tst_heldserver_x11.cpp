// Another program holding the X server (a grab, as a screenshot tool or a key probe takes for a
// moment) as a capture begins, and across the release of the chosen area: the app in this process
// answers meanwhile (its main thread turns after it has taken the request or the release in, while
// the server is still held), and once the server is let go the overlay comes up, or the canvas
// opens, with the keyboard. Each hold is five seconds; the release is sent by the program that
// holds the server, which alone the server listens to meanwhile.
#include "launch/AppDelegate.h"
#include "app/Toast.h"
#include "capture/CaptureSession.h"
#include "capture/OverlayPool.h"
#include "capture/OverlayView.h"
#include "capture/OverlayWindow.h"
#include "platform/DisplaySync.h"

#include "InProcessApp.h"
#include "TestEnv.h"
#include "X11ServerHeld.h"
#include "XTestInput.h"

#include <QElapsedTimer>
#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <thread>

#include <xcb/xtest.h>

class TestHeldServerX11 : public QObject
{
    Q_OBJECT
    std::unique_ptr<AppDelegate> delegate;
    const QPoint from{300, 250}, to{700, 550};

    // A capture to the canvas, its area dragged from `from` to `to` and the button still down.
    void dragOnAnOverlay(XTestInput &input, CaptureSession *&session, OverlayView *&view)
    {
        delegate->capture(CaptureAction::areaToCanvas);
        QTRY_VERIFY_WITH_TIMEOUT((session = CaptureSession::currentSession()) && !session->views().isEmpty()
                                     && (view = session->views().first()) && view->window()->isVisible()
                                     && view->window()->windowHandle()->isExposed(),
                                 10000);
        input.moveTo(from);
        input.buttonDown();
        for (int i = 1; i <= 5; ++i)
            input.moveTo(from + (to - from) * i / 5);
        input.sync();
        QTRY_VERIFY(view->isDragging());
    }

    // The next capture's overlay comes up with the keyboard, and no canvas with it; it is ended.
    void nextCaptureComesUp()
    {
        delegate->capture(CaptureAction::areaToCanvas);
        CaptureSession *session = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((session = CaptureSession::currentSession()) && !session->windows().isEmpty()
                                     && session->windows().first()->isVisible() && !session->canvasWindow(),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(session->windows().first()->holdsKeyboard(), 10000);
        session->end(false);
        QTRY_VERIFY_WITH_TIMEOUT(!CaptureSession::currentSession(), 10000);
    }

private slots:
    void initTestCase()
    {
        delegate = InProcessApp::launch();
        // As the app's own start does once its launch has run; then the app is left idle a moment,
        // as a user's is before a capture, so that the server's word about the windows made
        // ahead has been taken in.
        delegate->warmCapture();
        OverlayPool &pool = OverlayPool::shared();
        QTRY_VERIFY_WITH_TIMEOUT(!pool.kept().isEmpty() && !pool.preparing(pool.kept().first()), 10000);
        QTest::qWait(1000);
    }
    void cleanupTestCase() { InProcessApp::quit(delegate); }

    // A capture asked for while the server is held: the main thread answers meanwhile, and the
    // overlay comes up with the keyboard once the server is let go.
    void captureBegunWhileTheServerIsHeld()
    {
        int turns = 0;
        bool held = false;
        QTimer ping;
        connect(&ping, &QTimer::timeout, this, [&] { turns += held ? 1 : 0; });
        ping.start(10);
        {
            ServerHeld hold;
            held = true;
            delegate->capture(CaptureAction::areaToCanvas);
            QElapsedTimer holding;
            holding.start();
            while (holding.elapsed() < 5000)
                QTest::qWait(20);
            held = false;
        }
        // The main thread answered while the server was held (it would not have turned at all
        // waiting on the server for the overlay).
        QVERIFY2(turns >= 3, qPrintable(QStringLiteral("%1 turns while held").arg(turns)));
        CaptureSession *session = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((session = CaptureSession::currentSession()) && !session->windows().isEmpty()
                                     && session->windows().first()->isVisible(),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(session->windows().first()->holdsKeyboard(), 10000);
        session->end(false);
        QTRY_VERIFY_WITH_TIMEOUT(!CaptureSession::currentSession(), 10000);
    }

    void canvasOpensOnceTheServerIsLetGo()
    {
        CaptureSession *session = nullptr;
        OverlayView *view = nullptr;
        XTestInput input;
        dragOnAnOverlay(input, session, view);
        if (QTest::currentTestFailed())
            return;

        // The main thread's turns once it has taken the release in, while the server is held.
        int turnsAfterRelease = 0;
        bool held = false;
        QTimer ping;
        connect(&ping, &QTimer::timeout, this, [&] {
            if (held && view && view->stage() == OverlayView::Stage::Canvas)
                ++turnsAfterRelease;
        });
        ping.start(10);
        const QPointer<OverlayView> watched(view);
        {
            ServerHeld hold;
            held = true;
            xcb_test_fake_input(hold.c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, XCB_NONE, int16_t(to.x()), int16_t(to.y()), 0);
            xcb_test_fake_input(hold.c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(hold.c);
            QElapsedTimer holding;
            holding.start();
            while (holding.elapsed() < 5000)
                QTest::qWait(20);
            held = false;
        }
        // The release was taken in and the main thread went on answering while the server was
        // still held: the longest stall is a brief look for the server's answer (50 ms at most),
        // not the hold.
        QVERIFY2(turnsAfterRelease >= 3, qPrintable(QStringLiteral("%1 turns while held").arg(turnsAfterRelease)));

        // Let go, the canvas opens and has the keyboard.
        QTRY_VERIFY_WITH_TIMEOUT(session == CaptureSession::currentSession() && session->canvasWindow()
                                     && session->canvasWindow()->isVisible(),
                                 10000);
        OverlayWindow *canvas = session->canvasWindow();
        // The server's own word: the canvas's native window (a new one, made as the overlay
        // turned into the canvas) has the focus.
        const auto xFocus = [] {
            xcb_connection_t *c = xcb_connect(nullptr, nullptr);
            std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> f(
                xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
            const xcb_window_t w = f ? f->focus : 0;
            xcb_disconnect(c);
            return w;
        };
        QTRY_COMPARE_WITH_TIMEOUT(xFocus(), xcb_window_t(canvas->windowHandle()->winId()), 10000);
        QTRY_COMPARE(QGuiApplication::focusWindow(), canvas->windowHandle());
        // A key typed now reaches the canvas's window.
        struct KeyCount : QObject
        {
            int presses = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                presses += event->type() == QEvent::KeyPress;
                return false;
            }
        } keys;
        canvas->windowHandle()->installEventFilter(&keys);
        input.keyDown(0xffe1); // Shift
        input.keyUp(0xffe1);
        QTRY_VERIFY(keys.presses > 0);
        session->end(false);
        QTRY_VERIFY_WITH_TIMEOUT(!CaptureSession::currentSession(), 10000);
    }

    // A capture ended by something other than the user's input (a picture finished on a worker, a
    // signal's quit) while the server is held: the main thread goes on answering meanwhile, and
    // the overlay is gone once the server is let go.
    void aCaptureEndedByATimerWhileHeldKeepsTheAppAnswering()
    {
        delegate->capture(CaptureAction::areaToCanvas);
        CaptureSession *session = nullptr;
        OverlayView *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((session = CaptureSession::currentSession()) && !session->views().isEmpty()
                                     && (view = session->views().first()) && view->window()->isVisible()
                                     && view->window()->windowHandle()->isExposed(),
                                 10000);
        // The overlay's view had the pointer last, as it has when the user looked at it.
        XTestInput input;
        input.moveTo(from);
        input.moveTo(to);
        QTRY_VERIFY(view->underMouse());
        const QPointer<QWidget> overlay(view->window());
        int turnsAfterEnd = 0;
        bool ended = false;
        {
            ServerHeld hold;
            QTimer ping;
            connect(&ping, &QTimer::timeout, this, [&] { turnsAfterEnd += ended && !hold.released ? 1 : 0; });
            ping.start(10);
            QTimer::singleShot(0, session, [&] {
                session->end(false);
                ended = true;
            });
            QVERIFY2(QTest::qWaitFor([&] { return turnsAfterEnd >= 3; }, 10000),
                     qPrintable(QStringLiteral("%1 turns after the end while held").arg(turnsAfterEnd)));
        }
        QVERIFY(!CaptureSession::currentSession());
        QTRY_VERIFY_WITH_TIMEOUT(!overlay || !overlay->isVisible(), 10000);
        nextCaptureComesUp();
    }

    // A capture that ends while the server is held, after its area was released (a quit, say):
    // once the server is let go, what waited for it opens nothing, neither the canvas nor the
    // overlay again, and the next capture comes up as usual.
    void aCaptureEndedWhileHeldOpensNothingAfterwards()
    {
        CaptureSession *session = nullptr;
        OverlayView *view = nullptr;
        XTestInput input;
        dragOnAnOverlay(input, session, view);
        if (QTest::currentTestFailed())
            return;
        const QPointer<QWidget> overlay(view->window());
        const QPointer<OverlayView> watched(view);
        {
            ServerHeld hold;
            xcb_test_fake_input(hold.c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, XCB_NONE, int16_t(to.x()), int16_t(to.y()), 0);
            xcb_test_fake_input(hold.c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(hold.c);
            // The release is taken in while the server is held; the capture then ends, before
            // anything waiting for the server's answer has run. (Hiding the overlay is a round
            // trip of the toolkit's own: the server is let go meanwhile.)
            QTRY_VERIFY_WITH_TIMEOUT(view->stage() == OverlayView::Stage::Canvas, 10000);
            std::thread letGo([&hold] { hold.release(); });
            session->end(false);
            letGo.join();
        }
        // Whatever waited for the server's answer has run once a later question is answered.
        bool answered = false;
        DisplaySync::whenServerAnswers(this, [&answered] { answered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        QCoreApplication::processEvents();
        QVERIFY(!CaptureSession::currentSession());
        QVERIFY(!overlay || !overlay->isVisible());
        QVERIFY(!watched || !watched->canvas());
        // Canvas windows made ahead may stand by, mapped out of sight; nothing else is up.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            const auto *window = qobject_cast<OverlayWindow *>(w);
            QVERIFY2(!window || !window->isVisible() || window->standingBy(), "an overlay or canvas window is up");
        }
        nextCaptureComesUp();
    }

    // A toast told while the server is held (a copy that could not wait longer for the server
    // says so in one): the main thread goes on meanwhile, and the toast shows once the server is
    // let go, taking down the one before.
    void aToastToldWhileHeldShowsAfterwards()
    {
        toast(QStringLiteral("before the hold"), 30);
        QWidget *before = Toast::current();
        QVERIFY(before);
        QTRY_VERIFY(before->isVisible());
        const QPointer<QWidget> first(before);
        {
            ServerHeld hold;
            toast(QStringLiteral("told while held"), 30);
            const int turns = hold.turnsWhileHeld();
            QVERIFY2(turns >= 30, qPrintable(QStringLiteral("%1 turns while held").arg(turns)));
        }
        QWidget *told = Toast::current();
        QVERIFY(told && told != before);
        QTRY_VERIFY_WITH_TIMEOUT(told->isVisible(), 10000);
        QTRY_VERIFY(!first || !first->isVisible());
        Toast::dismiss();
    }

    // Toasts dismissed while the server is held (Escape as a toast shows): the one on screen
    // goes and the one still waiting for the server never shows; the main thread goes on.
    void toastsDismissedWhileHeld()
    {
        toast(QStringLiteral("on screen"), 30);
        const QPointer<QWidget> shown(Toast::current());
        QTRY_VERIFY(shown && shown->isVisible());
        QPointer<QWidget> waiting;
        {
            ServerHeld hold;
            toast(QStringLiteral("waiting for the server"), 30);
            waiting = Toast::current();
            QVERIFY(waiting && waiting != shown);
            QVERIFY(Toast::dismiss()); // one was on screen
            QVERIFY(!Toast::current());
            const int turns = hold.turnsWhileHeld();
            QVERIFY2(turns >= 30, qPrintable(QStringLiteral("%1 turns while held").arg(turns)));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!shown || !shown->isVisible(), 10000);
        // Given time to show, had it been going to.
        bool answered = false;
        DisplaySync::whenServerAnswers(this, [&answered] { answered = true; });
        QTRY_VERIFY(answered);
        QCoreApplication::processEvents();
        QVERIFY(!waiting || !waiting->isVisible());
    }
};

QUILLET_TEST_MAIN(TestHeldServerX11)
#include "tst_heldserver_x11.moc"
