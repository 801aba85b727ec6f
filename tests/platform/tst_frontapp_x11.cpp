// The front application as the watch reports it, on the test's X server under its window
// manager: a window of ours made active and another program's right after it, both before the
// watch hears of either, still reports the other program coming forward. While another client
// holds the server, the watch and the finding and bringing forward of a program's windows leave
// the main thread going, and their answers land once the server lets go.
#include "TestEnv.h"
#include "X11ServerHeld.h"

#include "platform/linux/X11FrontApplication.h"
#include "platform/linux/X11Props.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace {
// Another program's window: made on a connection of its own and owned by the test's parent
// process (_NET_WM_PID), shown under the window manager.
class OtherProgram
{
public:
    explicit OtherProgram(uint32_t pid = uint32_t(::getppid()))
    {
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root = screen->root;
        window = xcb_generate_id(c);
        const uint32_t white = screen->white_pixel;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 600, 100, 200, 150, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &white);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, X11Props::atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        const char wmClass[] = "other\0Other";
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
        xcb_map_window(c, window);
        xcb_flush(c);
        // The manager gives a window it maps the focus; done before the test moves it.
        managerCaughtUp();
    }
    ~OtherProgram() { xcb_disconnect(c); }

    xcb_window_t active()
    {
        xcb_get_property_reply_t *r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, X11Props::atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr);
        const xcb_window_t w = r && xcb_get_property_value_length(r) == 4 ? *static_cast<xcb_window_t *>(xcb_get_property_value(r)) : 0;
        std::free(r);
        return w;
    }

    // Asks the window manager to make a window active, as a taskbar does, and waits (without
    // letting this process's event loop run) until it is and the manager is done with the
    // change. On a loaded machine the manager may still move the focus for events of before
    // (windows of an earlier case going away): then it is asked again.
    bool makeActive(xcb_window_t target)
    {
        const quint32 fromPager[5] = {2, XCB_CURRENT_TIME, 0, 0, 0};
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            X11Props::sendToRoot(target, X11Props::atom("_NET_ACTIVE_WINDOW"), fromPager);
            QElapsedTimer asked;
            asked.start();
            while (active() != target && asked.elapsed() < 5000)
                QThread::msleep(5);
            if (active() == target && managerCaughtUp() && active() == target)
                return true;
        }
        return false;
    }

    // Waits until the window manager has handled every event it was sent so far: it answers
    // _NET_REQUEST_FRAME_EXTENTS for a window it does not keep in turn with them.
    bool managerCaughtUp()
    {
        const xcb_atom_t extents = X11Props::atom("_NET_FRAME_EXTENTS");
        if (!probe) {
            probe = xcb_generate_id(c);
            xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                              XCB_COPY_FROM_PARENT, 0, nullptr);
        }
        xcb_delete_property(c, probe, extents);
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = probe;
        event.type = X11Props::atom("_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(c);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            xcb_get_property_reply_t *r
                = xcb_get_property_reply(c, xcb_get_property(c, 0, probe, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
            const bool answered = r && xcb_get_property_value_length(r) == 16;
            std::free(r);
            if (answered)
                return true;
            QThread::msleep(5);
        }
        return false;
    }

    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    xcb_window_t window = 0;
    xcb_window_t probe = 0;
};

// The server time of the latest notice of a change of a root window property that this process's
// event loop has handled.
struct RootNotices : QAbstractNativeEventFilter
{
    explicit RootNotices(const char *property) : atom(X11Props::atom(property))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~RootNotices() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if (type == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
            if (notify->window == X11Props::root() && notify->atom == atom)
                latest = std::max(latest, notify->time);
        }
        return false;
    }
    // Whether the notice of a change made after `from` (afterEarlierChanges) has been handled.
    bool heardSince(xcb_timestamp_t from) const { return latest >= from; }
    xcb_atom_t atom;
    xcb_timestamp_t latest = 0;
};

// A server time later than every change made so far: a change made after this call carries it or
// a later one, and notices of earlier changes an earlier one.
xcb_timestamp_t afterEarlierChanges()
{
    const xcb_timestamp_t now = X11Props::serverTime();
    xcb_timestamp_t later = now;
    while (later == now) {
        QThread::msleep(1);
        later = X11Props::serverTime();
    }
    return later;
}
} // namespace

