// Every window the application places lies in the part of its monitor that panels leave free, as
// the X server has the window's frame (title bar included): the canvas of a whole display (F on the
// overlay), the settings window and the welcome window; on one small monitor (1366 x 768) and on
// two of different sizes; with a panel at the top or the bottom of the first monitor, or at the bottom of the
// second, shorter one. The server is the test's own (Xvfb, RandR monitors, openbox); the panels are
// plain X clients that reserve their edge with _NET_WM_STRUT_PARTIAL, made while the application
// runs (before or after the monitors of the case) and gone after each case.
#include "launch/AppDelegate.h"
#include "capture/CaptureSession.h"
#include "capture/OverlayWindow.h"
#include "onboarding/OnboardingWindowController.h"
#include "platform/Preferences.h"
#include "platform/WorkArea.h"
#include "settings/SettingsWindowController.h"

#include "EarlyDisplay.h"
#include "PlainXClient.h"
#include "TestEnv.h"
#include "TestMonitors.h"
#include "XTestInput.h"

#include <QApplication>
#include <QProcess>
#include <QQuickView>
#include <QScreen>

namespace {
constexpr uint32_t XK_f = 0x66;
const QSize rootSize(3200, 1080); // room for the two monitors of TestMonitors side by side
const QRect smallMonitor(0, 0, 1366, 768);

enum class Where { top, bottom, second };
enum class Window { canvas, settings, welcome };

bool displayStarted = false;

QScreen *screenAt(const QRect &geometry)
{
    for (QScreen *s : QGuiApplication::screens())
        if (s->geometry() == geometry)
            return s;
    return nullptr;
}
} // namespace

Q_DECLARE_METATYPE(Where)
Q_DECLARE_METATYPE(Window)

