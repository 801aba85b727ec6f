/*
 * Checks how the application delegate turns capture actions and launches into sessions, toasts,
 * alerts, log lines and a capture count, using a fake screen source with one 800x600 display.
 * Before each case, init clears the current session and the last area. It then builds a fresh
 * delegate over the fake, swaps its alert and clipboard hooks for test ones, and deletes the
 * capture log and the capture count. Cases then read results from the toast text, the fake's
 * recorded grab calls, the alerts list and the capture log.
 */
#include "launch/AppDelegate.h"

#include "app/ActivityLog.h"
#include "app/ChromeViews.h"
#include "app/HotKeyCenter.h"
#include "app/PreferenceReaders.h"
#include "app/Toast.h"
#include "capture/CaptureSession.h"
#include "capture/OverlayView.h"
#include "capture/OverlayWindow.h"
#include "platform/Preferences.h"
#include "platform/fake/FakeScreenSource.h"

#include "TestEnv.h"
#include "ToastText.h"

#include <QAction>
#include <QFile>
#include <QJsonObject>

namespace {

// Returns an empty list when the log cannot be opened, which is the state init leaves until a
// capture writes one.
QList<QByteArray> captureLogLines()
{
    QFile f(ActivityLog::captureLogPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    // A trailing newline makes split yield an empty last element, so empty entries are dropped to
    // make the size equal the number of logged captures.
    lines.removeAll(QByteArray());
    return lines;
}
} // namespace

class TestDispatch : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeScreenSource> fake;
    std::unique_ptr<AppDelegate> delegate;
    // Texts the delegate's alert hook received; init clears it, so a count counts one case only.
    QStringList alerts;

private slots:
    void init()
    {
        CaptureSession::setCurrentSession(nullptr);
        CaptureSession::lastArea.reset();
        fake = std::make_shared<FakeScreenSource>();
        // Display id 11 is the one the frames, finishGrab and failingDisplays later refer to.
        fake->screenList = {{11, "A", QRect(0, 0, 800, 600), 1.0, QRect()}};
        fake->contentValue.displays = {{11, QRect(0, 0, 800, 600)}};
        fake->contentValue.applications = {QCoreApplication::applicationPid()};
        delegate = std::make_unique<AppDelegate>(QStringList{"quillet"}, fake);
        alerts.clear();
        // Alerts are recorded rather than shown, and the clipboard always reports no picture,
        // which the markUpClipboard row relies on.
        delegate->showAlert = [this](const QString &text) { alerts.append(text); };
        delegate->clipboardPicture = [] { return false; };
        // Both are removed so the one log line and the count of 1 checked later come from the
        // current case alone.
        QFile::remove(ActivityLog::captureLogPath());
        Preferences::shared().remove(QStringLiteral("melt.captures"));
    }
    void cleanup()
    {
        // The current session is static, so it is cleared here as well as in init, keeping one
        // case's session from being current in the next.
        CaptureSession::setCurrentSession(nullptr);
        delegate.reset();
    }

