// "--report-send-test" of the real application, with no endpoint in this build: it says that
// nothing is sent and what becomes of the report, in its output and in the log.
#include "TestEnv.h"

#include <QDir>
#include <QProcess>

// Runs the built application as a child process with the send-test option and judges it only from
// outside: its exit, its two output lines, the log and the outbox folder.
class TestSendTest : public QObject
{
    Q_OBJECT
private slots:
    void notSentStaysInTheOutbox()
    {
        QProcess app;
        app.start(QStringLiteral(QUILLET_TEST_BIN_DIR) + QStringLiteral("/../../src/quillet"), {QStringLiteral("--report-send-test")});
        // Up to a minute for the process to end by itself; nothing is sent to it to stop it.
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        // A normal exit with code 1: the option ran to its end, but the report was not sent.
        QCOMPARE(app.exitCode(), 1);
        const QStringList out = QString::fromUtf8(app.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
        QCOMPARE(out.size(), 2);
        QVERIFY2(out.first().startsWith(QLatin1String("NOT sent ")), qPrintable(out.first()));
        // The identifier is whatever follows the nine characters of "NOT sent "; the log quotes
        // only its first eight characters, while the outbox file carries the whole of it plus
        // ".json".
        const QString id = out.first().mid(9);
        const QString told = QStringLiteral("this build has no report address; kept in the outbox for 30 days, never sent");
        QCOMPARE(out.last(), told);
        QFile log(QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME")) + QStringLiteral("/Quillet/app.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        QVERIFY2(logged.contains(QStringLiteral("report feedback %1 not sent: %2").arg(id.left(8), told)), qPrintable(logged));
        // The outbox lies under XDG_DATA_HOME, not under the state folder that holds the log;
        // exactly one file must be there, so the report was kept and nothing else was written.
        const QString outbox = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Vellum/Reports/outbox");
        QCOMPARE(QDir(outbox).entryList(QDir::Files), QStringList{id + QStringLiteral(".json")});
    }
};

QUILLET_TEST_MAIN_CORE(TestSendTest)
#include "tst_sendtest.moc"
