// A later start while the running copy's main thread cannot take it (still launching, slowed down
// as on a loaded machine, or held by some work) for longer than the start waits: the start says so
// with status 1, and the copy, free again, never acts on it. A start after that is handed over and
// carried out once. Without a runtime folder, nothing of the copy's stays in the temporary folder.
#include "AppUnderTest.h"
#include "RealApp.h"
#include "TestEnv.h"

#include "launch/SingleInstance.h"

#include <QDir>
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

    void aStartTheCopyCannotTakeIsNotCarriedOut_data()
    {
        QTest::addColumn<QString>("hook");     // what holds the copy's main thread
        QTest::addColumn<QByteArray>("freed"); // the log line once it is free again
        QTest::newRow("while it launches") << "QUILLET_TEST_SLOW_LAUNCH_MS" << QByteArray("launch: started");
        QTest::newRow("while it is held") << "QUILLET_TEST_HOLD_MAIN_MS"
                                          << QByteArray("test: the main thread is free again");
    }
    void aStartTheCopyCannotTakeIsNotCarriedOut()
    {
        QFETCH(QString, hook);
        QFETCH(QByteArray, freed);
        // Longer than a later start waits for an answer.
        constexpr int holdMs = SingleInstance::answerTimeoutMs + 3000;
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
        QProcessEnvironment held = env;
        held.insert(hook, QString::number(holdMs));
        QProcess first;
        first.setProcessEnvironment(held);
        first.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        first.start(AppUnderTest::appPath(), {});
        QVERIFY(first.waitForStarted());
        const auto stop = qScopeGuard([&first] { AppUnderTest::stop(first); });
        // Claimed: it listens.
        QTRY_VERIFY_WITH_TIMEOUT(SingleInstance::runningPid() == first.processId(), 20000);
        if (hook == QLatin1String("QUILLET_TEST_HOLD_MAIN_MS"))
            QTRY_VERIFY_WITH_TIMEOUT(appLog().contains("launch: started"), 20000);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(AppUnderTest::appPath(), {"--reopen"});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        const QByteArray said = second.readAllStandardError();
        QCOMPARE(second.exitCode(), 1);
        QCOMPARE(said.count('\n'), 1);
        QVERIFY2(said.contains("did not answer within 5 seconds") && said.contains("will not be carried out"),
                 said.constData());

        // Free again, the copy drops it; the user's next try is carried out, once.
        QTRY_VERIFY_WITH_TIMEOUT(appLog().contains(freed), 30000);
        QProcess third;
        third.setProcessEnvironment(env);
        third.start(AppUnderTest::appPath(), {"--reopen"});
        QVERIFY(third.waitForFinished(60000));
        QVERIFY2(third.exitCode() == 0, third.readAllStandardError().constData());
        QTRY_VERIFY_WITH_TIMEOUT(appLog().contains("launch: a second start handed over --reopen"), 30000);
        const QByteArray log = appLog();
        QVERIFY2(log.contains("launch: a second start gave up before its hand-over was read"), log.constData());
        QCOMPARE(log.count("launch: a second start handed over"), 1);
        QCOMPARE(first.state(), QProcess::Running);
        const QByteArray toolkit = first.readAllStandardError();
        QVERIFY2(!toolkit.contains("XDG_RUNTIME_DIR"), toolkit.constData());
        QCOMPARE(RealApp::runningCopies(), QList<qint64>{first.processId()});

        // Without a runtime folder the copy kept its socket in the temporary folder, and the
        // toolkit made a folder of its own there: both go as the copy ends.
        AppUnderTest::stop(first);
        QCOMPARE(first.exitCode(), 0);
        const QDir temporary(QDir::tempPath());
        QCOMPARE(temporary.entryList({"quillet-*", "runtime-*"}, QDir::AllEntries | QDir::System | QDir::Hidden),
                 QStringList());
    }
};

QUILLET_TEST_MAIN(TestSlowLaunch)
#include "tst_slowlaunch.moc"
