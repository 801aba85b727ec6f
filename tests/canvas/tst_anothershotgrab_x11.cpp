// Another shot for an open canvas while another program holds the keyboard for a moment (a menu,
// a screenshot tool): started by Ctrl+N, by the toolbar's another-shot button or by the capture
// shortcut, its overlay comes up while the keyboard is taken, waits for it, and takes it once it
// is free; then, with the focus given to another program's window, Escape still reaches the
// overlay and brings the canvas back.
#include "CanvasApp.h"
#include "CanvasDragOut.h"
#include "TestEnv.h"

#include "../launch/ProcessWindows.h"

using namespace CanvasApp;

namespace {
constexpr uint32_t XK_Escape = 0xff1b, XK_n = 0x6e;

// Another program on the desktop with a window of its own (out of the window manager's hands, so
// that it takes the focus only when it asks for it), which can take the keyboard and the focus.
class OtherClient
{
public:
    OtherClient() : c(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root = screen->root;
        window = xcb_generate_id(c);
        const uint32_t values[] = {screen->white_pixel, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 900, 650, 240, 120, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, window);
        xcb_flush(c);
    }
    ~OtherClient() { xcb_disconnect(c); }
    OtherClient(const OtherClient &) = delete;
    OtherClient &operator=(const OtherClient &) = delete;

    bool shown() const
    {
        auto *a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return viewable;
    }
    bool grabKeyboard() const
    {
        auto *r = xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 1, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        const bool ok = r && r->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(r);
        return ok;
    }
    // Lets the keyboard go with the focus on its own window.
    void releaseKeyboardFocused() const
    {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    xcb_connection_t *c;
    xcb_window_t root = 0;
    xcb_window_t window = 0;
};

// The application's selection overlay, found by its mapping: a window of its own, out of the
// window manager's hands, covering the screen.
bool overlayShown(qint64 pid)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QList<ProcessWindows::TopWindow> windows = ProcessWindows::of(pid);
    return std::any_of(windows.cbegin(), windows.cend(), [&](const ProcessWindows::TopWindow &w) {
        return w.mapped && w.overrideRedirect && w.geometry == screen;
    });
}
} // namespace

class TestAnotherShotGrabX11 : public QObject
{
    Q_OBJECT

    Session session;

    bool running() const { return session.app && session.app->state() == QProcess::Running; }
    int logged(const char *words) const { return logCount("app.log", words); }

private slots:
    void initTestCase() { QVERIFY(session.start()); }

    // A case that failed half way leaves no canvas behind for the next.
    void cleanup() { QVERIFY(session.recover()); }

    void overlayWaitsForTheKeyboard_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Ctrl+N") << QStringLiteral("ctrl+n");
        QTest::newRow("another-shot button") << QStringLiteral("button");
        QTest::newRow("capture shortcut") << QStringLiteral("shortcut");
    }
    void overlayWaitsForTheKeyboard()
    {
        QFETCH(QString, way);
        XTestInput input;
        Desktop desktop;
        const xcb_window_t canvas = session.openCanvas(input, desktop);
        QVERIFY(canvas);
        const qint64 pid = session.app->processId();
        QVERIFY(!overlayShown(pid));
        std::optional<QPoint> button;
        if (way == QLatin1String("button")) {
            QVERIFY(QTest::qWaitFor([&] { return (button = symbolOnScreen(QStringLiteral("addshot"), desktop.geometry(canvas), 18)).has_value(); }, 5000));
            input.moveTo(*button);
        }
        OtherClient other;
        QVERIFY(QTest::qWaitFor([&] { return other.shown(); }, 5000));
        QCOMPARE(desktop.focus(), canvas);

        // The way to another shot, then at once the other program's grab: the overlay comes up
        // while it lasts (the screens are frozen 0.12 s after the canvas hides).
        const int refused = logged("the overlay cannot take the keyboard");
        const int taken = logged("the overlay took the keyboard");
        input.setPace(0);
        if (way == QLatin1String("ctrl+n")) {
            input.chord({XK_Control_L}, XK_n);
        } else if (way == QLatin1String("button")) {
            input.buttonDown();
            input.buttonUp();
        } else {
            input.chord({XK_Control_L, XK_Shift_L}, XK_2);
        }
        input.sync();
        input.setPace(30);
        QVERIFY(other.grabKeyboard());
        QTRY_VERIFY_WITH_TIMEOUT(overlayShown(pid), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(logged("the overlay cannot take the keyboard") > refused, 5000);

        // The grab ends with the focus on the other program's window: the overlay takes the
        // keyboard, and Escape reaches it there.
        other.releaseKeyboardFocused();
        QTRY_VERIFY_WITH_TIMEOUT(logged("the overlay took the keyboard") > taken, 5000);
        input.chord({}, XK_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!overlayShown(pid), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(desktop.window(QStringLiteral("Quillet™")), canvas, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(desktop.focus(), canvas, 5000);
        QVERIFY(running());
    }
};

QUILLET_TEST_MAIN(TestAnotherShotGrabX11)
#include "tst_anothershotgrab_x11.moc"
