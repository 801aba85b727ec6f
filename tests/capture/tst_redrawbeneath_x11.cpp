#include "platform/linux/X11ScreenSource.h"

#include "RedrawingClient.h"
#include "TestEnv.h"

#include <QWidget>

namespace {

template<typename T>
bool settled(const QFuture<T> &f)
{
    return QTest::qWaitFor([&] { return f.isFinished(); }, 10000) && f.resultCount() == 1;
}

} // namespace

// Our windows are hidden for a grab over another client's window, which has to draw again what
// ours covered: the grab waits until it has (and no longer), or for the time allowed when it
// never does, and shows what the client drew there, never the server's background fill.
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
            const auto hidden = source.leaveOut({QCoreApplication::applicationPid()});
            QVERIFY(settled(hidden));
            QVERIFY(!mine.isVisible());
            const auto grab = source.grabDisplay(display);
            QVERIFY(settled(grab));
            image = grab.result();
        }
        // Back once the grab is done with it.
        QTRY_VERIFY(mine.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&mine));

        const uint32_t expected = delayMs >= 0 ? RedrawingClient::drawn : RedrawingClient::fill;
        for (int y = ours.top(); y <= ours.bottom(); y += 9) {
            for (int x = ours.left(); x <= ours.right(); x += 9) {
                const QPoint p = QPoint(x, y) - display.pixelRect.topLeft();
                QCOMPARE(image.pixel(p) & 0xffffff, expected);
            }
        }
    }
};

QUILLET_TEST_MAIN(TestRedrawBeneathX11)
#include "tst_redrawbeneath_x11.moc"
