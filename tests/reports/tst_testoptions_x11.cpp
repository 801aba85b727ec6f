// The test options while Quillet runs: each runs in the process that was started, never handed
// to the running copy, and its output and exit status say what happened, against a local HTTPS
// server that records what reaches it (and a plain listener that nothing may reach).
#include "ReportServer.h"
#include "TrustedApp.h"

#include "TestEnv.h"

#include <QDir>
#include <QTcpServer>

namespace {
// Built from XDG_STATE_HOME as it stands at the moment of the call; both the log reads and the
// crash-record count go through it.
QString stateFolder()
{
    return QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME")) + QStringLiteral("/Quillet");
}

// Gives an empty array when the file can't be opened, so a log that is not yet written reads as
// containing nothing instead of failing.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads the whole log again on each call, so polling it with QTRY_VERIFY sees lines as they are
// appended.
QByteArray userLog() { return readFile(stateFolder() + QStringLiteral("/app.log")); }

} // namespace

class TestTestOptionsX11 : public QObject
{
    Q_OBJECT
    QProcess running;
    // The HTTPS server the report and statistics options post to; each row sets its answer status
    // and clears its request list before running.
    ReportServer server;
    // It never accepts, so a connection that reached it would stay pending for the check in each
    // row.
    QTcpServer plain; // where a plain http address leads

