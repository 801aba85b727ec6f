// The visible frames on the test's X server as the areas a window manager lists for each monitor
// change: the change is read again without the main thread waiting on the server, also while
// another client holds it, and the new frame is told once the server lets go. (The manager's one
// _NET_WORKAREA, which the toolkit reads itself, is changed in tst_heldwindowevents_x11.)
#include "TestEnv.h"
#include "X11ServerHeld.h"

#include "platform/linux/X11WorkArea.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
// The root's _GTK_WORKAREAS_D0 (the first desktop's areas, one a monitor), set as a window manager
// sets it, on a connection of the test's own; what it was is put back at the end.
class WorkAreaProperty
{
public:
    WorkAreaProperty() : c(xcb_connect(nullptr, nullptr))
    {
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const char name[] = "_GTK_WORKAREAS_D0";
        xcb_intern_atom_reply_t *a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        atom = a ? a->atom : XCB_NONE;
        std::free(a);
        xcb_get_property_reply_t *p =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom, XCB_ATOM_CARDINAL, 0, 1 << 12), nullptr);
        if (p && p->format == 32)
            before = QByteArray(static_cast<const char *>(xcb_get_property_value(p)), xcb_get_property_value_length(p));
        std::free(p);
    }
    ~WorkAreaProperty()
    {
        if (before.isEmpty())
            xcb_delete_property(c, root, atom);
        else
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom, XCB_ATOM_CARDINAL, 32,
                                uint32_t(before.size() / 4), before.constData());
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
    }
    void set(const QRect &r)
    {
        const uint32_t v[4] = {uint32_t(r.x()), uint32_t(r.y()), uint32_t(r.width()), uint32_t(r.height())};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom, XCB_ATOM_CARDINAL, 32, 4, v);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // sent on by now
    }

private:
    xcb_connection_t *c;
    xcb_window_t root = 0;
    xcb_atom_t atom = XCB_NONE;
    QByteArray before;
};
} // namespace

class TestWorkAreaX11 : public QObject
{
    Q_OBJECT

private slots:
    void changeReadWhileServerHeld()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QRect whole = screen->geometry();
        WorkAreaProperty property;
        const QRect first = whole.adjusted(0, 30, 0, 0); // a bar at the top
        property.set(first);
        X11WorkArea area;
        int changes = 0;
        area.onChange = [&changes] { ++changes; };
        const QRect before = area.visibleFrame(screen);
        QCOMPARE(before, first);

        const QRect second = whole.adjusted(0, 0, 0, -40); // the bar moves to the bottom
        property.set(second);
        {
            ServerHeld held;
            QVERIFY(held.loopTurnsWhileHeld());
            QVERIFY(held.loopTurnsWhileHeld()); // the notice of the change was handled in between
            QCOMPARE(changes, 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(changes, 1, 10000);
        QCOMPARE(area.visibleFrame(screen), second);
    }
};

QUILLET_TEST_MAIN(TestWorkAreaX11)
#include "tst_workarea_x11.moc"
