// "--report-check" and "--report-send-test" of the application.
#include "ReportServer.h"
#include "TrustedApp.h"

#include "TestEnv.h"

#include <QDir>
#include <QImage>

namespace {
// Runs the application trusting the test server, with these extra environment values.
TrustedApp::Run runApp(const QStringList &arguments, const QHash<QString, QString> &environment = {})
{
    // Starts from TrustedApp's environment and inserts each extra value over it, so an extra key
    // replaces an inherited value of the same name.
    QProcessEnvironment env = TrustedApp::environment();
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    return TrustedApp::run(arguments, env);
}

QString outboxPath()
{
    // The application runs in another process, so the test looks at its outbox folder directly
    // under the test's data home.
    return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Vellum/Reports/outbox");
}
} // namespace

class TestReportOptions : public QObject
{
    Q_OBJECT
private slots:
    void reportCheckPasses()
    {
        const QString folder = TestEnv::home() + QStringLiteral("/check");
        // USER is set to a known name so that the check for the account name has something to
        // search the report for.
        const TrustedApp::Run run = runApp({QStringLiteral("--report-check"), folder}, {{QStringLiteral("USER"), QStringLiteral("qtester")}});
        QCOMPARE(run.status, 0);
        const QStringList expected = {
            "ok   the report is JSON the reader can decode",
            "ok   it carries the caught error",
            "ok   it carries the end of the activity log",
            "ok   the account name is nowhere in it",
            "ok   it fits what the server takes",
            "ok   an oversized report is cut to fit",
            "ok   report-crash.png: Send is the default button",
            "ok   report-crash.png: no text is cut off",
            "ok   report-crash.png: the automatic switch shows only after a crash, in a build that sends",
            "ok   report-problem.png: Send is the default button",
            "ok   report-problem.png: no text is cut off",
            "ok   report-problem.png: the automatic switch shows only after a crash, in a build that sends",
            "all checks passed",
        };
        // Every line is compared in order, so a check line that is new, missing, reworded or moved
        // fails the test.
        QCOMPARE(run.lines, expected);
        QFile json(folder + QStringLiteral("/report.json"));
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QByteArray text = json.readAll();
        QVERIFY(text.contains("\n  ")); // pretty
        // The test home must not appear anywhere in the report, since paths under it would reveal
        // the account.
        QVERIFY(!text.contains(TestEnv::home().toUtf8()));
        QVERIFY(text.contains("EXC_BREAKPOINT (SIGTRAP) in Reports::deliberateCrashForTesting()"));
        for (const char *picture : {"report-crash.png", "report-problem.png"}) {
            const QImage image(folder + QLatin1Char('/') + QLatin1String(picture));
            // Each picture has to be a real image of at least 500 by 300 pixels.
            QVERIFY2(image.width() >= 500 && image.height() >= 300, picture);
        }
        // The user's own report folder and activity log are not touched: the check logs into a
        // folder of its own.
        QVERIFY(!QDir(outboxPath()).exists() || QDir(outboxPath()).isEmpty());
        // The check's own log is self-check/app.log under XDG_STATE_HOME/Quillet; the user's
        // app.log either does not exist or lacks the line.
        const QString logs = QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME")) + QStringLiteral("/Quillet");
        QFile own(logs + QStringLiteral("/self-check/app.log"));
        QVERIFY(own.open(QIODevice::ReadOnly));
        QVERIFY(own.readAll().contains("report self-check"));
        QFile user(logs + QStringLiteral("/app.log"));
        QVERIFY(!user.open(QIODevice::ReadOnly) || !user.readAll().contains("report self-check"));
    }

    // An account name the scrubber cannot take out (it is the application's own name).
    void plantedAccountNameFails()
    {
        // With USER set to the application's name, the check fails: the status is 1, the failing
        // line ends with the name, and the last line counts the failures.
        const TrustedApp::Run run = runApp({QStringLiteral("--report-check"), TestEnv::home() + QStringLiteral("/planted")},
                               {{QStringLiteral("USER"), QStringLiteral("Quillet")}});
        QCOMPARE(run.status, 1);
        QVERIFY(run.lines.contains(QStringLiteral("FAIL the account name is nowhere in it  Quillet")));
        QCOMPARE(run.lines.last(), QStringLiteral("1 checks FAILED"));
    }

    void sendTest_data()
    {
        QTest::addColumn<bool>("serverUp");
        QTest::newRow("sent") << true;
        QTest::newRow("no server") << false;
    }
    void sendTest()
    {
        QFETCH(bool, serverUp);
        QDir(outboxPath()).removeRecursively();
        // The report server is started in both rows; in the "no server" row only the URL given to
        // the application changes.
        ReportServer server;
        QString url = server.url();
        if (!serverUp) {
            // The listener only picks a free port and is destroyed at the end of this block, so
            // the URL names a local port where nothing listens anymore.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            url = QStringLiteral("https://127.0.0.1:%1/v1/report").arg(closed.serverPort());
        }
        const TrustedApp::Run run = runApp({QStringLiteral("--report-send-test")}, {{QStringLiteral("QUILLET_TEST_REPORT_URL"), url}});
        // A successful send prints one line, "sent <id>"; a failed one prints "NOT sent <id>" and
        // then the reason.
        QCOMPARE(run.lines.size(), serverUp ? 1 : 2);
        if (!serverUp)
            QCOMPARE(run.lines.last(), QStringLiteral("no answer from the report address; kept in the outbox, tried "
                                                      "again at the next start for 30 days"));
        const QString prefix = serverUp ? QStringLiteral("sent ") : QStringLiteral("NOT sent ");
        QVERIFY2(run.lines.first().startsWith(prefix), qPrintable(run.lines.first()));
        QCOMPARE(run.status, serverUp ? 0 : 1);
        // The id is the rest of the first line after the prefix, for example "sent abc" gives
        // "abc"; it must match the request path or the name of the kept file.
        const QString id = run.lines.first().mid(prefix.size());
        const QStringList left = QDir(outboxPath()).entryList(QDir::Files);
        if (serverUp) {
            QCOMPARE(server.requests.size(), 1);
            QCOMPARE(server.requests.first().path, QByteArray("/v1/report/") + id.toLatin1());
            QVERIFY(server.requests.first().body.contains("Sent by --report-send-test to check the upload path."));
            QVERIFY(left.isEmpty());
        } else {
            // The report that was not sent stays in the outbox, named by the id the application
            // printed.
            QCOMPARE(left, QStringList{id + QStringLiteral(".json")});
        }
    }
};

QUILLET_TEST_MAIN(TestReportOptions)
#include "tst_reportoptions.moc"
