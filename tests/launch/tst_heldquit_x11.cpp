// The real application asked to quit by something other than its own windows (`quillet --quit`
// from a second start, SIGTERM) while another program holds the X server (a grab): it takes the
// quit in and keeps the canvas while the server is held, without waiting on the server, and ends
// once the server is let go, having lost nothing.
#include "CanvasOfAPicture.h"
#include "RealApp.h"
#include "TestEnv.h"
#include "X11ServerHeld.h"

#include <csignal>

class TestHeldQuitX11 : public QObject
{
    Q_OBJECT

private slots:
    void aQuitAskedWhileHeldEndsOnceLetGo_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("SIGTERM") << QStringLiteral("SIGTERM");
        QTest::newRow("--quit") << QStringLiteral("--quit");
    }
    void aQuitAskedWhileHeldEndsOnceLetGo()
    {
        QFETCH(QString, road);
        QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Vellum")).removeRecursively();
        QDir(AppUnderTest::logDir()).removeRecursively();
        QVERIFY(RealApp::markWelcomed());
        XTestInput input;
        QVERIFY(input.isValid());
        input.moveTo(QPoint(400, 400));
        CanvasOfAPicture c;
        const QString problem = c.open();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        c.drawArrow(input);
        const auto log = [] { return AppUnderTest::readFile(AppUnderTest::logDir() + QStringLiteral("/app.log")); };
        // The arrow is in the canvas (its autosave has it) before the server is held.
        QTRY_VERIFY_WITH_TIMEOUT(keptKinds().value_or(QStringList()).contains(QStringLiteral("arrow")), 10000);

        QProcess quitter;
        quitter.setProcessChannelMode(QProcess::ForwardedChannels);
        {
            ServerHeld hold;
            if (road == QLatin1String("SIGTERM"))
                ::kill(pid_t(c.app.processId()), SIGTERM);
            else
                quitter.start(AppUnderTest::appPath(), {QStringLiteral("--quit")});
            // While the server is held, the application takes the quit in, keeps the canvas and
            // says it waits for the server: its main thread was not held by the server.
            QVERIFY2(QTest::qWaitFor([&] { return log().contains("quit: the display server does not answer"); }, 15000),
                     log().constData());
            QVERIFY(!hold.released);
            QVERIFY(c.app.state() != QProcess::NotRunning);
        }
        // Let go, the quit ends as any quit does, and `quillet --quit` says so.
        QVERIFY(c.app.state() == QProcess::NotRunning || c.app.waitForFinished(20000));
        QCOMPARE(c.app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(c.app.exitCode(), 0);
        QVERIFY(log().contains(" quit\n"));
        if (road == QLatin1String("--quit")) {
            QVERIFY(quitter.state() == QProcess::NotRunning || quitter.waitForFinished(20000));
            QCOMPARE(quitter.exitCode(), 0);
        }
        const std::optional<QStringList> kinds = keptKinds();
        QVERIFY(kinds);
        QVERIFY2(kinds->contains(QStringLiteral("arrow")), qPrintable(kinds->join(u',')));
    }
};

QUILLET_TEST_MAIN(TestHeldQuitX11)
#include "tst_heldquit_x11.moc"
