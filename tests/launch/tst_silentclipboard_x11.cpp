// Another program owns the clipboard and never answers a request (a raw xcb client of the test's
// own that reads none of its events). The real application, with a canvas open, is asked to paste
// and to mark up the clipboard image: each gives up at its deadline and says so, the canvas stays
// usable meanwhile, and a SIGTERM in the middle of a paste ends the application cleanly at once.
#include "AppUnderTest.h"
#include "TestEnv.h"
#include "../canvas/CanvasApp.h"
#include "XTestInput.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <xcb/xcb.h>

#include <csignal>
#include <cstring>

using namespace AppUnderTest;

namespace {
constexpr uint32_t XK_Control_L = 0xffe3, XK_Shift_L = 0xffe1, XK_v = 0x76, XK_3 = 0x33;

// Owns CLIPBOARD and ignores every request: its events are never read.
class SilentOwner
{
public:
    SilentOwner()
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        const xcb_window_t window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const char *name = "CLIPBOARD";
        auto *a = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t clipboard = a ? a->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(a);
        xcb_set_selection_owner(m_c, window, clipboard, XCB_CURRENT_TIME);
        auto *owner = xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, clipboard), nullptr);
        m_valid = owner && owner->owner == window;
        std::free(owner);
    }
    ~SilentOwner() { xcb_disconnect(m_c); }
    bool isValid() const { return m_valid; }

private:
    xcb_connection_t *m_c = nullptr;
    bool m_valid = false;
};

int count(const QByteArray &text, const QByteArray &what)
{
    return int(text.count(what));
}
} // namespace

class TestSilentClipboardX11 : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestEnv::prepare(); }

    void givesUpAndQuitsOnTime()
    {
        // Welcomed, with Ctrl+Shift+3 for "Mark up clipboard image".
        const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/Quillet";
        QDir().mkpath(config);
        QFile prefs(config + "/preferences.json");
        QVERIFY(prefs.open(QIODevice::WriteOnly));
        prefs.write(R"({"onboarding.done": true, "shortcut.markUpClipboard": {"keyCode": 20, "modifiers": 12, "key": "3"}})");
        prefs.close();
        const QString picture = TestEnv::home() + "/open.png";
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(qRgb(40, 120, 200));
        QVERIFY(image.save(picture, "PNG"));

        XTestInput input;
        QVERIFY(input.isValid());
        SilentOwner owner;
        QVERIFY(owner.isValid());

        QProcess app;
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(appPath(), {});
        QVERIFY(app.waitForStarted());
        const QString log = logDir() + "/app.log";
        const QString captureLog = logDir() + "/capture.log";
        const auto logs = [&] { return readFile(log) + readFile(captureLog); };
        QTRY_VERIFY_WITH_TIMEOUT(logs().contains("launch: started"), 20000);
        QTest::qWait(500);
        const QByteArray gaveUp = "clipboard: its owner did not answer";

        // "Mark up clipboard image" gives up at its deadline (seconds), where asking the owner
        // type by type held the application for half a minute. The bounds here only tell giving
        // up from hanging.
        input.chord({XK_Control_L, XK_Shift_L}, XK_3);
        QTRY_VERIFY_WITH_TIMEOUT(count(logs(), gaveUp) == 1, 20000);

        // A later start opens a picture in a canvas; a paste there gives up the same (it held
        // the application for over a minute).
        QCOMPARE(QProcess::execute(appPath(), {picture}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(logs().contains("canvas opened"), 20000);
        const CanvasApp::Desktop desktop;
        QVERIFY(CanvasApp::focusedCanvas(desktop));
        input.chord({XK_Control_L}, XK_v);
        QTRY_VERIFY_WITH_TIMEOUT(count(logs(), gaveUp) == 2, 20000);

        // A SIGTERM in the middle of a paste: the application saves and ends at once, the paste
        // left unfinished.
        input.chord({XK_Control_L}, XK_v);
        QTest::qWait(800);
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY2(app.waitForFinished(15000), "SIGTERM waited for the clipboard");
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(count(logs(), gaveUp), 2);
    }
};

QUILLET_TEST_MAIN(TestSilentClipboardX11)
#include "tst_silentclipboard_x11.moc"
