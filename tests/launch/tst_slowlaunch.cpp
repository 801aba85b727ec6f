// A later start while the first copy is still launching (slowed down here, as on a loaded
// machine) is answered at once and handed over; the first copy acts on it once its launch is
// done, in the order the starts came.
#include "AppUnderTest.h"
#include "RealApp.h"
#include "TestEnv.h"

#include "launch/SingleInstance.h"

#include <QProcess>
#include <QScopeGuard>

namespace {
QByteArray appLog() { return AppUnderTest::readFile(AppUnderTest::logDir() + "/app.log"); }
} // namespace

class TestSlowLaunch : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TestEnv::prepare();
        QVERIFY(RealApp::markWelcomed());
    }

    void aStartDuringTheLaunchIsHandedOver()
    {
        // Longer than a later start waits for an answer.
        constexpr int slowMs = SingleInstance::answerTimeoutMs + 3000;
        // One copy per runtime folder, no X server to mark; a bare session without a runtime
        // folder, whose toolkit word about it is not passed on. This process looks there too.
        const QByteArray display = qgetenv("DISPLAY"), runtime = qgetenv("XDG_RUNTIME_DIR");
        const auto restore = qScopeGuard([&] {
            qputenv("DISPLAY", display);
            qputenv("XDG_RUNTIME_DIR", runtime);
        });
        qunsetenv("DISPLAY");
        qunsetenv("XDG_RUNTIME_DIR");
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QProcessEnvironment slowed = env;
        slowed.insert("QUILLET_TEST_SLOW_LAUNCH_MS", QString::number(slowMs));
        QProcess first;
        first.setProcessEnvironment(slowed);
        first.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        first.start(AppUnderTest::appPath(), {});
        QVERIFY(first.waitForStarted());
        const auto stop = qScopeGuard([&first] { AppUnderTest::stop(first); });
        // Claimed: it listens, and is still launching.
        QTRY_VERIFY_WITH_TIMEOUT(SingleInstance::runningPid() == first.processId(), 20000);
        QVERIFY(!appLog().contains("launch: started"));

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(AppUnderTest::appPath(), {"--reopen"});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());
        QCOMPARE(second.readAllStandardError(), QByteArray());
        QVERIFY(!appLog().contains("launch: started")); // handed over while the first still launched

        // Acted on once the launch is done, not before.
        QTRY_VERIFY_WITH_TIMEOUT(appLog().contains("launch: a second start handed over --reopen"), 30000);
        const QByteArray log = appLog();
        QVERIFY2(log.indexOf("launch: started") >= 0
                     && log.indexOf("launch: started") < log.indexOf("launch: a second start handed over --reopen"),
                 log.constData());
        QCOMPARE(first.state(), QProcess::Running);
        const QByteArray said = first.readAllStandardError();
        QVERIFY2(!said.contains("XDG_RUNTIME_DIR"), said.constData());
        QCOMPARE(RealApp::runningCopies(), QList<qint64>{first.processId()});
    }
};

QUILLET_TEST_MAIN(TestSlowLaunch)
#include "tst_slowlaunch.moc"