class TestFrontAppX11 : public QObject
{
    Q_OBJECT

private slots:
    void otherProgramRightAfterOursIsHeard()
    {
        OtherProgram other;
        QVERIFY(other.window);
        QWidget ours;
        ours.setWindowTitle(QStringLiteral("ours"));
        ours.setGeometry(100, 100, 200, 150);
        ours.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ours));
        QTRY_VERIFY(other.active() == xcb_window_t(ours.winId()));
        X11FrontApplication apps;
        apps.startWatching();
        QSignalSpy reported(&apps, &FrontApplication::activated);
        QVERIFY(other.makeActive(other.window));
        QTRY_VERIFY(!reported.isEmpty()); // the watch has heard of it
        reported.clear();

        // Ours comes forward, then the other program, while this process's event loop stands.
        QVERIFY(other.makeActive(xcb_window_t(ours.winId())));
        QVERIFY(other.makeActive(other.window));
        QTRY_VERIFY_WITH_TIMEOUT(!reported.isEmpty(), 10000);
        const auto app = reported.last().at(0).value<std::optional<RunningApp>>();
        QVERIFY(app);
        QCOMPARE(app->pid, qint64(::getppid()));
        QCOMPARE(apps.lastKnown()->window, quint32(other.window));
    }

    // What the watch knows follows every change of the active window, also between two windows
    // of one program (which are not reported): a capture gives the front back to the window
    // that had it.
    void lastKnownFollowsEveryWindow()
    {
        OtherProgram other;
        OtherProgram sameProgram; // a second window of that program (same process id)
        QVERIFY(other.window && sameProgram.window);
        QWidget ours;
        ours.setGeometry(100, 100, 200, 150);
        ours.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ours));
        QVERIFY(other.makeActive(xcb_window_t(ours.winId())));
        X11FrontApplication apps;
        apps.startWatching();
        QSignalSpy reported(&apps, &FrontApplication::activated);
        for (const xcb_window_t target : {other.window, sameProgram.window, other.window}) {
            QVERIFY(other.makeActive(target));
            QTRY_VERIFY(apps.lastHeard() && apps.lastHeard()->window == target);
        }
        // Of those changes only the program's coming forward was news.
        QCOMPARE(reported.size(), 1);
    }

    // The watch hears a change while the server is held: the main thread goes on. A user's moment
    // right after the server lets go (a shortcut) names the program that came forward, not the
    // one before it, though the watch's own answer is not in yet; the change is reported once, in
    // a later turn. (No window of ours takes part: the toolkit reads some of its own windows'
    // changes from the server itself, which would hold this thread for reasons of its own.)
    void changeHeardWhileServerHeld()
    {
        RootNotices notices("_NET_ACTIVE_WINDOW"); // sees each notice after the watch has
        OtherProgram first;
        OtherProgram second(1); // another program's window
        QVERIFY(first.window && second.window);
        QVERIFY(first.makeActive(first.window));
        X11FrontApplication apps;
        apps.startWatching();
        QCOMPARE(apps.lastHeard()->window, quint32(first.window));
        QSignalSpy reported(&apps, &FrontApplication::activated);

        const xcb_timestamp_t from = afterEarlierChanges();
        QVERIFY(first.makeActive(second.window)); // while this process's event loop stands
        {
            ServerHeld held;
            QVERIFY(QTest::qWaitFor([&] { return notices.heardSince(from); }, 20000));
            // The notice reaches this process's own connection too, maybe a little later on a
            // loaded machine (a user's shortcut comes after it on that connection).
            QVERIFY(QTest::qWaitFor([&] { return apps.changeUnanswered(); }, 20000));
            QVERIFY(held.loopTurnsWhileHeld());
            QCOMPARE(apps.lastHeard()->window, quint32(first.window)); // asked, not answered
            held.release();
            QCOMPARE(apps.lastKnown()->window, quint32(second.window));
            QVERIFY(reported.isEmpty());
        }
        QTRY_COMPARE(reported.size(), 1);
        QCOMPARE(reported.last().at(0).value<std::optional<RunningApp>>()->window, quint32(second.window));
        // The watch's own answer to that change, late, reports nothing again: the next change is
        // the next report.
        QVERIFY(first.makeActive(first.window));
        QTRY_COMPARE(reported.size(), 2);
        QCOMPARE(reported.last().at(0).value<std::optional<RunningApp>>()->window, quint32(first.window));
        QCOMPARE(apps.lastHeard()->window, quint32(first.window));
    }

    // A program's windows are found and one brought forward from what the watch knows, with the
    // server held; a program's window shown a moment ago is found at once (its description asked
    // for then), and a window that went away is not brought forward.
    void windowsFoundAndBroughtForwardWhileServerHeld()
    {
        auto other = std::make_unique<OtherProgram>();
        OtherProgram second; // a second window of the program, made active before the test
        QVERIFY(other->window && second.window);
        const xcb_window_t otherWindow = other->window;
        X11FrontApplication apps;
        apps.startWatching();
        QTRY_COMPARE(apps.windowsOf(QStringLiteral("other")).size(), 2); // once the window manager lists them
        QVERIFY(second.makeActive(second.window));

        RunningApp wanted;
        bool brought = false;
        {
            ServerHeld held;
            const QList<RunningApp> found = apps.windowsOf(QStringLiteral("other"));
            for (const RunningApp &app : found) {
                if (app.window == otherWindow)
                    wanted = app;
            }
            brought = wanted.window && apps.activate(wanted);
            QVERIFY(held.loopTurnsWhileHeld());
        }
        QCOMPARE(wanted.pid, qint64(::getppid()));
        QVERIFY(brought);
        QTRY_COMPARE(second.active(), otherWindow);

        // A third window: the list's change is heard, and the list and the window's description
        // are asked for then; a search right after finds it all the same.
        RootNotices lists("_NET_CLIENT_LIST");
        const xcb_timestamp_t from = afterEarlierChanges();
        OtherProgram third;
        QVERIFY(third.window);
        QVERIFY(QTest::qWaitFor([&] { return lists.heardSince(from); }, 20000));
        QCOMPARE(apps.windowsOf(QStringLiteral("other")).size(), 3);
        QCOMPARE(apps.windowsOfProcess(::getppid()).size(), 3);

        other.reset(); // the window goes with its program's connection
        QVERIFY(QTest::qWaitFor([&] { return apps.windowsOf(QStringLiteral("other")).size() == 2; }));
        QVERIFY(!apps.activate(wanted));
    }
};

QTEST_MAIN(TestFrontAppX11)
#include "tst_frontapp_x11.moc"
