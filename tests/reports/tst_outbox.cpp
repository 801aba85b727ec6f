/*
 * Tests the report outbox: Reports::send uploads a report to a local ReportServer over HTTPS, and
 * a report it cannot send is written to the outbox folder and noted in the activity log. Before
 * each test, init empties the reports folder, starts a fresh server and sets its URL as the
 * QLReportURL build value. QTest runs the private slots in the order they are declared, and that
 * order matters here: untrustedServerGetsNothing runs before the process trusts the server
 * certificate and trusts it at its end, so uploads in every later test can succeed. The other
 * tests check the permissions of kept reports, the shape of the upload, which failures keep a
 * report for later, how flushOutbox chooses files by name and age, and which collected files a
 * send removes.
 */
#include "ReportServer.h"

#include "reports/Reports.h"

#include "app/ActivityLog.h"
#include "platform/BuildInfo.h"
#include "platform/PrivateFiles.h"

#include "TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QTimeZone>

#include <sys/stat.h>

namespace {
// Gives empty bytes when the file cannot be opened, so a missing log makes the contains() checks
// fail instead of stopping the test.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The id is a fresh lowercase UUID without braces; it names the outbox file (id + ".json"), and
// its first 8 characters appear in log lines such as "report crash 1a2b3c4d sent".
Report report(Report::Kind kind = Report::Kind::crash)
{
    Report r(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(), kind, QDateTime::currentDateTimeUtc(),
             Reports::appInfo(), {}, QStringLiteral("install"), QStringLiteral("summary"), QStringLiteral("log"), {});
    r.crash = QStringLiteral("/home/USER/a");
    return r;
}

QStringList outbox()
{
    // Hidden is included so that dot-files, such as a save still in progress, are listed and
    // counted too.
    return QDir(Reports::outboxFolder()).entryList(QDir::Files | QDir::Hidden);
}

// Sends and waits for the completion.
bool sendAndWait(const Report &r)
{
    // Stays empty until the completion callback runs; a send that has not completed after 20 s
    // counts as not sent, just like a failed one.
    std::optional<bool> result;
    Reports::send(r, [&result](bool sent) { result = sent; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 20000))
        return false;
    return *result;
}
} // namespace

class TestOutbox : public QObject
{
    Q_OBJECT
    std::unique_ptr<ReportServer> server;

private slots:
    // Every test gets its own server and URL. The timeout is set back to 30 s because keptForLater
    // lowers it to 1 s.
    void init()
    {
        QDir(Reports::folder()).removeRecursively();
        server = std::make_unique<ReportServer>();
        BuildInfo::overrideValue(QStringLiteral("QLReportURL"), server->url());
        Reports::uploadTimeoutMs = 30000;
    }

    // First, while the process does not trust the certificate yet.
    void untrustedServerGetsNothing()
    {
        const Report r = report();
        QVERIFY(!sendAndWait(r));
        QCOMPARE(outbox(), QStringList{r.id + QStringLiteral(".json")});
        QVERIFY(readFile(ActivityLog::logPath()).contains("report crash " + r.id.left(8).toLatin1()
                                                          + " not sent: no answer from the report address; kept in the "
                                                            "outbox, tried again at the next start for 30 days"));
        // Trusting the certificate only here, at the end of the first test, is what lets uploads
        // succeed in all the tests that follow.
        ReportServer::trust();
    }

