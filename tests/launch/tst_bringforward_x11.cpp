// A canvas hidden by "Hide Quillet™" or minimised through the window manager (as a taskbar does)
// comes back shown, not minimised, and active, whichever way brings a canvas forward: Open
// Quillet™, a shot added to it, a second start (with or without a picture), a capture chosen from
// the Recent menu. A canvas that was minimised once leaves nothing behind on the windows later
// canvases open in: after it was brought back and closed, or closed while minimised, the next
// canvas shows as well.
#include "launch/AppDelegate.h"
#include "launch/MainMenu.h"
#include "launch/Menus.h"
#include "launch/StatusMenu.h"
#include "capture/CaptureSession.h"
#include "capture/OverlayWindow.h"
#include "capture/SessionCanvas.h"
#include "history/Recents.h"

#include "InProcessApp.h"
#include "TestEnv.h"
#include "WindowManagerView.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>

namespace {
enum class Hide { hideItem, windowManager };
enum class Way {
    openApp,
    addedShot,
    secondStart,
    secondStartPicture,
    recentWhileOpen,
    restoredClosedCapture, // brought back through the window manager and closed, then a capture
    restoredClosedPicture, // the same, then a picture handed over by a second start
    closedMinimisedRecent, // closed while minimised, then the Recent menu
};

OverlayWindow *canvasWindow()
{
    CaptureSession *session = CaptureSession::currentSession();
    return session ? session->canvasWindow() : nullptr;
}

SessionCanvas *canvas()
{
    CaptureSession *session = CaptureSession::currentSession();
    return session && CaptureSession::canvasOf ? CaptureSession::canvasOf(session->active()) : nullptr;
}
} // namespace

Q_DECLARE_METATYPE(Hide)
Q_DECLARE_METATYPE(Way)