    // A shot being added whose overlay has not got the keyboard hears no Escape: any capture
    // shortcut then takes the user back to the canvas (here the overlays never get it, as no
    // window takes a keyboard grab on this platform).
    void aShortcutLeavesAShotWithoutTheKeyboard()
    {
        QImage picture(800, 600, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        const QList<FrozenFrame> frames{{fake->screenList.first(), picture}};
        auto *canvas = new CaptureSession(frames, std::nullopt, OverlayViewHost::Mode::Canvas);
        CaptureSession::setCurrentSession(canvas);
        auto *child = new CaptureSession(frames, std::nullopt, OverlayViewHost::Mode::AddShot);
        canvas->setChild(child);
        child->show();
        // The precondition this case depends on: the shown add-shot session's first window does
        // not hold the keyboard.
        QVERIFY(!child->windows().isEmpty() && !child->windows().first()->holdsKeyboard());
        // The shortcut should drop the child and leave the canvas session current rather than
        // start a new one.
        delegate->capture(CaptureAction::areaToClipboard);
        QCOMPARE(canvas->child(), nullptr);
        QCOMPARE(CaptureSession::currentSession(), canvas);
    }

    void messagesWithoutACapture_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("text");
        QTest::newRow("repeat without area") << int(CaptureAction::repeatLastArea) << "No earlier area yet";
        QTest::newRow("reopen without history") << int(CaptureAction::reopenLast) << "Nothing to reopen yet";
        QTest::newRow("clipboard without picture") << int(CaptureAction::markUpClipboard) << "No image on the clipboard";
    }
    void messagesWithoutACapture()
    {
        QFETCH(int, action);
        QFETCH(QString, text);
        // The data column is an int, so the action is cast back to its enum here.
        delegate->capture(CaptureAction(action));
        QCOMPARE(toastText(), text);
        // No grab may happen when there is nothing to act on.
        QVERIFY(fake->grabCalls.isEmpty());
        QVERIFY(!CaptureSession::currentSession());
    }

    void twoPressesStartOneFreeze()
    {
        // With manual grabs the freeze stays unfinished until finishGrab, so the second press
        // below arrives mid-capture.
        fake->manualGrabs = true;
        delegate->capture(CaptureAction::areaToClipboard);
        QTRY_COMPARE(fake->grabCalls.size(), 1);
        QVERIFY(delegate->isCapturing());
        delegate->capture(CaptureAction::areaToClipboard);
        QTest::qWait(50);
        // After 50 ms the second press must still not have started another grab.
        QCOMPARE(fake->grabCalls.size(), 1);

        // Completes the grab of the only display, which lets the session open.
        fake->finishGrab(11);
        QTRY_VERIFY(CaptureSession::currentSession() != nullptr);
        QVERIFY(!delegate->isCapturing());
        QCOMPARE(CaptureSession::currentSession()->mode(), OverlayViewHost::Mode::Clipboard);
        QCOMPARE(captureLogLines().size(), 1);
        // The log line ends with the number of displays and each display's pixel size, here the
        // single 800x600 one.
        QVERIFY(captureLogLines().first().contains(" displays=1 pixels=800x600"));
        // "overlay up" is timed once the overlays have drawn their first frames.
        const QList<OverlayView *> views = CaptureSession::currentSession()->views();
        QVERIFY(!views.isEmpty());
        for (const OverlayView *view : views)
            QVERIFY(view && view->hasDrawn());
        QVERIFY(delegate->lastItem()->text().startsWith("Last: frozen in "));
        // The count is 1 because init removed it before this one capture.
        QCOMPARE(Preferences::shared().intValue("melt.captures"), std::optional<qint64>(1));

        // With the session open, a clipboard capture is ignored and a canvas capture does not
        // start a new session.
        CaptureSession *session = CaptureSession::currentSession();
        delegate->capture(CaptureAction::areaToClipboard);
        delegate->capture(CaptureAction::repeatLastArea);
        QTest::qWait(50);
        // Neither call may have grabbed again nor replaced the open session.
        QCOMPARE(fake->grabCalls.size(), 1);
        QCOMPARE(CaptureSession::currentSession(), session);
    }

    void failedFreezeShowsTheAlert()
    {
        // The grab of the only display fails with this reason, so the freeze cannot finish.
        fake->failingDisplays.insert(11, QStringLiteral("the display went away"));
        delegate->capture(CaptureAction::areaToCanvas);
        QTRY_COMPARE(alerts.size(), 1);
        QVERIFY(!delegate->isCapturing());
        QVERIFY(!CaptureSession::currentSession());
        // A failed freeze writes no capture log line.
        QVERIFY(captureLogLines().isEmpty());
    }