class TestWorkAreaX11 : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppDelegate> delegate;
    PlainXClient x;
    XTestInput input;
    QList<TestMonitors::Monitor> monitors; // the server's, as the test found them
    xcb_window_t panel = 0;

    // The monitors of the case: a small one (1366 x 768, where the settings window only just fits
    // under a panel), or the pair of TestMonitors (1920 x 1080 and 1280 x 1024 beside it).
    QString setMonitors(bool two)
    {
        TestMonitors::restore(monitors);
        if (two) {
            if (const QString why = TestMonitors::ensurePair(); !why.isEmpty())
                return why;
        } else if (QProcess::execute(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("QUILLET-SMALL"),
                                                                QStringLiteral("1366/361x768/203+0+0"), QStringLiteral("screen")})
                   != 0) {
            return QStringLiteral("xrandr could not set a monitor");
        }
        const QRect first = two ? QRect(0, 0, 1920, 1080) : smallMonitor;
        return QTest::qWaitFor([two, first] { return QGuiApplication::screens().size() == (two ? 2 : 1) && screenAt(first); },
                               5000)
                   ? QString()
                   : QStringLiteral("the application's screens did not follow the monitors");
    }

    // Shows the window on screen; none when it did not come.
    QWindow *open(Window window, QScreen *screen)
    {
        switch (window) {
        case Window::canvas: {
            input.moveTo(screen->geometry().center());
            delegate->capture(CaptureAction::areaToCanvas);
            CaptureSession *session = nullptr;
            const auto overlayUp = [&] {
                session = CaptureSession::currentSession();
                if (!session)
                    return false;
                for (OverlayWindow *w : session->windows())
                    if (w->isVisible() && w->isKey() && w->frame() == screen->geometry())
                        return true;
                return false;
            };
            if (!QTest::qWaitFor(overlayUp, 10000))
                return nullptr;
            input.keyDown(XK_f);
            input.keyUp(XK_f);
            if (!QTest::qWaitFor([&] { return session->canvasWindow() && session->canvasWindow()->isVisible(); }, 10000))
                return nullptr;
            return session->canvasWindow()->windowHandle();
        }
        case Window::settings: {
            // A first show opens where the pointer is.
            input.moveTo(screen->geometry().center());
            input.sync();
            QQuickView *view = delegate->settingsWindow()->window();
            view->setScreen(screen);
            delegate->openSettings();
            return view;
        }
        case Window::welcome: {
            // It too opens where the pointer is.
            input.moveTo(screen->geometry().center());
            input.sync();
            QQuickView *view = delegate->welcomeWindow()->window();
            delegate->openWelcome();
            return view;
        }
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        if (!displayStarted)
            QSKIP("no private X server (Xvfb and openbox are needed)");
        QVERIFY(input.isValid());
        monitors = TestMonitors::list();
        Preferences::shared().setValue(QStringLiteral("onboarding.done"), true);
        Preferences::shared().setValue(QStringLiteral("onboarding.permissionsSeen"), true);
        delegate = std::make_unique<AppDelegate>(QStringList{"quillet"});
        delegate->clipboardPicture = [] { return false; };
        delegate->trayAvailable = [] { return true; };
        delegate->applicationDidFinishLaunching();
    }

    void cleanupTestCase()
    {
        delegate.reset();
        TestMonitors::restore(monitors);
    }

    void framesInsideTheFreeArea_data()
    {
        QTest::addColumn<bool>("two");
        QTest::addColumn<Where>("where");
        QTest::addColumn<Window>("window");
        QTest::addColumn<bool>("panelFirst");
        const std::pair<const char *, Window> windows[] = {
            {"canvas from F", Window::canvas}, {"settings", Window::settings}, {"welcome", Window::welcome}};
        for (const auto &[name, window] : windows) {
            QTest::addRow("one monitor, panel at the top: %s", name) << false << Where::top << window << false;
            QTest::addRow("one monitor, panel at the bottom: %s", name) << false << Where::bottom << window << false;
            for (const bool first : {false, true}) {
                // A panel there first: the screens come while it runs (as at a start with the
                // panel up, or a monitor plugged in); else the panel comes to the screens.
                const char *when = first ? ", there first" : "";
                QTest::addRow("two monitors, panel at the top%s: %s", when, name) << true << Where::top << window << first;
                QTest::addRow("two monitors, panel at the bottom%s: %s", when, name)
                    << true << Where::bottom << window << first;
                QTest::addRow("two monitors, panel on the second%s: %s", when, name)
                    << true << Where::second << window << first;
            }
        }
    }
    void framesInsideTheFreeArea()
    {
        QFETCH(bool, two);
        QFETCH(Where, where);
        QFETCH(Window, window);
        QFETCH(bool, panelFirst);
        const QRect monitor = !two ? smallMonitor
                              : where == Where::second ? QRect(1920, 0, 1280, 1024)
                                                       : QRect(0, 0, 1920, 1080);
        // The panel, and the part of its monitor it leaves free. A 32 px bar on the small monitor,
        // where the settings window only just fits under it; on the pair, a bar taller than the
        // 50 pt the canvas keeps from the visible frame's edges.
        const int panelHeight = two ? 200 : 32;
        QRect bar, free = monitor;
        PlainXClient::Strut strut{};
        const uint32_t start = uint32_t(monitor.left()), end = uint32_t(monitor.right());
        if (where == Where::top) {
            bar = QRect(monitor.left(), monitor.top(), monitor.width(), panelHeight);
            free.setTop(bar.bottom() + 1);
            strut = {0, 0, uint32_t(bar.bottom() + 1), 0, 0, 0, 0, 0, start, end, 0, 0};
        } else {
            bar = QRect(monitor.left(), monitor.bottom() + 1 - panelHeight, monitor.width(), panelHeight);
            free.setBottom(bar.top() - 1);
            strut = {0, 0, 0, uint32_t(rootSize.height() - bar.top()), 0, 0, 0, 0, 0, 0, start, end};
        }
        if (panelFirst)
            panel = x.panel(bar, strut);
        if (const QString why = setMonitors(two); !why.isEmpty())
            QSKIP(qPrintable(why));
        QScreen *screen = screenAt(monitor);
        QVERIFY(screen);
        if (!panelFirst) {
            QCOMPARE(WorkArea::of(screen), screen->geometry());
            panel = x.panel(bar, strut);
        }
        QTRY_COMPARE_WITH_TIMEOUT(WorkArea::of(screen), free, 5000);

        QWindow *shown = open(window, screen);
        QVERIFY(shown);
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        const xcb_window_t w = xcb_window_t(shown->winId());
        // As the X server has it once the window manager has framed it where Qt put it.
        QRect frame, client;
        QTRY_VERIFY2_WITH_TIMEOUT(!(frame = x.frame(w, &client)).isEmpty() && client == shown->geometry(),
                                  qPrintable(QStringLiteral("the server has %1,%2 %3x%4, Qt %5,%6 %7x%8")
                                                 .arg(client.x()).arg(client.y()).arg(client.width())
                                                 .arg(client.height()).arg(shown->x()).arg(shown->y())
                                                 .arg(shown->width()).arg(shown->height())),
                                  5000);
        QVERIFY2(free.contains(frame), qPrintable(QStringLiteral("frame %1,%2 %3x%4 outside %5,%6 %7x%8")
                                                      .arg(frame.x()).arg(frame.y()).arg(frame.width())
                                                      .arg(frame.height()).arg(free.x()).arg(free.y())
                                                      .arg(free.width()).arg(free.height())));
    }

    // Each case ends with the panel gone (and the application seeing it go) and no window open.
    void cleanup()
    {
        if (CaptureSession *session = CaptureSession::currentSession())
            session->end(false);
        QTRY_VERIFY(!CaptureSession::currentSession());
        delegate->settingsWindow()->window()->hide();
        delegate->welcomeWindow()->window()->close();
        if (panel) {
            x.destroy(panel);
            panel = 0;
            for (QScreen *s : QGuiApplication::screens())
                QTRY_COMPARE_WITH_TIMEOUT(WorkArea::of(s), s->geometry(), 5000);
        }
    }
};

QUILLET_TEST_MAIN_EARLY_DISPLAY(TestWorkAreaX11, rootSize, displayStarted)

#include "tst_workarea_x11.moc"