class TestBringForwardX11 : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppDelegate> delegate;
    WindowManagerView wm;
    QTemporaryDir files;

    // The current canvas's window, once it is mapped as a normal window, not hidden, active and
    // holding the keyboard focus; 0 after 10 s.
    xcb_window_t shownCanvas() const
    {
        xcb_window_t w = 0;
        const bool up = QTest::qWaitFor([&] {
            OverlayWindow *window = canvasWindow();
            // The native window's own id: the widget's may be that of the overlay it was made as.
            w = window && window->windowHandle() ? xcb_window_t(window->windowHandle()->winId()) : 0;
            return w && wm.shownActive(w);
        }, 10000);
        if (!up)
            qWarning("the canvas is not shown and active: %s", qPrintable(w ? wm.seen(w) : QStringLiteral("none")));
        return up ? w : 0;
    }

    // A canvas of one picture, shown and active.
    xcb_window_t openCanvas()
    {
        if (!CaptureSession::currentSession())
            delegate->openPictures({InProcessApp::picture()}, 0, false);
        return shownCanvas();
    }

    // Once the canvas has gone, the window manager lets its window go (withdrawn, WM_STATE
    // removed). The window is kept for the next canvas: shown again before that, the manager would
    // take it in twice, and a request made in between would be lost.
    bool closedAndLetGo(xcb_window_t w) const
    {
        return QTest::qWaitFor([&] { return !CaptureSession::currentSession() && wm.wmState(w) == 0; }, 10000);
    }

    bool endCanvas()
    {
        OverlayWindow *window = canvasWindow();
        if (!window || !window->windowHandle())
            return !CaptureSession::currentSession();
        const auto w = xcb_window_t(window->windowHandle()->winId());
        CaptureSession::currentSession()->end(false);
        return closedAndLetGo(w);
    }

    // The minimised canvas closed as a taskbar closes a window.
    bool closeMinimised(xcb_window_t w)
    {
        wm.close(w);
        return closedAndLetGo(w);
    }

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        QVERIFY(files.isValid());
        delegate = InProcessApp::launch();
        // A capture in the history, for the Recent menu.
        QVERIFY(openCanvas());
        QVERIFY(endCanvas());
        QTRY_VERIFY_WITH_TIMEOUT(!Recents::list().isEmpty(), 10000);
        QVERIFY(QImage(QSize(300, 200), QImage::Format_RGB32).save(files.filePath("opened.png")));
    }

    void cleanupTestCase() { InProcessApp::quit(delegate); }

    void canvasComesBack_data()
    {
        QTest::addColumn<Hide>("hide");
        QTest::addColumn<Way>("way");
        const std::pair<const char *, Hide> hides[] = {{"Hide", Hide::hideItem}, {"minimised by the window manager", Hide::windowManager}};
        const std::pair<const char *, Way> ways[] = {
            {"Open Quillet™", Way::openApp},
            {"an added shot", Way::addedShot},
            {"a second start", Way::secondStart},
            {"a second start with a picture", Way::secondStartPicture},
            {"the Recent menu", Way::recentWhileOpen},
            {"brought back by the window manager and closed, then a capture", Way::restoredClosedCapture},
            {"brought back by the window manager and closed, then a picture", Way::restoredClosedPicture},
            {"closed while minimised, then the Recent menu", Way::closedMinimisedRecent}};
        for (const auto &[hideName, hide] : hides)
            for (const auto &[wayName, way] : ways)
                QTest::addRow("%s, %s", hideName, wayName) << hide << way;
    }
    void canvasComesBack()
    {
        QFETCH(Hide, hide);
        QFETCH(Way, way);
        const xcb_window_t shown = openCanvas();
        QVERIFY(shown);
        // Everything that opening it set going has been done, by the window manager and here.
        QVERIFY(wm.caughtUp());
        QVERIFY(wm.processCaughtUp(shown));
        const int pages = canvas()->pageCount();

        if (hide == Hide::hideItem) {
            QAction *hideItem = InProcessApp::item(delegate->menus()->mainMenu().appMenu(), QStringLiteral("Hide Quillet™"));
            QVERIFY(hideItem);
            hideItem->trigger();
        } else {
            wm.minimise(shown);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(wm.minimised(shown), qPrintable(wm.seen(shown)), 10000);

        switch (way) {
        case Way::openApp:
            InProcessApp::item(delegate->menus()->statusMenu().menu(), QStringLiteral("Open Quillet™"))->trigger();
            break;
        case Way::addedShot:
            delegate->capture(CaptureAction::fullScreenToCanvas);
            QTRY_COMPARE_WITH_TIMEOUT(canvas() ? canvas()->pageCount() : 0, pages + 1, 10000);
            break;
        case Way::secondStart:
            delegate->handleArguments({"quillet"});
            break;
        case Way::secondStartPicture:
            delegate->handleArguments({"quillet", files.filePath("opened.png")});
            QTRY_COMPARE_WITH_TIMEOUT(canvas() ? canvas()->pageCount() : 0, pages + 1, 10000);
            break;
        case Way::recentWhileOpen:
            delegate->reopen(Recents::list().first().id);
            break;
        case Way::restoredClosedCapture:
        case Way::restoredClosedPicture: {
            wm.activate(shown); // as a taskbar brings a window back
            QVERIFY(shownCanvas());
            QVERIFY(endCanvas());
            if (way == Way::restoredClosedCapture)
                delegate->capture(CaptureAction::fullScreenToCanvas);
            else
                delegate->handleArguments({"quillet", files.filePath("opened.png")});
            break;
        }
        case Way::closedMinimisedRecent:
            QVERIFY(closeMinimised(shown));
            delegate->reopen(Recents::list().first().id);
            break;
        }
        QVERIFY(shownCanvas());
    }

    void cleanup()
    {
        QVERIFY(endCanvas());
    }
};

QUILLET_TEST_MAIN(TestBringForwardX11)
#include "tst_bringforward_x11.moc"
