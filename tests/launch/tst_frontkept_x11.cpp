// A capture leaves the desktop as it found it: our settings or welcome window over another
// program's window stays over it, and the window that was active is active again, after a
// capture to the clipboard or into a canvas, copied or cancelled. The canvas logs the application
// the user was in as the one in front: the other program when it was in front.
#include "../canvas/CanvasApp.h"
#include "RealApp.h"
#include "TestEnv.h"
#include "WindowManagerView.h"

#include "platform/linux/X11Props.h"

#include <QProcess>
#include <QWidget>

namespace {
constexpr uint32_t XK_Control_L = 0xffe3, XK_Shift_L = 0xffe1, XK_Super_L = 0xffeb, XK_2 = 0x32,
                   XK_Return = 0xff0d, XK_Escape = 0xff1b;
using CanvasApp::Desktop;
using CanvasApp::logCount;

enum class Ending { copy, cancel };

// The text of the last "canvas opened" line of the activity log: the application in front.
QString loggedFront()
{
    const QString log = QString::fromUtf8(AppUnderTest::readFile(AppUnderTest::logDir() + QStringLiteral("/app.log")));
    const QString mark = QStringLiteral("canvas opened (in front: ");
    const qsizetype at = log.lastIndexOf(mark);
    if (at < 0)
        return {};
    const qsizetype from = at + mark.size();
    return log.mid(from, log.indexOf(QLatin1Char(')'), from) - from);
}
} // namespace

Q_DECLARE_METATYPE(Ending)

class TestFrontKeptX11 : public QObject
{
    Q_OBJECT

    QProcess app;
    Desktop desktop;
    XTestInput input;
    std::unique_ptr<QWidget> other; // another program's window (this test's process)

    // Brings a window forward as a pager or a taskbar would.
    void activate(xcb_window_t window)
    {
        const quint32 data[5] = {2, XCB_CURRENT_TIME, 0, 0, 0};
        X11Props::sendToRoot(window, X11Props::atom("_NET_ACTIVE_WINDOW"), data);
    }

    // The managed window whose title begins so, or 0.
    xcb_window_t titled(const QString &start) const
    {
        for (quint32 w : desktop.values(desktop.root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW))
            if (desktop.title(w).startsWith(start))
                return w;
        return 0;
    }

    xcb_window_t active() const
    {
        return desktop.values(desktop.root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW).value(0);
    }

    // The two windows, bottom to top, as the window manager stacks them.
    QList<quint32> stacked(xcb_window_t ours) const
    {
        QList<quint32> out;
        for (quint32 w : desktop.values(desktop.root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW))
            if (w == ours || w == xcb_window_t(other->winId()))
                out << w;
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(input.isValid());
        QVERIFY(RealApp::markWelcomed());
        other = std::make_unique<QWidget>();
        other->setWindowTitle(QStringLiteral("Other program"));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        other->setGeometry(screen.adjusted(40, 40, -40, -40));
        other->show();
        QVERIFY(QTest::qWaitForWindowExposed(other.get()));
    }

    void cleanup() { AppUnderTest::stop(app); }