    // Starts from TrustedApp's environment and drops both test address overrides, so the report
    // server is reached only when a row passes its address here; an empty reportUrl leaves the
    // child with no report address at all.
    static QProcessEnvironment environment(const QString &reportUrl = QString())
    {
        QProcessEnvironment env = TrustedApp::environment();
        env.remove(QStringLiteral("QUILLET_TEST_STATS_URL"));
        env.remove(QStringLiteral("QUILLET_TEST_REPORT_URL"));
        if (!reportUrl.isEmpty())
            env.insert(QStringLiteral("QUILLET_TEST_REPORT_URL"), reportUrl);
        return env;
    }

private slots:
    // Marks onboarding done before the first start, then starts one long-lived copy that every row
    // runs beside; it waits up to 20 s for that copy's "launch: started" line, so each later
    // process finds a copy already running.
    void initTestCase()
    {
        TestEnv::prepare();
        const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Quillet");
        QDir().mkpath(config);
        QFile prefs(config + QStringLiteral("/preferences.json"));
        QVERIFY(prefs.open(QIODevice::WriteOnly) && prefs.write(R"({"onboarding.done": true})") > 0);
        prefs.close();
        // Any free localhost port; its number fills "%2" in the rows.
        QVERIFY(plain.listen(QHostAddress::LocalHost));
        running.setProcessEnvironment(environment());
        running.setProcessChannelMode(QProcess::ForwardedChannels);
        running.start(TestEnv::helperPath(QStringLiteral("reports_trusted_app")), {});
        QVERIFY(running.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(userLog().contains("launch: started"), 20000);
    }

    // Runs after every row: no "handed over" line in the log and a copy still running show that no
    // option was passed to it; only then is it asked to end, with 10 s allowed.
    void cleanupTestCase()
    {
        // Nothing reached the running copy, which still runs.
        QVERIFY2(!userLog().contains("handed over"), userLog().right(600).constData());
        QCOMPARE(running.state(), QProcess::Running);
        running.terminate();
        QVERIFY(running.waitForFinished(10000));
    }

    void eachRunsAlone_data()
    {
        QTest::addColumn<QStringList>("arguments"); // "%1": the test's home folder; "stats": the server's
        QTest::addColumn<bool>("reportAddress");
        QTest::addColumn<int>("answer");    // the server's status
        QTest::addColumn<int>("status");    // the option's exit status
        QTest::addColumn<QString>("line");  // a line of its output ("%2": the plain listener's port)
        QTest::addColumn<int>("requests");  // what reached the server
        // The check writes its files into the folder it is given and posts nothing, so no request
        // is expected.
        QTest::newRow("report check") << QStringList{"--report-check", "%1/check"} << false << 204 << 0
                                      << "all checks passed" << 0;
        QTest::newRow("report sent") << QStringList{"--report-send-test"} << true << 204 << 0 << "" << 1;
        // An HTTP 500 answer makes the option fail with status 1 while the report stays in the
        // outbox for later tries.
        QTest::newRow("report refused") << QStringList{"--report-send-test"} << true << 500 << 1
                                        << "the report address answered HTTP 500; kept in the outbox, tried again at "
                                           "the next start for 30 days"
                                        << 1;
        QTest::newRow("report, no address") << QStringList{"--report-send-test"} << false << 204 << 1
                                            << "this build has no report address; kept in the outbox for 30 days, "
                                               "never sent"
                                            << 0;
        QTest::newRow("statistics sent") << QStringList{"--stats-send-test", "stats"} << false << 204 << 0 << "HTTP 204" << 1;
        QTest::newRow("statistics refused") << QStringList{"--stats-send-test", "stats"} << false << 500 << 1 << "HTTP 500" << 1;
        // The http address points at the plain listener; the option must refuse it before
        // connecting, which the pending-connection check confirms.
        QTest::newRow("statistics over http") << QStringList{"--stats-send-test", "http://127.0.0.1:%2/v1/stats"} << false
                                              << 204 << 1 << "not sent: http://127.0.0.1:%2/v1/stats is not https" << 0;
        QTest::newRow("statistics, no address")
            << QStringList{"--stats-send-test"} << false << 204 << 1
            << "not sent: no address was given and this build has none for usage statistics" << 0;
        // The missing file's error text carries the path, so "%1" is filled in the argument and in
        // the expected line alike.
        QTest::newRow("talk check of a missing file") << QStringList{"--talk-check", "%1/nowhere.wav"} << false << 204 << 1
                                                      << "problem: Could not listen: cannot read %1/nowhere.wav: No such file or directory"
                                                      << 0;
    }
    void eachRunsAlone()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, reportAddress);
        QFETCH(int, answer);
        QFETCH(int, status);
        QFETCH(QString, line);
        QFETCH(int, requests);
        const QString port = QString::number(plain.serverPort());
        // Replaces "%1" with the home folder and "%2" with the listener's port; the text is taken
        // by value, so the row's own data stays as it was.
        const auto fill = [&](QString text) {
            return text.replace(QLatin1String("%1"), TestEnv::home()).replace(QLatin1String("%2"), port);
        };
        for (QString &a : arguments)
            a = a == QLatin1String("stats") ? server.url(QStringLiteral("/v1/stats")) : fill(a);
        // Reset before the run, so the count at the end is this row's requests only.
        server.status = answer;
        server.requests.clear();
        // The report address reaches the child only through its environment; rows without
        // reportAddress give it none.
        const TrustedApp::Run run = TrustedApp::run(arguments, environment(reportAddress ? server.url() : QString()));
        QCOMPARE(run.exit, QProcess::NormalExit);
        QCOMPARE(run.status, status);
        // Rows with an empty line check no text; the "report sent" row relies on the first-line
        // check below instead.
        if (!line.isEmpty())
            QVERIFY2(run.lines.contains(fill(line)), qPrintable(run.lines.join('\n')));
        if (arguments.first() == QLatin1String("--report-send-test"))
            QVERIFY2(run.lines.value(0).startsWith(status == 0 ? "sent " : "NOT sent "), qPrintable(run.lines.join('\n')));
        QCOMPARE(server.requests.size(), requests);
        QVERIFY(!plain.hasPendingConnections());
        if (arguments.first() == QLatin1String("--report-check")) {
            // The check leaves its report in the folder given and writes no "report self-check"
            // line to the user's log.
            QVERIFY(QFileInfo::exists(TestEnv::home() + QStringLiteral("/check/report.json")));
            QVERIFY(!userLog().contains("report self-check"));
        }
    }

    // The crash test crashes the process that was started, not the running copy, and leaves a
    // crash record for Quillet's next start.
    void crashTestCrashesAlone()
    {
        // Files already in the crash folder are counted first, since earlier runs may have left
        // some.
        const QString crashes = stateFolder() + QStringLiteral("/crashes");
        const QStringList before = QDir(crashes).entryList(QDir::Files);
        const TrustedApp::Run run = TrustedApp::run({QStringLiteral("--crash-test")}, environment());
        // A crash exit rather than a nonzero status: the started process really crashes.
        QCOMPARE(run.exit, QProcess::CrashExit);
        QVERIFY2(run.lines.value(0).startsWith(QStringLiteral("Quillet™ is running already: this process crashes by itself")),
                 qPrintable(run.lines.join('\n')));
        // The crash record can appear after the process has ended, so the count is polled until it
        // grows.
        QTRY_VERIFY(QDir(crashes).entryList(QDir::Files).size() > before.size());
        // The long-lived copy is untouched by the crash.
        QCOMPARE(running.state(), QProcess::Running);
    }
};

QUILLET_TEST_MAIN(TestTestOptionsX11)
#include "tst_testoptions_x11.moc"
