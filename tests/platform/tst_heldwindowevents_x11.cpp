// The server's word about a window of this process (its state, its place) and about the screen's
// free area, come while another client holds the server: the toolkit reads back what each tells
// of with a round trip, which would hold the main thread for the whole hold. With the window
// events taken in only while the server answers, the main thread goes on turning meanwhile, and
// once the server is let go the toolkit has the new state or place.
#include "TestEnv.h"
#include "X11ServerHeld.h"
#include "XTestInput.h"

#include "platform/DisplaySync.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cstring>

#include <xcb/xtest.h>

namespace {
xcb_atom_t atomOn(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = a ? a->atom : XCB_NONE;
    std::free(a);
    return atom;
}

xcb_window_t rootOf(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}
} // namespace

class TestHeldWindowEventsX11 : public QObject
{
    Q_OBJECT

    // What the holding client does to the window (or the root) while it holds the server.
    enum class Change { fullScreen, iconic, moved, movedInsideAFrame, workArea, mappedToBeActivated, pointerCameIn };

    // Once the server has handled what this process and the test's input sent so far, the
    // toolkit has taken in what the server told of it.
    void settle()
    {
        bool done = false;
        DisplaySync::whenServerDone(this, [&done] { done = true; });
        QTRY_VERIFY(done);
        QCoreApplication::processEvents();
    }

    // A window that no manager frames, shown and drawn.
    std::unique_ptr<QWidget> shownWindow()
    {
        auto w = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        w->setGeometry(40, 40, 200, 120);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return {};
        settle();
        return w;
    }

private slots:
    void initTestCase() { DisplaySync::windowEventsOnlyWhileAnswering(); }

    void mainThreadTurnsAndTheToolkitTakesItInAfterwards_data()
    {
        QTest::addColumn<Change>("change");
        QTest::newRow("window state (_NET_WM_STATE)") << Change::fullScreen;
        QTest::newRow("window state (WM_STATE)") << Change::iconic;
        QTest::newRow("window moved") << Change::moved;
        QTest::newRow("window moved inside another's window") << Change::movedInsideAFrame;
        QTest::newRow("screen's free area (_NET_WORKAREA)") << Change::workArea;
        QTest::newRow("window mapped, its activation asked for before") << Change::mappedToBeActivated;
        QTest::newRow("pointer came into the window") << Change::pointerCameIn;
    }
    void mainThreadTurnsAndTheToolkitTakesItInAfterwards()
    {
        QFETCH(Change, change);
        std::unique_ptr<QWidget> widget;
        if (change == Change::mappedToBeActivated) {
            // Made but not shown, asked to take the keyboard: the toolkit activates it once the
            // server says it is mapped.
            widget = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
            widget->setGeometry(40, 40, 200, 120);
            widget->winId();
            widget->windowHandle()->requestActivate();
            settle();
        } else {
            widget = shownWindow();
        }
        QVERIFY(widget);
        QWindow *window = widget->windowHandle();
        const xcb_window_t id = xcb_window_t(window->winId());
        QScreen *screen = QGuiApplication::primaryScreen();
        // The pointer starts outside the window; what the toolkit tells the window of it is counted.
        struct Entries : QObject
        {
            int count = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                count += event->type() == QEvent::Enter;
                return false;
            }
        } entries;
        if (change == Change::pointerCameIn) {
            XTestInput input;
            input.moveTo(QPoint(600, 500));
            input.sync();
            settle();
            window->installEventFilter(&entries);
        }
        const QRect freeBefore = screen->availableGeometry();

