// The usage count: its form, when it is due and allowed, its post, the hourly look and
// "--stats-send-test" of the application.
#include "ReportServer.h"

#include "reports/Reports.h"
#include "reports/UsageStatistics.h"

#include "app/ActivityLog.h"
#include "app/PreferenceReaders.h"
#include "platform/BuildInfo.h"
#include "platform/Preferences.h"
#include "platform/fake/FakeScheduler.h"

#include "TestEnv.h"

#include <QProcess>
#include <QTimeZone>

namespace {
// Empty when the file can't be opened, so a missing log fails the contains checks rather than the
// read.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Drives the statistics code in this process with a fake scheduler, a settable wall clock and a
// local HTTPS server; the last tests run the helper application as a child instead.
class TestUsageStats : public QObject
{
    Q_OBJECT
    FakeScheduler clock;
    // What Reports::wallClock returns; tests move it by hand, apart from the scheduler's time, and
    // the stored lastSent text comes from it.
    QDateTime wall = QDateTime(QDate(2026, 12, 9), QTime(8, 0, 0), QTimeZone::utc());
    // Made anew in init, so no test sees requests recorded by an earlier one.
    std::unique_ptr<ReportServer> server;
    // What Stats::selfCheckRunning reports; only one row of notAllowed sets it.
    bool selfCheck = false;

    // Sets the capture count that the sent payload and its log line carry, as the send of 40 below
    // shows.
    void setCaptures(qint64 n) { Prefs::store().setValue(QStringLiteral("melt.captures"), n); }
    // Polls until no post is under way, for up to 20 s; a wait that runs out fails the test.
    void waitUntilDone() { QVERIFY(QTest::qWaitFor([] { return !Stats::inFlight(); }, 20000)); }

private slots:
    // The hooks are set once for the whole class and capture this, which outlives every test; each
    // later send reads time and the self-check through them.
    void initTestCase()
    {
        ReportServer::trust();
        Reports::scheduler = &clock;
        Reports::wallClock = [this] { return wall; };
        Stats::selfCheckRunning = [this] { return selfCheck; };
    }

    void init()
    {
        // Clears every statistics key, so each test starts never sent, with no id and with no
        // sharing choice made.
        for (const char *key : {"stats.share", "stats.id", "stats.lastSent", "stats.lastCount", "melt.captures"})
            Prefs::store().remove(QString::fromLatin1(key));
        server = std::make_unique<ReportServer>();
        // Points the build's statistics address at this test's new server.
        BuildInfo::overrideValue(QStringLiteral("QLStatsURL"), server->url(QStringLiteral("/v1/stats")));
        selfCheck = false;
        // Restores the long timeout that failuresStoreNothing shortens.
        Stats::timeoutMs = 20000;
    }