    void windowsStayAsTheyWere_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("oursInFront");
        QTest::addColumn<bool>("clipboard");
        QTest::addColumn<Ending>("ending");
        const QStringList settings{"--settings", "general"}, welcome{"--welcome", "done"};
        const QString settingsTitle = QStringLiteral("Quillet™ Settings"), welcomeTitle = QStringLiteral("Welcome to Quillet™");
        for (const auto &[name, arguments, title] :
             {std::tuple{"settings", settings, settingsTitle}, std::tuple{"welcome", welcome, welcomeTitle}}) {
            QTest::addRow("%s in front, clipboard, copy", name) << arguments << title << true << true << Ending::copy;
            QTest::addRow("%s in front, clipboard, cancel", name) << arguments << title << true << true << Ending::cancel;
            QTest::addRow("%s in front, markup, copy", name) << arguments << title << true << false << Ending::copy;
            QTest::addRow("%s in front, markup, cancel", name) << arguments << title << true << false << Ending::cancel;
        }
        QTest::newRow("other in front, markup, copy") << settings << settingsTitle << false << false << Ending::copy;
        QTest::newRow("other in front, markup, cancel") << settings << settingsTitle << false << false << Ending::cancel;
    }
    void windowsStayAsTheyWere()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, title);
        QFETCH(bool, oursInFront);
        QFETCH(bool, clipboard);
        QFETCH(Ending, ending);

        const int started = logCount("app.log", "launch: started");
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(AppUnderTest::appPath(), arguments);
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(logCount("app.log", "launch: started") > started, 15000);
        xcb_window_t ours = 0;
        QTRY_VERIFY_WITH_TIMEOUT((ours = titled(title)) != 0, 15000);
        const xcb_window_t theirs = xcb_window_t(other->winId());
        const xcb_window_t front = oursInFront ? ours : theirs;
        // A window just opened may still be given the front by the window manager after the
        // request (a loaded machine maps it late): the front is asked for again until it stays.
        const auto inFront = [&] { return active() == front && desktop.focus() == front && stacked(ours).value(1) == front; };
        bool settled = false;
        for (int asked = 0; asked < 5 && !settled; ++asked) {
            activate(front);
            settled = QTest::qWaitFor(inFront, 3000) && WindowManagerView().caughtUp() && inFront();
        }
        QVERIFY2(settled, qPrintable(QStringLiteral("active 0x%1, focus 0x%2, ours 0x%3, theirs 0x%4")
                                         .arg(active(), 0, 16).arg(desktop.focus(), 0, 16).arg(ours, 0, 16).arg(theirs, 0, 16)));
        const QList<quint32> stackedBefore = stacked(ours);
        QCOMPARE(stackedBefore.size(), 2);

        // The capture, and its end.
        const int captures = logCount("capture.log", "\n");
        const int closed = logCount("app.log", "canvas closed");
        const int opened = logCount("app.log", "canvas opened");
        input.moveTo(QPoint(300, 300));
        if (clipboard)
            input.chord({XK_Control_L, XK_Shift_L, XK_Super_L}, XK_2);
        else
            input.chord({XK_Control_L, XK_Shift_L}, XK_2);
        QTRY_VERIFY_WITH_TIMEOUT(logCount("capture.log", "\n") > captures && desktop.keyboardTaken(), 10000);
        if (clipboard && ending == Ending::cancel) {
            input.chord({}, XK_Escape);
        } else {
            input.drag(QPoint(300, 300), QPoint(500, 450));
            if (!clipboard) {
                QVERIFY(CanvasApp::focusedCanvas(desktop));
                QTRY_VERIFY_WITH_TIMEOUT(logCount("app.log", "canvas opened") > opened, 5000);
                input.chord({}, ending == Ending::copy ? XK_Return : XK_Escape);
                // A first Escape may only end what the canvas had begun.
                if (ending == Ending::cancel
                    && !QTest::qWaitFor([&] { return logCount("app.log", "canvas closed") > closed; }, 2000))
                    input.chord({}, XK_Escape);
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(logCount("app.log", "canvas closed") > closed, 5000);

        // The same window active and holding the keyboard, the same order, once the capture's
        // windows are gone.
        QTRY_VERIFY_WITH_TIMEOUT(!desktop.keyboardTaken() && active() == front && desktop.focus() == front
                                     && stacked(ours) == stackedBefore,
                                 10000);
        if (!clipboard) {
            const QString logged = loggedFront();
            const QByteArray wmClass = X11Props::bytes(theirs, XCB_ATOM_WM_CLASS).value_or(QByteArray());
            const QString otherName = QString::fromLocal8Bit(wmClass.split('\0').value(1));
            QVERIFY(!otherName.isEmpty());
            if (oursInFront) {
                QVERIFY2(logged != otherName && logged != QLatin1String("nothing"), qPrintable(logged));
            } else {
                QCOMPARE(logged, otherName);
            }
        }
    }
};

QUILLET_TEST_MAIN(TestFrontKeptX11)
#include "tst_frontkept_x11.moc"