        // Another program's window (the holding client's own would go, with what it holds, as
        // that client goes).
        xcb_connection_t *frameOwner = xcb_connect(nullptr, nullptr);
        const xcb_window_t frame = xcb_generate_id(frameOwner);
        const uint32_t unmanaged = 1; // left where it is put by the window manager
        xcb_create_window(frameOwner, XCB_COPY_FROM_PARENT, frame, rootOf(frameOwner), 300, 200, 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &unmanaged);
        std::free(xcb_get_input_focus_reply(frameOwner, xcb_get_input_focus(frameOwner), nullptr));
        const auto frameGoes = qScopeGuard([&] {
            // Put back on the root before the frame goes (its children would go with it).
            xcb_reparent_window(frameOwner, id, rootOf(frameOwner), 40, 40);
            std::free(xcb_get_input_focus_reply(frameOwner, xcb_get_input_focus(frameOwner), nullptr));
            xcb_disconnect(frameOwner);
        });
        QByteArray workAreaBefore;
        {
            ServerHeld hold;
            xcb_connection_t *c = hold.c;
            const xcb_window_t root = rootOf(c);
            switch (change) {
            case Change::fullScreen: {
                const xcb_atom_t full = atomOn(c, "_NET_WM_STATE_FULLSCREEN");
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atomOn(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &full);
                break;
            }
            case Change::iconic: {
                // As a window manager tells a window it has hidden: hidden in the state, and iconic.
                const xcb_atom_t hidden = atomOn(c, "_NET_WM_STATE_HIDDEN");
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atomOn(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &hidden);
                const xcb_atom_t wmState = atomOn(c, "WM_STATE");
                const uint32_t iconic[2] = {3, XCB_NONE};
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, wmState, wmState, 32, 2, iconic);
                break;
            }
            case Change::moved: {
                const uint32_t to[2] = {123, 77};
                xcb_configure_window(c, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, to);
                break;
            }
            case Change::movedInsideAFrame: {
                // Taken into a window of another program's at (300, 200), 10 and 20 in from its corner.
                xcb_map_window(c, frame);
                xcb_reparent_window(c, id, frame, 0, 0);
                const uint32_t to[2] = {10, 20};
                xcb_configure_window(c, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, to);
                break;
            }
            case Change::mappedToBeActivated:
                xcb_map_window(c, id);
                break;
            case Change::pointerCameIn:
                xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, 100, 90, 0);
                break;
            case Change::workArea: {
                const xcb_atom_t workArea = atomOn(c, "_NET_WORKAREA");
                xcb_get_property_reply_t *p = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, root, workArea, XCB_ATOM_CARDINAL, 0, 1 << 12), nullptr);
                if (p && p->format == 32)
                    workAreaBefore = QByteArray(static_cast<const char *>(xcb_get_property_value(p)),
                                                xcb_get_property_value_length(p));
                std::free(p);
                const QRect g = screen->geometry();
                const uint32_t area[4] = {uint32_t(g.x()), uint32_t(g.y() + 40), uint32_t(g.width()), uint32_t(g.height() - 40)};
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, workArea, XCB_ATOM_CARDINAL, 32, 4, area);
                break;
            }
            }
            // Handled by the server (it answers the client that holds it): the events are on
            // their way to this process.
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            const int turns = hold.turnsWhileHeld();
            QVERIFY2(turns >= 30, qPrintable(QStringLiteral("%1 turns while held").arg(turns)));
        }
        // Let go: the toolkit has taken in what changed.
        switch (change) {
        case Change::fullScreen:
            QTRY_VERIFY_WITH_TIMEOUT(window->windowStates().testFlag(Qt::WindowFullScreen), 5000);
            break;
        case Change::iconic:
            QTRY_VERIFY_WITH_TIMEOUT(window->windowStates().testFlag(Qt::WindowMinimized), 5000);
            break;
        case Change::moved:
            QTRY_COMPARE_WITH_TIMEOUT(window->geometry().topLeft(), QPoint(123, 77), 5000);
            break;
        case Change::movedInsideAFrame:
            QTRY_COMPARE_WITH_TIMEOUT(window->geometry().topLeft(), QPoint(310, 220), 5000);
            break;
        case Change::pointerCameIn:
            QTRY_VERIFY_WITH_TIMEOUT(entries.count > 0, 5000);
            break;
        case Change::mappedToBeActivated: {
            // The server's own word: the window has the keyboard.
            const auto xFocus = [] {
                xcb_connection_t *c = xcb_connect(nullptr, nullptr);
                xcb_get_input_focus_reply_t *f = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
                const xcb_window_t w = f ? f->focus : XCB_NONE;
                std::free(f);
                xcb_disconnect(c);
                return w;
            };
            QTRY_COMPARE_WITH_TIMEOUT(xFocus(), id, 5000);
            break;
        }
        case Change::workArea: {
            QTRY_VERIFY_WITH_TIMEOUT(screen->availableGeometry() != freeBefore, 5000);
            xcb_connection_t *c = xcb_connect(nullptr, nullptr);
            const xcb_atom_t workArea = atomOn(c, "_NET_WORKAREA");
            if (workAreaBefore.isEmpty())
                xcb_delete_property(c, rootOf(c), workArea);
            else
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, rootOf(c), workArea, XCB_ATOM_CARDINAL, 32,
                                    uint32_t(workAreaBefore.size() / 4), workAreaBefore.constData());
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            xcb_disconnect(c);
            QTRY_COMPARE_WITH_TIMEOUT(screen->availableGeometry(), freeBefore, 5000);
            break;
        }
        }
    }
};

QUILLET_TEST_MAIN(TestHeldWindowEventsX11)
#include "tst_heldwindowevents_x11.moc"
