// "Hide Others" (Ctrl+Alt+H in a window of ours) minimises the windows of other programs shown on
// this desktop, through the window manager, as a taskbar would; panels, windows kept off the
// taskbar, windows on another desktop and our own windows stay. "Show All" brings back what it
// minimised, and our window stays in front, chosen from the canvas's own menu too.
#include "launch/AppDelegate.h"
#include "launch/MainMenu.h"
#include "launch/Menus.h"
#include "launch/WindowMenus.h"
#include "canvas/CanvasController.h"
#include "canvas/CanvasScrollView.h"
#include "capture/CaptureSession.h"
#include "capture/OverlayWindow.h"

#include "InProcessApp.h"
#include "TestEnv.h"
#include "WindowManagerView.h"
#include "XTestInput.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

namespace {
// X keysyms for left Control, left Alt and lowercase h, which input.chord presses together as the
// "Hide Others" shortcut; button 3 is the X right button, which opens the canvas's context menu.
constexpr uint32_t controlL = 0xffe3, altL = 0xffe9, keyH = 0x68;
constexpr int rightButton = 3;

// Each kind maps to the EWMH property that otherWindow sets before mapping. The _data rows pair
// each kind with whether "Hide Others" must minimise it.
enum class Kind { plain, everyDesktop, panel, offTaskbar, otherDesktop };

// Returns the X id of the current session's canvas window, or 0 when there is no session, no
// canvas or no native handle yet. Tests treat 0 as "not up yet" inside their QTRY waits.
xcb_window_t canvasWindow()
{
    CaptureSession *session = CaptureSession::currentSession();
    OverlayWindow *window = session ? session->canvasWindow() : nullptr;
    return window && window->windowHandle() ? xcb_window_t(window->windowHandle()->winId()) : 0;
}

// canvasOf is a hook that may be unset, so it is checked before it is called. The result is null
// when there is no session, no hook, or the active canvas is not a CanvasController.
CanvasController *openCanvas()
{
    CaptureSession *session = CaptureSession::currentSession();
    return session && CaptureSession::canvasOf ? dynamic_cast<CanvasController *>(CaptureSession::canvasOf(session->active()))
                                               : nullptr;
}

// The middle of a menu's item, on the screen.
QPoint itemCentre(const QMenu *menu, const QAction *item)
{
    // actionGeometry takes a non-const QAction, hence the cast. The centre is mapped to screen
    // coordinates because XTestInput moves the real pointer in screen space.
    return menu->mapToGlobal(menu->actionGeometry(const_cast<QAction *>(item)).center());
}
} // namespace

// Needed so QTest::addColumn<Kind> and QFETCH can carry the enum through the data table.
Q_DECLARE_METATYPE(Kind)