    // A report kept for later holds the log and the user's words: from the data home down, every
    // folder is the user's alone and so is every file, also those an older version left open.
    void keptReportsArePrivate()
    {
        // The folders and the file are first opened up to 0755 and 0644, as an older version might
        // have left them, so the check below shows that tightenHomes and the save actually narrow
        // them.
        const QString vellum = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Vellum";
        QDir(vellum).removeRecursively();
        QVERIFY(QDir().mkpath(vellum + "/Reports/exceptions"));
        QFile older(vellum + "/Reports/exceptions/old.txt");
        QVERIFY(older.open(QIODevice::WriteOnly) && older.write("x") == 1);
        older.close();
        for (const QString &path : {vellum, vellum + "/Reports", vellum + "/Reports/exceptions"})
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(older.fileName()).constData(), 0644), 0);
        PrivateFiles::tightenHomes();

        server->status = 500; // kept in the outbox
        const Report r = report();
        QVERIFY(!sendAndWait(r));
        QCOMPARE(outbox(), QStringList{r.id + QStringLiteral(".json")});
        QStringList seen;
        // The iterator lists what lies under vellum but not vellum itself, which is why vellum is
        // added to paths first.
        QDirIterator it(vellum, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        QStringList paths{vellum};
        while (it.hasNext())
            paths << it.next();
        for (const QString &path : paths) {
            struct stat st;
            // lstat checks a symbolic link as itself, not the file it points to.
            QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
            // Only the permission bits are compared: a folder still at 0755 fails because 0755
            // differs from 0700. The message shows the mode in octal.
            const mode_t expected = S_ISDIR(st.st_mode) ? 0700 : 0600;
            QVERIFY2((st.st_mode & 0777) == expected, qPrintable(path + QStringLiteral(" %1").arg(st.st_mode & 0777, 0, 8)));
            seen << QFileInfo(path).fileName();
        }
        // Both names must be among the entries checked: the new report and the file an older
        // version left.
        QVERIFY(seen.contains(r.id + ".json"));
        QVERIFY(seen.contains("old.txt"));
    }

    void sent()
    {
        Report r = report();
        QVERIFY(sendAndWait(r));
        // The upload is a single PUT to /v1/report/<id>, and its body is exactly json(false) of
        // the report.
        QCOMPARE(server->requests.size(), 1);
        const ReportServer::Request &put = server->requests.first();
        QCOMPARE(put.method, QByteArray("PUT"));
        QCOMPARE(put.path, QByteArray("/v1/report/") + r.id.toLatin1());
        QCOMPARE(put.body, *r.json(false));
        QCOMPARE(put.headers.value("x-quillet-report"), QByteArray("1"));
        QCOMPARE(put.headers.value("content-type"), QByteArray("application/json"));
        // The header has to carry the hex SHA-256 of the body as the server received it.
        QCOMPARE(put.headers.value("x-amz-content-sha256"), QCryptographicHash::hash(put.body, QCryptographicHash::Sha256).toHex());
        QVERIFY(outbox().isEmpty());
        QVERIFY(readFile(ActivityLog::logPath()).contains("report crash " + r.id.left(8).toLatin1() + " sent"));
    }

    void keptForLater_data()
    {
        // A status of 0 is the server giving no answer; requests is how many reach the server;
        // told is the reason written after "not sent: " in the log line.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QByteArray>("told"); // in the log line
        const QByteArray again = "; kept in the outbox, tried again at the next start for 30 days";
        QTest::newRow("server error") << 500 << "https" << 1 << "the report address answered HTTP 500" + again;
        QTest::newRow("redirect") << 307 << "https" << 1 << "the report address answered HTTP 307" + again;
        QTest::newRow("no answer") << 0 << "https" << 1 << "no answer from the report address" + again;
        // With plain http no request is made at all, and the report is kept without ever being
        // sent.
        QTest::newRow("plain http") << 204 << "http" << 0
                                    << QByteArray("this build has no report address; kept in the outbox for 30 days, never sent");
    }
    void keptForLater()
    {
        QFETCH(int, status);
        QFETCH(QString, scheme);
        QFETCH(int, requests);
        QFETCH(QByteArray, told);
        server->status = status;
        // The short limit lets the "no answer" row give up after 1 s instead of 30 s.
        Reports::uploadTimeoutMs = 1000;
        BuildInfo::overrideValue(QStringLiteral("QLReportURL"), server->url().replace(QStringLiteral("https:"), scheme + QLatin1Char(':')));
        const Report r = report(Report::Kind::quit);
        QVERIFY(!sendAndWait(r));
        QCOMPARE(server->requests.size(), requests);
        QCOMPARE(outbox(), QStringList{r.id + QStringLiteral(".json")});
        const QByteArray log = readFile(ActivityLog::logPath());
        QVERIFY2(log.contains("report quit " + r.id.left(8).toLatin1() + " not sent: " + told), log.right(300).constData());

        // The next flush takes it to a server that answers.
        server->status = 204;
        BuildInfo::overrideValue(QStringLiteral("QLReportURL"), server->url());
        // The second flush runs while the first upload is still in flight; the check that the
        // request count grows by exactly one is what shows it was not sent twice.
        Reports::flushOutbox();
        Reports::flushOutbox(); // in flight: not sent twice
        QVERIFY(QTest::qWaitFor([] { return outbox().isEmpty(); }, 20000));
        QCOMPARE(server->requests.size(), requests + 1);
        QCOMPARE(server->requests.last().body, *r.json(false));
    }

    void flushSendsOnlyYoungReports()
    {
        QDir().mkpath(Reports::outboxFolder());
        const Report old = report();
        const Report young = report();
        // Writes a file straight into the outbox and moves its modification time daysOld days into
        // the past.
        auto put = [](const QString &name, const QByteArray &data, int daysOld) {
            QFile f(Reports::outboxFolder() + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(data);
            f.flush();
            f.setFileTime(QDateTime::currentDateTime().addDays(-daysOld), QFileDevice::FileModificationTime);
        };
        put(old.id + QStringLiteral(".json"), *old.json(false), 31);
        put(young.id + QStringLiteral(".json"), *young.json(false), 1);
        put(QStringLiteral("notes.txt"), "hello", 1);
        put(QStringLiteral("report.json"), *young.json(false), 1);                          // not an id
        put(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower() + ".json", *young.json(false), 1); // another id inside
        put(QStringLiteral(".") + young.id + QStringLiteral(".json.a1b2c3"), "{\"half", 1); // a save in progress
        put(QStringLiteral("stray.bin"), "old", 40);
        // Only the young report, named by its own id, may be sent: one request, with its path.
        Reports::flushOutbox();
        QVERIFY(QTest::qWaitFor([&] { return !outbox().contains(young.id + QStringLiteral(".json")); }, 20000));
        QCOMPARE(server->requests.size(), 1);
        QCOMPARE(server->requests.first().path, QByteArray("/v1/report/") + young.id.toLatin1());
        const QStringList left = outbox();
        QVERIFY(!left.contains(old.id + QStringLiteral(".json")));
        QVERIFY(!left.contains(QStringLiteral("stray.bin")));
        // The four left are notes.txt, report.json, the file whose name and content hold different
        // ids, and the half-written dot file. The 31-day report and the 40-day stray are deleted
        // without being sent.
        QCOMPARE(left.size(), 4); // the young strays wait for their 30 days
    }

    // Only the collected files a report carries go when it is sent.
    void sendRemovesOnlyWhatItCarries()
    {
        // The first exception is recorded before the report is made, so the report carries it; the
        // second comes after and must outlive the send.
        Reports::recordException(QStringLiteral("E"), QStringLiteral("first"), {}, false);
        const Report r = Reports::makeReport(Report::Kind::exception, QStringLiteral("An error"));
        QVERIFY(r.exception->startsWith(QStringLiteral("Caught E: first")));
        Reports::recordException(QStringLiteral("E"), QStringLiteral("later"), {}, false);
        QVERIFY(sendAndWait(r));
        const QStringList kept = Reports::texts(Reports::exceptionsFolder());
        QCOMPARE(kept, QStringList{QStringLiteral("Caught E: later\n")});
    }
};

QUILLET_TEST_MAIN(TestOutbox)
#include "tst_outbox.moc"