    void sharing_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("region");
        QTest::addColumn<bool>("shared");
        // With no stored choice sharing is off for each of these, the lower-case "de" included.
        for (const char *region : {"DE", "FR", "GB", "UK", "CH", "de"})
            QTest::addRow("%s, not chosen", region) << QVariant() << region << false;
        // For other regions, and for no region at all, sharing is on without a choice.
        for (const char *region : {"US", "JP", ""})
            QTest::addRow("'%s', not chosen", region) << QVariant() << region << true;
        // A stored choice wins over the region either way.
        QTest::newRow("DE, chosen on") << QVariant(true) << "DE" << true;
        QTest::newRow("US, chosen off") << QVariant(false) << "US" << false;
    }
    void sharing()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, region);
        QFETCH(bool, shared);
        if (stored.isValid())
            Prefs::store().setValue(QStringLiteral("stats.share"), stored.toBool());
        // An empty region string is passed as no region at all.
        QCOMPARE(Prefs::shareStatsFor(region.isEmpty() ? std::nullopt : std::optional<QString>(region)), shared);
        QCOMPARE(UsageStats::optOutRegions().size(), 33);
    }

    void due_data()
    {
        QTest::addColumn<QVariant>("hoursAgo");
        QTest::addColumn<int>("lastCount");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("due");
        // With no last send it is due whatever the counts.
        QTest::newRow("never sent") << QVariant() << 0 << 0 << true;
        // The rows bound the rule: a changed count is due at exactly 6 h but not at 5 h, an
        // unchanged count is not due at 7 h but is at 25 h, and a last send in the future counts
        // as due.
        QTest::newRow("7 h, one more capture") << QVariant(7.0) << 40 << 41 << true;
        QTest::newRow("7 h, same count") << QVariant(7.0) << 40 << 40 << false;
        QTest::newRow("5 h, one more capture") << QVariant(5.0) << 40 << 41 << false;
        QTest::newRow("exactly 6 h, changed") << QVariant(6.0) << 1 << 2 << true;
        QTest::newRow("25 h, same count") << QVariant(25.0) << 40 << 40 << true;
        QTest::newRow("in the future") << QVariant(-2.0) << 40 << 40 << true;
    }
    void due()
    {
        QFETCH(QVariant, hoursAgo);
        QFETCH(int, lastCount);
        QFETCH(int, count);
        QFETCH(bool, due);
        std::optional<QDateTime> last;
        if (hoursAgo.isValid())
            last = wall.addSecs(-qint64(hoursAgo.toDouble() * 3600));
        QCOMPARE(UsageStats::isDue(wall, last, count, lastCount), due);
    }

    void payload_data()
    {
        QTest::addColumn<QString>("build");
        QTest::addColumn<int>("captures");
        QTest::addColumn<QByteArray>("json");
        // The id is given in upper case but written in lower case, and the keys come out in
        // alphabetical order.
        QTest::newRow("plain") << "42" << 40
            << QByteArray(R"({"build":42,"captures":40,"id":"abcdef01-0000-4000-8000-000000000000","os":"debian 12","v":"1.10"})");
        // A dotted build gives 0, and a negative capture count is written as 0.
        QTest::newRow("dotted build, negative count") << "1.0.3" << -5
            << QByteArray(R"({"build":0,"captures":0,"id":"abcdef01-0000-4000-8000-000000000000","os":"debian 12","v":"1.10"})");
        QTest::newRow("signed build") << "-7" << 1
            << QByteArray(R"({"build":-7,"captures":1,"id":"abcdef01-0000-4000-8000-000000000000","os":"debian 12","v":"1.10"})");
        // A leading blank makes the build 0, while a leading minus is kept, as -7 shows.
        QTest::newRow("blank in build") << " 4" << 1
            << QByteArray(R"({"build":0,"captures":1,"id":"abcdef01-0000-4000-8000-000000000000","os":"debian 12","v":"1.10"})");
    }
    void payload()
    {
        QFETCH(QString, build);
        QFETCH(int, captures);
        QFETCH(QByteArray, json);
        const UsageStats::Payload p(QStringLiteral("ABCDEF01-0000-4000-8000-000000000000"), QStringLiteral("1.10"),
                                    UsageStats::buildNumber(build), QStringLiteral("debian 12"), captures);
        // json returns an optional; each row expects a value.
        QCOMPARE(*UsageStats::json(p), json);
    }

    void sendsWhenDueAndRecordsIt()
    {
        setCaptures(40);
        // Never sent before, so the first call is due and starts a post.
        Stats::sendIfDue();
        Stats::sendIfDue(); // under way: no second post
        waitUntilDone();
        QCOMPARE(server->requests.size(), 1);
        const ReportServer::Request &post = server->requests.first();
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.path, QByteArray("/v1/stats"));
        QCOMPARE(post.headers.value("content-type"), QByteArray("application/json"));
        // The first send makes and stores the id; the posted body must equal a payload built from
        // it with the same count.
        const QString id = *Prefs::store().stringValue(QStringLiteral("stats.id"));
        QCOMPARE(post.body, *UsageStats::json(Stats::payload(id, 40)));
        QVERIFY(post.body.contains("\"captures\":40"));
        // lastSent is the fake wall time of the send, written as UTC text.
        QCOMPARE(*Prefs::store().stringValue(QStringLiteral("stats.lastSent")), QStringLiteral("2026-12-09T08:00:00Z"));
        QCOMPARE(Prefs::store().intValue(QStringLiteral("stats.lastCount")), qint64(40));
        QVERIFY(readFile(ActivityLog::logPath()).contains("stats: sent, 40 captures"));

        // An hour later nothing is due; seven hours later with a new capture it is.
        wall = wall.addSecs(3600);
        // One hour after the send a changed count alone is not enough.
        setCaptures(41);
        Stats::sendIfDue();
        // Not due, so sendIfDue returned without starting a post.
        QVERIFY(!Stats::inFlight());
        // Seven hours after the first send, with the count now 41, a second post is due.
        wall = wall.addSecs(6 * 3600);
        Stats::sendIfDue();
        waitUntilDone();
        QCOMPARE(server->requests.size(), 2);
        // The second post reuses the id made by the first.
        QCOMPARE(Prefs::store().stringValue(QStringLiteral("stats.id")), id);
    }

    void failuresStoreNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("logged");
        // A redirect counts as a failure just as a server error does; status 0 is the row where
        // the post meets no answer.
        QTest::newRow("server error") << 503 << "stats: not sent (503), will try again";
        QTest::newRow("redirect") << 307 << "stats: not sent (307), will try again";
        QTest::newRow("no answer") << 0 << "stats: not sent (no answer), will try again";
    }
    void failuresStoreNothing()
    {
        QFETCH(int, status);
        QFETCH(QString, logged);
        server->status = status;
        // A short timeout, so the no-answer row ends after about a second instead of twenty.
        Stats::timeoutMs = 1000;
        Stats::sendIfDue();
        waitUntilDone();
        QCOMPARE(server->requests.size(), 1);
        // Nothing is recorded, so the next look finds the send due again.
        QVERIFY(!Prefs::store().contains(QStringLiteral("stats.lastSent")));
        QVERIFY(readFile(ActivityLog::logPath()).contains(logged.toUtf8()));
    }

    void notAllowed_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QVariant>("share");
        QTest::addColumn<bool>("selfCheck");
        // Each row takes away one condition that allowed needs.
        QTest::newRow("build without an endpoint") << "" << QVariant() << false;
        QTest::newRow("plain http endpoint") << "http" << QVariant() << false;
        QTest::newRow("no URL at all") << "not a url" << QVariant() << false;
        QTest::newRow("user said no") << "https" << QVariant(false) << false;
        QTest::newRow("self-check running") << "https" << QVariant() << true;
    }
    void notAllowed()
    {
        QFETCH(QString, endpoint);
        QFETCH(QVariant, share);
        QFETCH(bool, selfCheck);
        // Starts from the valid https address and breaks it per row: "http" swaps the scheme, and
        // any value but "https" replaces the whole address, so "" leaves none.
        QString url = server->url(QStringLiteral("/v1/stats"));
        if (endpoint == QLatin1String("http"))
            url.replace(QStringLiteral("https:"), QStringLiteral("http:"));
        else if (endpoint != QLatin1String("https"))
            url = endpoint;
        BuildInfo::overrideValue(QStringLiteral("QLStatsURL"), url);
        if (share.isValid())
            Prefs::store().setValue(QStringLiteral("stats.share"), share.toBool());
        this->selfCheck = selfCheck;
        QVERIFY(!Stats::allowed());
        Stats::sendIfDue();
        QVERIFY(!Stats::inFlight());
        // Gives a post that started anyway 200 ms to reach the server.
        QTest::qWait(200);
        QVERIFY(server->requests.isEmpty());
    }

    // A first look 5 s after launch, then one an hour; a second start of the schedule adds none.
    void schedule()
    {
        Stats::startSchedule();
        // The second start must add no second timer, or two looks would come at each time.
        Stats::startSchedule();
        // Advances are in seconds: 4.9 s is short of the first look, and 0.1 s more reaches it.
        clock.advance(4.9);
        QVERIFY(!Stats::inFlight());
        clock.advance(0.1);
        QVERIFY(Stats::inFlight());
        waitUntilDone();
        QCOMPARE(server->requests.size(), 1);
        // The wall clock moves 25 h, so the hourly look finds a send due though the count did not
        // change.
        wall = wall.addSecs(25 * 3600);
        // The first look came 5 s after the start, so the next one, an hour later, is 3595 s
        // further on.
        clock.advance(3600 - 5);
        QVERIFY(Stats::inFlight());
        waitUntilDone();
        QCOMPARE(server->requests.size(), 2);
        clock.advance(3600); // sent an hour ago: not due
        QVERIFY(!Stats::inFlight());
    }

    void sendTestOption_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("204") << 204 << "HTTP 204" << 0;
        QTest::newRow("500") << 500 << "HTTP 500" << 1;
        // -1 marks the unreachable row; the server's status plays no part there.
        QTest::newRow("unreachable") << -1 << "no answer" << 1;
    }
    void sendTestOption()
    {
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(int, exitCode);
        server->status = status;
        setCaptures(7);
        QString target = server->url(QStringLiteral("/v1/stats"));
        // The listener is closed when the block ends, so the target is a localhost port that
        // refuses the connection.
        if (status < 0) {
            QTcpServer closed; // a port that was free a moment ago and is closed now
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            target = QStringLiteral("https://127.0.0.1:%1/v1/stats").arg(closed.serverPort());
        }
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child is pointed at the server's certificate file, and the stats override is removed
        // so only the argument chooses the address.
        env.insert(QStringLiteral("QUILLET_TEST_CA"), QStringLiteral(QUILLET_SOURCE_DIR "/tests/reports/report-server.crt"));
        env.remove(QStringLiteral("QUILLET_TEST_STATS_URL"));
        app.setProcessEnvironment(env);
        app.start(TestEnv::helperPath(QStringLiteral("reports_trusted_app")), {QStringLiteral("--stats-send-test"), target});
        // qWaitFor keeps the event loop running, which the in-process server needs to answer the
        // child while the test waits.
        QVERIFY(QTest::qWaitFor([&] { return app.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        const QStringList lines = QString::fromUtf8(app.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
        // Three lines: the request line, the JSON body, then the outcome.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("POST ") + target);
        // The body carries the count stored just before and a fixed id, not one made by a send.
        QVERIFY2(lines.at(1).startsWith(QLatin1String("{\"build\":"))
                     && lines.at(1).contains(QLatin1String("\"captures\":7,\"id\":\"00000000-0000-4000-8000-000000000000\"")),
                 qPrintable(lines.at(1)));
        QCOMPARE(lines.at(2), answer);
        QCOMPARE(app.exitCode(), exitCode);
        // Only when a server answered is there a request to compare.
        if (status > 0)
            QCOMPARE(server->requests.value(0).body, lines.at(1).toUtf8());
        // The test stores nothing.
        Prefs::store().reload();
        QVERIFY(!Prefs::store().contains(QStringLiteral("stats.lastSent")));
    }

    // Nothing can be posted: the option says so and why, and fails.
    void sendTestWithNowhereToSend_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("answer");
        QTest::newRow("plain http") << QStringList{"--stats-send-test", "http://127.0.0.1:%1/v1/stats"}
                                    << "not sent: http://127.0.0.1:%1/v1/stats is not https";
        QTest::newRow("no address")
            << QStringList{"--stats-send-test"} << "not sent: no address was given and this build has none for usage statistics";
    }
    void sendTestWithNowhereToSend()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, answer);
        QTcpServer listening; // an http server would be reached here
        QVERIFY(listening.listen(QHostAddress::LocalHost));
        // The port fills "%1" in both the arguments and the expected answer.
        const QString port = QString::number(listening.serverPort());
        for (QString &a : arguments)
            a = a.arg(port);
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QUILLET_TEST_STATS_URL"));
        app.setProcessEnvironment(env);
        app.start(TestEnv::helperPath(QStringLiteral("reports_trusted_app")), arguments);
        QVERIFY(QTest::qWaitFor([&] { return app.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        // The whole output must be that single line.
        QCOMPARE(QString::fromUtf8(app.readAllStandardOutput()), answer.arg(port) + QLatin1Char('\n'));
        QCOMPARE(app.exitCode(), 1);
        // No connection is pending: the option refused the address before connecting.
        QVERIFY(!listening.hasPendingConnections());
    }
};

QUILLET_TEST_MAIN(TestUsageStats)
#include "tst_usagestats.moc"
