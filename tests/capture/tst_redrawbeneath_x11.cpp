#include "platform/linux/X11ScreenSource.h"

#include "platform/linux/X11ClientWindows.h"
#include "platform/linux/X11Props.h"

#include "RealCompositor.h"
#include "RedrawingClient.h"
#include "TestEnv.h"

#include <QWidget>

#include <memory>

namespace {

template<typename T>
bool settled(const QFuture<T> &f)
{
    return QTest::qWaitFor([&] { return f.isFinished(); }, 10000) && f.resultCount() == 1;
}

} // namespace

// Our windows are left out of a grab over another client's window, which has to draw again what
// ours covered: the grab waits until it has (and no longer), or for the time allowed when it
// never does, and shows what the client drew there, never the server's background fill. Ours
// stay mapped meanwhile: the window in front, the order of the windows and their frames are as
// they were, with or without a compositing manager.
class TestRedrawBeneathX11 : public QObject
{
    Q_OBJECT

private slots:
    void grabShowsWhatTheClientBeneathDrew_data()
    {
        QTest::addColumn<bool>("managed");
        QTest::addColumn<bool>("oursManaged");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("inTwoSteps");
        QTest::addColumn<int>("settleMs");
        // The time allowed is far longer than the test waits where the client draws: only hearing
        // it draw ends those waits.
        QTest::newRow("draws at once") << false << false << 0 << false << 60000;
        QTest::newRow("draws after 20 ms") << false << false << 20 << false << 60000;
        QTest::newRow("draws in two steps") << false << false << 5 << true << 60000;
        QTest::newRow("framed by the window manager") << true << false << 20 << false << 60000;
        QTest::newRow("ours framed too") << true << true << 20 << false << 60000;
        QTest::newRow("never draws again") << false << false << -1 << false << 100;
    }
    void grabShowsWhatTheClientBeneathDrew()
    {
        QFETCH(bool, managed);
        QFETCH(bool, oursManaged);
        QFETCH(int, delayMs);
        QFETCH(bool, inTwoSteps);
        QFETCH(int, settleMs);
        RedrawingClient client({QRect(300, 200, 600, 400), managed, delayMs, inTwoSteps});
        QVERIFY(client.isValid());
        if (managed && !client.framed() && !QTest::qWaitFor([&] { return client.framed(); }, 3000))
            QSKIP("needs a window manager that frames its windows");
        // Shown, drawn, and (when managed) placed in its frame.
        QTRY_COMPARE(client.pixel(client.area().center()), RedrawingClient::drawn);
        const QRect area = client.area();
        QVERIFY(area.topLeft() != QPoint(0, 0));

        QWidget mine(nullptr, oursManaged ? Qt::Window : Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        mine.setStyleSheet("background: #ff0000");
        mine.setGeometry(area.adjusted(60, 40, -60, -40));
        mine.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mine));
        QTest::qWait(50);
        // Where the window manager put it, and without its frame (which shows no red).
        const QRect ours = mine.geometry();
        QVERIFY(area.contains(mine.frameGeometry()));
        QTRY_COMPARE(client.pixel(ours.center()), QRgb(0xff0000));

        X11ScreenSource source(X11ScreenSource::Options{true, settleMs});
        const auto content = source.content();
        QVERIFY(settled(content));
        const ScreenDisplay display = content.result().displays.value(0);
        QVERIFY(display.pixelRect.contains(ours));
        QImage image;
        {
            const auto leftOut = source.leaveOut({QCoreApplication::applicationPid()});
            QVERIFY(settled(leftOut));
            // Left out, not hidden: the window manager never hears of it.
            QVERIFY(mine.isVisible());
            const auto grab = source.grabDisplay(display);
            QVERIFY(settled(grab));
            image = grab.result();
        }
        // On screen again once the grab is done with it.
        QTRY_COMPARE(client.pixel(ours.center()), QRgb(0xff0000));

        const uint32_t expected = delayMs >= 0 ? RedrawingClient::drawn : RedrawingClient::fill;
        for (int y = ours.top(); y <= ours.bottom(); y += 9) {
            for (int x = ours.left(); x <= ours.right(); x += 9) {
                const QPoint p = QPoint(x, y) - display.pixelRect.topLeft();
                QCOMPARE(image.pixel(p) & 0xffffff, expected);
            }
        }
    }

    void oursStayInPlace_data()
    {
        QTest::addColumn<bool>("composited");
        QTest::newRow("no compositing manager") << false;
        QTest::newRow("a compositing manager") << true;
    }
    void oursStayInPlace()
    {
        QFETCH(bool, composited);
        RedrawingClient client({QRect(300, 200, 600, 400), true, 0, false});
        QVERIFY(client.isValid());
        if (!QTest::qWaitFor([&] { return client.framed(); }, 3000))
            QSKIP("needs a window manager that frames its windows");
        QTRY_COMPARE(client.pixel(client.area().center()), RedrawingClient::drawn);
        std::unique_ptr<RealCompositor> compositor;
        if (composited) {
            compositor = std::make_unique<RealCompositor>();
            if (!compositor->problem().isEmpty())
                QSKIP(qPrintable(compositor->problem()));
        }

        QWidget mine;
        mine.setStyleSheet("background: #ff0000");
        mine.setGeometry(client.area().adjusted(60, 40, -60, -40));
        mine.show();
        QVERIFY(QTest::qWaitForWindowActive(&mine));
        const QRect ours = mine.geometry();
        QTRY_COMPARE(client.pixel(ours.center()), QRgb(0xff0000));
        const xcb_window_t window = xcb_window_t(mine.winId());
        const auto stacking = [] {
            return X11Props::values(X11Props::root(), X11Props::atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
        };
        const auto active = [] {
            return X11Props::value(X11Props::root(), X11Props::atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
        };
        const auto frame = [window] { return X11ClientWindows::topLevelOf(X11Props::connection(), X11Props::root(), window); };
        QTRY_COMPARE(active(), std::optional<quint32>(window));
        const auto stackedBefore = stacking();
        const xcb_window_t frameBefore = frame();
        QVERIFY(frameBefore != window);

        X11ScreenSource source;
        const auto content = source.content();
        QVERIFY(settled(content));
        const ScreenDisplay display = content.result().displays.value(0);
        QImage image;
        {
            const auto leftOut = source.leaveOut({QCoreApplication::applicationPid()});
            QVERIFY(settled(leftOut));
            const auto grab = source.grabDisplay(display);
            QVERIFY(settled(grab));
            image = grab.result();
        }
        QCOMPARE(image.pixel(ours.center() - display.pixelRect.topLeft()) & 0xffffff, RedrawingClient::drawn);
        QTRY_COMPARE(client.pixel(ours.center()), QRgb(0xff0000));
        QCOMPARE(frame(), frameBefore);
        QCOMPARE(stacking(), stackedBefore);
        QCOMPARE(active(), std::optional<quint32>(window));
        QVERIFY(mine.isActiveWindow());
        // Nothing of the leaving out is left on our windows.
        for (const xcb_window_t w : {window, frameBefore})
            QVERIFY(!X11Props::value(w, X11Props::atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL));
    }
};

QUILLET_TEST_MAIN(TestRedrawBeneathX11)
#include "tst_redrawbeneath_x11.moc"
