// Space held down on the canvas with the X server's key auto-repeat on, as users have it: the
// repeated releases and presses of the held bar keep the pan going for a whole slow drag, and the
// shot follows the pointer all the way.
#include "CanvasApp.h"
#include "TestEnv.h"

using namespace CanvasApp;

namespace {
constexpr uint32_t XK_space = 0x20, XK_Tab = 0xff09;

// Turns the X server's key auto-repeat on or off for every key.
void setAutoRepeat(bool on)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const uint32_t mode = on ? XCB_AUTO_REPEAT_MODE_ON : XCB_AUTO_REPEAT_MODE_OFF;
    xcb_change_keyboard_control(c, XCB_KB_AUTO_REPEAT_MODE, &mode);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

bool autoRepeatOn()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    auto *r = xcb_get_keyboard_control_reply(c, xcb_get_keyboard_control(c), nullptr);
    const bool on = r && r->global_auto_repeat == XCB_AUTO_REPEAT_MODE_ON;
    std::free(r);
    xcb_disconnect(c);
    return on;
}
} // namespace

class TestSpacePanX11 : public QObject
{
    Q_OBJECT

    Session session;

private slots:
    void initTestCase()
    {
        setAutoRepeat(true);
        QVERIFY(autoRepeatOn());
        QVERIFY(session.start());
    }

    // A drag of 2.4 s (the first repeat comes after 0.66 s, then 25 a second) with Space held.
    void panLastsAsLongAsSpaceIsHeld()
    {
        XTestInput input;
        Desktop desktop;
        const xcb_window_t canvas = session.openCanvas(input, desktop);
        QVERIFY(canvas);
        const QRect before = session.settledShot(desktop, canvas);
        QVERIFY(!before.isEmpty());
        input.chord({}, XK_Tab); // the new shot's comment ends: Space is no letter of a comment

        const QPoint from = before.center(), travel(160, 90);
        input.moveTo(from);
        input.keyDown(XK_space);
        input.drag(from, from + travel, 80);
        input.keyUp(XK_space);
        const QRect after = session.settledShot(desktop, canvas);
        QCOMPARE(after.topLeft() - before.topLeft(), travel);
    }
    void cleanup() { QVERIFY(session.recover()); }
};

QUILLET_TEST_MAIN(TestSpacePanX11)
#include "tst_spacepan_x11.moc"
