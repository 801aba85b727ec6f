/*
 * Tests crash capture end to end. runHelper spawns reports_helper_crash with a mode word, and
 * crashes checks that it died by the expected signal and left exactly one .crash record. The
 * record is then converted by the helper itself into one .ips report, which is read back as a
 * CrashLog to check its summary, identity fields, time, scrubbed home paths and readable text.
 * otherBuildGivesOffsets instead converts in this process, and recordCutShort converts a
 * hand-written .part record. init empties the crash, crash-report and report folders before each
 * test, so every file count starts from zero.
 */
#include "reports/CrashStore.h"
#include "reports/ReportText.h"
#include "reports/Reports.h"

#include "document/CrashLog.h"
#include "platform/Paths.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

// Passed to posix_spawn so that the helper inherits this process's environment.
extern char **environ;

namespace {
// Runs the helper and returns its wait status.
int runHelper(const QString &mode)
{
    const QByteArray program = QFile::encodeName(TestEnv::helperPath(QStringLiteral("reports_helper_crash")));
    const QByteArray word = mode.toLatin1();
    char *argv[] = {const_cast<char *>(program.constData()), const_cast<char *>(word.constData()), nullptr};
    pid_t pid = 0;
    // A spawn failure returns -1 rather than a wait status.
    if (posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    // waitpid is retried while a signal interrupts it; status is the raw wait status, decoded by
    // the callers with WIFSIGNALED and WTERMSIG.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

QStringList records()
{
    // Only plain files, sorted by name.
    return QDir(Paths::crashesDir()).entryList(QDir::Files, QDir::Name);
}

// Converts the records in a helper process: the same program, so its own frames get names.
QStringList convertInHelper()
{
    QProcess p;
    p.start(TestEnv::helperPath(QStringLiteral("reports_helper_crash")), {QStringLiteral("convert")});
    p.waitForFinished(60000);
    // Each output line is taken as the path of one written report; after 60 s, whatever output
    // exists is used.
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::optional<CrashLog> readReport(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An unreadable file gives nullopt, and the parsing is left to CrashLog::read with the current
    // identity.
    return CrashLog::read(QString::fromUtf8(f.readAll()), Paths::identity());
}
} // namespace

class TestCrashCapture : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The helpers' deaths leave no core files behind.
        const rlimit none{0, 0};
        // A soft and hard limit of 0 bytes for core files.
        setrlimit(RLIMIT_CORE, &none);
    }

    void init()
    {
        QDir(Paths::crashesDir()).removeRecursively();
        QDir(Paths::crashReportsDir()).removeRecursively();
        QDir(Paths::reportsDir()).removeRecursively();
    }

    void crashes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("summary");
        // Each row gives the helper's mode word, the signal it must die by, and the expected
        // summary.
        QTest::newRow("null write") << "null" << SIGSEGV << "SIGSEGV (segmentation fault) in crashByNullWrite()";
        QTest::newRow("stack overflow") << "overflow" << SIGSEGV << "SIGSEGV (segmentation fault) in recurseWithoutEnd(int)";
        QTest::newRow("abort") << "abort" << SIGABRT << "SIGABRT (aborted) in crashByAbort()";
        QTest::newRow("uncaught") << "uncaught" << SIGABRT << "SIGABRT (aborted) in throwOutOfRange()";
        QTest::newRow("uncaught on a thread") << "uncaughtThread" << SIGABRT << "SIGABRT (aborted) in throwOutOfRange()";
        QTest::newRow("divide by zero") << "divide" << SIGFPE << "SIGFPE (floating-point exception) in divideByZero(int)";
        QTest::newRow("bus error") << "bus" << SIGBUS << "SIGBUS (bus error) in crashByBusError()";
        QTest::newRow("crash test") << "crashTest" << SIGTRAP
                                    << "SIGTRAP (trace or breakpoint trap) in Reports::deliberateCrashForTesting()";
        QTest::newRow("two threads") << "twoThreads" << SIGSEGV << "SIGSEGV (segmentation fault) in crashByNullWrite()";
    }
    void crashes()
    {
        QFETCH(QString, mode);
        QFETCH(int, signal);
        QFETCH(QString, summary);
        const int status = runHelper(mode);
        // On failure the message shows the raw wait status.
        QVERIFY2(WIFSIGNALED(status), qPrintable(QString::number(status)));
        QCOMPARE(WTERMSIG(status), signal);
        // One complete record.
        const QStringList left = records();
        QCOMPARE(left.size(), 1);
        QVERIFY(left[0].endsWith(QLatin1String(".crash")));
        QFile record(Paths::crashesDir() + QLatin1Char('/') + left[0]);
        QVERIFY(record.open(QIODevice::ReadOnly));
        // A "maps" section line is what the test takes to mean the record is complete.
        QVERIFY(record.readAll().contains("\nmaps\n"));

        const QStringList reports = convertInHelper();
        QCOMPARE(reports.size(), 1);
        // Converting consumes the record, so the crashes folder is empty afterwards.
        QVERIFY(records().isEmpty());
        QVERIFY(QFileInfo(reports[0]).fileName().startsWith(QLatin1String("quillet-")));
        QVERIFY(reports[0].endsWith(QLatin1String(".ips")));
        const std::optional<CrashLog> log = readReport(reports[0]);
        QVERIFY(log);
        QCOMPARE(log->summary(), summary);
        QCOMPARE(log->bundleID, QStringLiteral("app.quillet.dev"));
        QCOMPARE(log->version, QStringLiteral("1.2"));
        QVERIFY(log->date);
        // The report carries the crash's time.
        QVERIFY(qAbs(QFileInfo(reports[0]).lastModified().secsTo(*log->date)) <= 1);
        const Scrub::Identity who = Paths::identity();
        for (const QString &home : who.homes)
            QVERIFY(!log->scrubbed.contains(home));

        // What the report view shows of it: nothing escaped, the signal in words, one frame to a
        // line with the crashing function first among Quillet's own, no other platform's words.
        const QString text = ReportText::readable(Reports::crashReport(*log));
        QVERIFY2(!text.contains(QLatin1String("\\n")) && !text.contains(QLatin1String("\\\"")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\n    Signal: ") + CrashStore::signalWords(signal) + QLatin1Char('\n')),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("\n    Desktop entry: app.quillet.dev\n")));
        QVERIFY(!text.contains(QLatin1String("EXC_")) && !text.contains(QLatin1String("CFBundle")));
        // A frame line is indented by at least eight spaces, followed by an index, two spaces, a
        // module name and then a symbol.
        const QRegularExpression frame(QStringLiteral("^        +\\d+  \\S+ +\\S.*$"), QRegularExpression::MultilineOption);
        QVERIFY2(text.count(frame) >= 3, qPrintable(text));
        // For "SIGSEGV (segmentation fault) in crashByNullWrite()" this gives
        // "crashByNullWrite()", escaped below because of its parentheses.
        const QString place = summary.section(QStringLiteral(" in "), 1);
        const QRegularExpression own(QStringLiteral("^        +\\d+  Quillet +") + QRegularExpression::escape(place) + QLatin1Char('$'),
                                     QRegularExpression::MultilineOption);
        QVERIFY2(text.contains(own), qPrintable(text));
        QVERIFY(!log->scrubbed.contains(QStringLiteral("/home/") + who.user + QLatin1Char('/')));

        // Both "uncaught" and "uncaughtThread" must also leave exactly one exception text with the
        // exception's type and message.
        if (mode.startsWith(QLatin1String("uncaught"))) {
            QDir exceptions(Paths::reportsDir() + QStringLiteral("/exceptions"));
            const QStringList kept = exceptions.entryList(QDir::Files);
            QCOMPARE(kept.size(), 1);
            QFile text(exceptions.filePath(kept[0]));
            QVERIFY(text.open(QIODevice::ReadOnly));
            QVERIFY(text.readAll().startsWith("Uncaught std::out_of_range: index 3 past the end of 2\n"));
        }
    }

    // Another program converts the record: its build differs, so own frames are offsets.
    void otherBuildGivesOffsets()
    {
        QVERIFY(WIFSIGNALED(runHelper(QStringLiteral("null"))));
        // Converted in this test process rather than in the helper, so the summary expects an
        // offset into Quillet instead of a function name.
        const QStringList reports = CrashStore::convertPending();
        QCOMPARE(reports.size(), 1);
        const std::optional<CrashLog> log = readReport(reports[0]);
        QVERIFY(log);
        QVERIFY2(QRegularExpression(QStringLiteral("^SIGSEGV \\(segmentation fault\\) in Quillet \\+ \\d+$"))
                     .match(log->summary()).hasMatch(), qPrintable(log->summary()));
    }

    // A record the handler could not finish still becomes a report.
    void recordCutShort()
    {
        QDir().mkpath(Paths::crashesDir());
        // The ".part" suffix marks a record whose writing never finished; its fields stop after
        // "time", with no maps section.
        QFile part(Paths::crashesDir() + QStringLiteral("/quillet-20261209-080000-999999999.crash.part"));
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write("quillet crash record 1\nversion 1.2\nbuild 34\ncommit abc\nbundle app.quillet.dev\n"
                   "exe /nowhere/quillet\nbuildid 00\npid 999999999\nsignal 11\ncode 1\naddress 0x0\npc 0x1234\n"
                   "time 1765267200 500000000\n");
        part.close();
        const QStringList reports = CrashStore::convertPending();
        QCOMPARE(reports.size(), 1);
        const std::optional<CrashLog> log = readReport(reports[0]);
        QVERIFY(log);
        QCOMPARE(log->summary(), QStringLiteral("SIGSEGV (segmentation fault)"));
        const QStringList lines = ReportText::crashLines(log->scrubbed);
        // The detail line is expected to be built from the record's code and address fields.
        QVERIFY2(lines.contains(QStringLiteral("Detail: SEGV_MAPERR (address not mapped) at 0x0")), qPrintable(lines.join('\n')));
        QVERIFY(lines.contains(QStringLiteral("The record was cut short while it was written.")));
        // The time field is seconds then nanoseconds: 1765267200 s plus 500000000 ns gives
        // 1765267200500 ms, in UTC.
        QCOMPARE(*log->date, QDateTime::fromMSecsSinceEpoch(1765267200500, QTimeZone::utc()));
    }
};

QUILLET_TEST_MAIN_CORE(TestCrashCapture)
#include "tst_crashcapture.moc"
