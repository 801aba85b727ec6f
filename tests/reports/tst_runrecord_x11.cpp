// The real application tells a clean quit from a death at launch across runs, each display's copy
// by a record of its own.
#include "PrivateDisplay.h"
#include "TestEnv.h"

#include "reports/Reports.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>

namespace {
QString appPath() { return QStringLiteral(QUILLET_TEST_BIN_DIR) + QStringLiteral("/../../src/quillet"); }
QString logPath() { return QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME")) + QStringLiteral("/Quillet/app.log"); }

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A copy of the application on the display DISPLAY names now.
struct Copy
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();

    ~Copy()
    {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
    }

    // Starts it and waits for its launch line, the number-th of the log; returns how it says the
    // last run ended.
    QByteArray launch(int number)
    {
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(appPath(), {});
        if (!process->waitForStarted())
            return QByteArray();
        QByteArray line;
        (void)QTest::qWaitFor([&] {
            int seen = 0;
            for (const QByteArray &l : readFile(logPath()).split('\n'))
                if (l.contains(" launch Quillet ") && ++seen == number)
                    line = l;
            return !line.isEmpty();
        }, 20000);
        return line.mid(line.indexOf("; last run ended: ") + 18);
    }

    bool end(int signal)
    {
        ::kill(pid_t(process->processId()), signal);
        return process->waitForFinished(20000);
    }
};

bool saysClean(const QString &record) { return readFile(record).contains("\"clean\":true"); }
} // namespace

class TestRunRecordX11 : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestEnv::prepare(); }

    void endingsAcrossRuns()
    {
        Copy first;
        QCOMPARE(first.launch(1), QByteArray("none"));
        QVERIFY(first.end(SIGTERM));
        QCOMPARE(first.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.process->exitCode(), 0);
        QVERIFY(saysClean(Reports::runRecordPath()));

        Copy second;
        QCOMPARE(second.launch(2), QByteArray("clean"));
        QVERIFY(second.end(SIGKILL)); // about a second into the run, long before it settles

        Copy third;
        QCOMPARE(third.launch(3), QByteArray("diedAtLaunch"));
        QVERIFY(third.end(SIGTERM));
    }

    // Two copies of one user on two displays: neither start reads the other's record (the second
    // starting while the first runs unsettled would be a death at launch), and each record says
    // "clean" after its copy's clean quit. The record earlier versions kept for every display is
    // read once, by the first copy that starts.
    void eachDisplayHasItsOwnRecord()
    {
        const QString shared = Reports::folder() + QStringLiteral("/run.json");
        QVERIFY(QDir().mkpath(Reports::folder()));
        QFile earlier(shared);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write(RunRecord(QDateTime::currentDateTimeUtc().addSecs(-60), "1.0", "1").toJson());
        earlier.close();

        Copy here;
        QCOMPARE(here.launch(1), QByteArray("diedAtLaunch")); // the earlier version's unsettled run
        QVERIFY(!QFile::exists(shared));
        const QString hereRecord = Reports::runRecordPath();

        PrivateDisplay other;
        const QString problem = other.start(QSize(640, 480), QByteArray());
        if (!problem.isEmpty())
            QSKIP(qPrintable(problem));
        const QString otherRecord = Reports::runRecordPath();
        QVERIFY2(otherRecord != hereRecord, qPrintable(otherRecord));
        Copy there;
        QCOMPARE(there.launch(2), QByteArray("none"));

        QVERIFY(here.end(SIGTERM));
        QVERIFY(saysClean(hereRecord));
        QVERIFY(!saysClean(otherRecord)); // still running
        QVERIFY(there.end(SIGTERM));
        QVERIFY(saysClean(otherRecord));
        QVERIFY(saysClean(hereRecord));

        Copy again; // on the other display
        QCOMPARE(again.launch(3), QByteArray("clean"));
        QVERIFY(again.end(SIGTERM));
    }
};

QUILLET_TEST_MAIN_CORE(TestRunRecordX11)
#include "tst_runrecord_x11.moc"
