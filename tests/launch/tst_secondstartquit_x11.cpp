// A start while the running copy quits, by any road, with its canvas being saved (slowed here, as
// a large canvas slows it): the start is never told it was handed over to a copy that then ends
// without acting on it. It waits for the copy to end and takes its place, with its settings
// window.
#include "CanvasOfAPicture.h"
#include "ProcessWindows.h"
#include "RealApp.h"
#include "TestEnv.h"

#include <QProcess>

#include <csignal>

namespace {
constexpr uint32_t XK_Control_L = 0xffe3, XK_q = 0x71;

QByteArray appLog() { return AppUnderTest::readFile(AppUnderTest::logDir() + "/app.log"); }

// Whether the process shows a window with that title.
bool shows(const CanvasApp::Desktop &desktop, qint64 pid, const QString &title)
{
    for (xcb_window_t w : ProcessWindows::managedShown(pid))
        if (desktop.title(w) == title)
            return true;
    return false;
}
} // namespace

class TestSecondStartQuitX11 : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TestEnv::prepare();
        QVERIFY(RealApp::markWelcomed());
    }

    void aStartDuringTheQuitTakesThePlaceOfTheCopy_data()
    {
        QTest::addColumn<QString>("quit");
        QTest::newRow("--quit") << "--quit";
        QTest::newRow("SIGTERM") << "SIGTERM";
        QTest::newRow("Ctrl+Q") << "Ctrl+Q";
    }
    void aStartDuringTheQuitTakesThePlaceOfTheCopy()
    {
        QFETCH(QString, quit);
        XTestInput input;
        QVERIFY(input.isValid());
        input.moveTo(QPoint(400, 400));
        CanvasOfAPicture c;
        QProcessEnvironment slowed = QProcessEnvironment::systemEnvironment();
        slowed.insert("QUILLET_TEST_SLOW_QUIT_MS", "3000");
        c.app.setProcessEnvironment(slowed);
        const QString problem = c.open();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QTRY_VERIFY_WITH_TIMEOUT(appLog().contains("launch: started"), 20000);

        QProcess quitter;
        if (quit == QLatin1String("--quit"))
            quitter.start(AppUnderTest::appPath(), {"--quit"});
        else if (quit == QLatin1String("SIGTERM"))
            ::kill(pid_t(c.app.processId()), SIGTERM);
        else
            input.chord({XK_Control_L}, XK_q);
        QTRY_VERIFY_WITH_TIMEOUT(appLog().contains("test: the quit is slowed"), 15000);

        // Inside the gap: the copy has begun to quit and has not ended.
        QProcess later;
        later.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        later.start(AppUnderTest::appPath(), {"--settings", "about"});
        QVERIFY(later.waitForStarted());
        const auto stop = qScopeGuard([&later] { AppUnderTest::stop(later); });
        QVERIFY(c.app.waitForFinished(30000));
        QCOMPARE(c.app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(c.app.exitCode(), 0);
        if (quit == QLatin1String("--quit")) {
            QVERIFY(quitter.waitForFinished(30000));
            QCOMPARE(quitter.exitCode(), 0);
        }

        // The start runs on as the one copy and shows what it was asked for.
        QTRY_VERIFY_WITH_TIMEOUT(shows(c.desktop, later.processId(), QStringLiteral("Quillet™ Settings (about)")),
                                 30000);
        QCOMPARE(later.state(), QProcess::Running);
        QCOMPARE(RealApp::runningCopies(), QList<qint64>{later.processId()});
        QVERIFY2(later.readAllStandardOutput().contains("Quillet™ is quitting: this start waits until it has ended"),
                 appLog().right(800).constData());
        // The quitting copy was handed nothing, and kept its canvas.
        QVERIFY(!appLog().contains("launch: a second start handed over"));
        const std::optional<QStringList> kinds = keptKinds();
        QVERIFY(kinds);
    }
};

QUILLET_TEST_MAIN(TestSecondStartQuitX11)
#include "tst_secondstartquit_x11.moc"