class TestHideOthersX11 : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppDelegate> delegate;
    // Both are shared by every test in the class. The window manager view watches root and client
    // properties, and input sends real pointer and key events through the server.
    WindowManagerView wm;
    XTestInput input;

    // Another program's window of that kind, mapped and taken in by the window manager.
    xcb_window_t otherWindow(Kind kind)
    {
        // The window is made on wm.desktop's connection rather than through Qt. It is placed at
        // 1500,200 with a size of 300×200.
        xcb_connection_t *c = wm.desktop.c;
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, wm.desktop.root, 1500, 200, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        // Writes one 32-bit item, replacing any earlier value. It runs before the map, so the
        // window manager already sees the type, state or desktop as it takes the window in.
        const auto set = [&](const char *property, xcb_atom_t type, quint32 value) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, wm.desktop.atom(property), type, 32, 1, &value);
        };
        switch (kind) {
        case Kind::plain:
            break;
        case Kind::everyDesktop:
            set("_NET_WM_DESKTOP", XCB_ATOM_CARDINAL, 0xFFFFFFFF);
            break;
        case Kind::panel:
            set("_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, wm.desktop.atom("_NET_WM_WINDOW_TYPE_DOCK"));
            break;
        case Kind::offTaskbar:
            set("_NET_WM_STATE", XCB_ATOM_ATOM, wm.desktop.atom("_NET_WM_STATE_SKIP_TASKBAR"));
            break;
        case Kind::otherDesktop:
            set("_NET_WM_DESKTOP", XCB_ATOM_CARDINAL, 1);
            break;
        }
        xcb_map_window(c, w);
        xcb_flush(c);
        // Waits up to ten seconds for the window manager to list the window. It returns 0 if the
        // window never appears or the manager has not caught up, and callers QVERIFY that result.
        const bool listed = QTest::qWaitFor(
            [&] { return wm.desktop.values(wm.desktop.root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW).contains(w); }, 10000);
        return listed && wm.caughtUp() ? w : 0;
    }

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        QVERIFY(input.isValid());
        delegate = InProcessApp::launch();
        // A picture is opened so that a canvas window exists. The shortcut only acts in a window
        // of ours, and Show All must hand the front back to it.
        delegate->openPictures({InProcessApp::picture()}, 0, false);
        QTRY_VERIFY_WITH_TIMEOUT(canvasWindow() && wm.shownActive(canvasWindow()), 10000);
    }

    void cleanupTestCase() { InProcessApp::quit(delegate); }

    void othersHideAndComeBack_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("another program's window") << Kind::plain << true;
        QTest::newRow("a window on every desktop") << Kind::everyDesktop << true;
        QTest::newRow("a panel") << Kind::panel << false;
        QTest::newRow("a window kept off the taskbar") << Kind::offTaskbar << false;
        QTest::newRow("a window on another desktop") << Kind::otherDesktop << false;
    }
    void othersHideAndComeBack()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, hidden);
        if (kind == Kind::otherDesktop
            && wm.desktop.values(wm.desktop.root, "_NET_NUMBER_OF_DESKTOPS", XCB_ATOM_CARDINAL).value(0) < 2)
            QSKIP("the window manager keeps one desktop only");
        const xcb_window_t other = otherWindow(kind);
        QVERIFY(other);
        // A window on another desktop is never "shown normally" here, so for it "shown" only means
        // neither iconic nor marked hidden. That makes the same check work before and after Show
        // All.
        const auto shown = [&] {
            // A window on another desktop is not on screen, and not minimised either.
            return kind == Kind::otherDesktop ? wm.wmState(other) != WindowManagerView::iconicState
                                                    && !wm.hasState(other, "_NET_WM_STATE_HIDDEN")
                                              : wm.shownNormally(other);
        };
        QVERIFY2(shown(), qPrintable(wm.seen(other)));

        // Our canvas in front, with the keyboard, as the user chooses the item.
        const xcb_window_t canvas = canvasWindow();
        // The canvas is made active and the manager given time to settle, so the chord lands in
        // our window and not in the window just mapped.
        wm.activate(canvas);
        QTRY_VERIFY2_WITH_TIMEOUT(wm.shownActive(canvas), qPrintable(wm.seen(canvas)), 10000);
        QVERIFY(wm.processCaughtUp(canvas));
        // The log count is taken first, so only a new "hide others: " line proves that this row's
        // chord was handled, not one from an earlier row.
        const int asked = CanvasApp::logCount("app.log", "hide others: ");
        input.chord({controlL, altL}, keyH);
        QTRY_VERIFY_WITH_TIMEOUT(CanvasApp::logCount("app.log", "hide others: ") > asked, 10000);
        QVERIFY(wm.caughtUp());
        // Windows that must hide are waited for. Windows that must stay are checked once, right
        // after the manager has caught up with the request.
        if (hidden)
            QTRY_VERIFY2_WITH_TIMEOUT(wm.minimised(other), qPrintable(wm.seen(other)), 10000);
        else
            QVERIFY2(shown(), qPrintable(wm.seen(other)));
        QVERIFY2(wm.shownNormally(canvas), qPrintable(wm.seen(canvas)));

        QAction *showAll = InProcessApp::item(delegate->menus()->mainMenu().appMenu(), QStringLiteral("Show All"));
        QVERIFY(showAll);
        // Triggered straight from the main menu, with no input, to check the command itself. Menu
        // navigation is covered by showAllFromTheCanvasMenu.
        showAll->trigger();
        QVERIFY(wm.caughtUp());
        QTRY_VERIFY2_WITH_TIMEOUT(shown(), qPrintable(wm.seen(other)), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(wm.shownActive(canvas), qPrintable(wm.seen(canvas)), 10000);

        // The window is destroyed so later rows' "Hide Others" and "Show All" act on their own
        // window only.
        xcb_destroy_window(wm.desktop.c, other);
        xcb_flush(wm.desktop.c);
    }

    // Chosen with the pointer in the menu a right-click on the canvas shows (Quillet › Show All),
    // while that menu holds the keyboard: the windows come back behind the canvas, which keeps the
    // keyboard.
    void showAllFromTheCanvasMenu()
    {
        const QList<xcb_window_t> others = {otherWindow(Kind::plain), otherWindow(Kind::plain)};
        QVERIFY(others.first() && others.last());
        const xcb_window_t canvas = canvasWindow();
        wm.activate(canvas);
        QTRY_VERIFY2_WITH_TIMEOUT(wm.shownActive(canvas), qPrintable(wm.seen(canvas)), 10000);
        QVERIFY(wm.processCaughtUp(canvas));
        input.chord({controlL, altL}, keyH);
        for (const xcb_window_t other : others)
            QTRY_VERIFY2_WITH_TIMEOUT(wm.minimised(other), qPrintable(wm.seen(other)), 10000);

        CanvasController *controller = openCanvas();
        QVERIFY(controller);
        QMenu *windowMenu = WindowMenus::popUpMenu(*delegate->menus());
        QMenu *appMenu = delegate->menus()->mainMenu().appMenu();
        // The pointer is put on the centre of the shot, mapped from canvas coordinates to view,
        // viewport and then screen coordinates, before the right-click.
        input.moveTo(controller->scrollView->viewport()->mapToGlobal(
            controller->scrollView->viewPoint(controller->markup.shotRect().center()).toPoint()));
        input.buttonDown(rightButton);
        input.buttonUp(rightButton);
        QTRY_VERIFY(windowMenu->isVisible());
        QAction *quillet = InProcessApp::item(windowMenu, QStringLiteral("Quillet"));
        QVERIFY(quillet);
        // Hovering over "Quillet" is enough to open the submenu; no click is sent.
        input.moveTo(itemCentre(windowMenu, quillet));
        QTRY_VERIFY(appMenu->isVisible());
        QAction *showAll = InProcessApp::item(appMenu, QStringLiteral("Show All"));
        QVERIFY(showAll);
        QSignalSpy chosen(showAll, &QAction::triggered);
        input.moveTo(itemCentre(appMenu, showAll));
        input.buttonDown();
        input.buttonUp();
        // The spy shows that the real click chose the item exactly once.
        QTRY_COMPARE(chosen.count(), 1);

        for (const xcb_window_t other : others)
            QTRY_VERIFY2_WITH_TIMEOUT(wm.shownNormally(other), qPrintable(wm.seen(other)), 10000);
        QVERIFY(wm.caughtUp());
        QTRY_VERIFY2_WITH_TIMEOUT(wm.shownActive(canvas), qPrintable(wm.seen(canvas)), 10000);
        // Settled: the canvas holds the keyboard, above both.
        QVERIFY(wm.caughtUp());
        QVERIFY2(wm.shownActive(canvas), qPrintable(wm.seen(canvas)));
        // EWMH lists this property bottom to top, so a lower index than the canvas means the
        // window lies below it.
        const QList<quint32> stacking = wm.desktop.values(wm.desktop.root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
        for (const xcb_window_t other : others)
            QVERIFY2(stacking.indexOf(other) < stacking.indexOf(canvas),
                     qPrintable(QStringLiteral("0x%1 stacked above the canvas").arg(other, 0, 16)));
        // Choosing the item also closes the context menu it was reached from.
        QVERIFY(!windowMenu->isVisible());

        for (const xcb_window_t other : others)
            xcb_destroy_window(wm.desktop.c, other);
        xcb_flush(wm.desktop.c);
    }
};

QUILLET_TEST_MAIN(TestHideOthersX11)
#include "tst_hideothers_x11.moc"