    void openAppSaysHowToCapture_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QString>("text");
        // Undefined means the key is removed and the default shortcut is used; a stored object is
        // the user's own shortcut; an empty string means the shortcut was removed, so the toast
        // suggests capturing an area instead.
        QTest::newRow("default") << QJsonValue(QJsonValue::Undefined)
                                 << "Nothing captured yet. Press Ctrl+Shift+2 to take a shot.";
        QTest::newRow("own") << QJsonValue(QJsonObject{{"keyCode", 20}, {"modifiers", 8}, {"key", "3"}})
                             << "Nothing captured yet. Press Ctrl+3 to take a shot.";
        QTest::newRow("removed") << QJsonValue(QString())
                                 << "Nothing captured yet. Capture an area to start.";
    }
    void openAppSaysHowToCapture()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(QString, text);
        const QString key = HotKeyCenter::preferenceKey(CaptureAction::areaToCanvas);
        // Removing the key, rather than storing an undefined value, is what lets the default
        // apply.
        if (stored.isUndefined())
            Preferences::shared().remove(key);
        else
            Preferences::shared().setValue(key, stored);
        delegate->openApp();
        QCOMPARE(toastText(), text);
    }

    void launchShowsTheWelcomeUnlessDemo_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("onboarded");
        QTest::addColumn<int>("welcomes");
        QTest::newRow("first start") << QStringList{"quillet"} << false << 1;
        QTest::newRow("onboarded") << QStringList{"quillet"} << true << 0;
        QTest::newRow("demo skips it") << QStringList{"quillet", "--demo"} << false << 0;
        QTest::newRow("settings ends the launch") << QStringList{"quillet", "--settings", "about"} << false << 0;
        QTest::newRow("welcome page") << QStringList{"quillet", "--welcome", "done"} << true << 1;
    }
    void launchShowsTheWelcomeUnlessDemo()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, onboarded);
        QFETCH(int, welcomes);
        Preferences::shared().setValue(QStringLiteral("onboarding.done"), onboarded);
        // Each row gets its own delegate, since the arguments are fixed at construction; the
        // fixture's delegate is not used.
        AppDelegate launched(args, fake);
        int shown = 0;
        launched.showWelcome = [&shown] { ++shown; };
        launched.keysCanBeSynthesized = [] { return true; }; // no XTest on the offscreen platform
        launched.applicationDidFinishLaunching();
        QCOMPARE(shown, welcomes);
        QCOMPARE(launched.demo(), args.contains("--demo"));
        QVERIFY(launched.menus() != nullptr);
    }

    void waylandSessionIsNamed()
    {
        // The variable is unset before the checks, so a failing check still leaves it clear for
        // later cases.
        qputenv("XDG_SESSION_TYPE", "wayland");
        AppDelegate launched({"quillet", "--demo"}, fake);
        launched.applicationDidFinishLaunching();
        qunsetenv("XDG_SESSION_TYPE");
        QVERIFY(toastText().startsWith(QStringLiteral("Quillet™ captures X11 sessions only")));
        QFile log(ActivityLog::logPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("launch: this is a Wayland session (XDG_SESSION_TYPE=wayland"));
    }

    void timingLine()
    {
        QImage a(1920, 1080, QImage::Format_RGB32), b(1280, 1024, QImage::Format_RGB32);
        // 0.0841 s and 0.1153 s appear as 84 ms and 115 ms; the pixel sizes follow the frames'
        // order, a then b.
        const QString timing = delegate->logCaptureTiming({{{}, a}, {{}, b}}, 0.0841, 0.1153);
        QCOMPARE(timing, QStringLiteral("frozen in 84 ms, overlay up in 115 ms"));
        QCOMPARE(captureLogLines().size(), 1);
        QVERIFY(captureLogLines().first().endsWith(
            " frozen in 84 ms, overlay up in 115 ms displays=2 pixels=1920x1080,1280x1024"));
    }
};

QUILLET_TEST_MAIN(TestDispatch)
#include "tst_dispatch.moc"
