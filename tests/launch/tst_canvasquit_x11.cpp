// Ctrl+Q in a canvas of the real application: the main menu's Quit, reached from the canvas,
// ends the application as any quit does, with the arrow just drawn kept in the history.
#include "CanvasOfAPicture.h"
#include "RealApp.h"
#include "TestEnv.h"

namespace {
constexpr uint32_t XK_Control_L = 0xffe3, XK_q = 0x71;
} // namespace

class TestCanvasQuitX11 : public QObject
{
    Q_OBJECT

private slots:
    void controlQQuitsFromTheCanvasKeepingItsWork()
    {
        QVERIFY(RealApp::markWelcomed());
        XTestInput input;
        QVERIFY(input.isValid());
        // The canvas opens on the display under the pointer: the first one, whose pixels are read.
        input.moveTo(QPoint(400, 400));
        CanvasOfAPicture c;
        const QString problem = c.open();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        c.drawArrow(input);
        input.chord({XK_Control_L}, XK_q);
        QVERIFY(c.app.state() == QProcess::NotRunning || c.app.waitForFinished(10000));
        QCOMPARE(c.app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(c.app.exitCode(), 0);
        QVERIFY(AppUnderTest::readFile(AppUnderTest::logDir() + QStringLiteral("/app.log")).contains(" quit\n"));
        const std::optional<QStringList> kinds = keptKinds();
        QVERIFY(kinds);
        QVERIFY2(kinds->contains(QStringLiteral("arrow")), qPrintable(kinds->join(u',')));
    }
};

QUILLET_TEST_MAIN(TestCanvasQuitX11)
#include "tst_canvasquit_x11.moc"
