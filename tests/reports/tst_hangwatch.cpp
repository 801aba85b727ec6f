#include "reports/HangWatch.h"
#include "reports/Reports.h"

#include "ProcessState.h"
#include "TestEnv.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/resource.h>

// Keeps the main thread busy without turning the event loop.
extern "C++" __attribute__((noinline, visibility("default"))) void blockMainThreadFor(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
    }
    asm volatile("" ::: "memory");
}

#if defined(__x86_64__)
// Spins, in code the unwinder has no record of (as a call's jump stub into a shared library is),
// until sampleCame is set.
extern "C" {
volatile int sampleCame = 0;
void spinWithoutUnwindRecord();
}
asm(".text\n"
    ".globl spinWithoutUnwindRecord\n"
    ".type spinWithoutUnwindRecord, @function\n"
    "spinWithoutUnwindRecord:\n"
    "1:  pause\n"
    "    cmpl $0, sampleCame(%rip)\n"
    "    je 1b\n"
    "    ret\n"
    ".size spinWithoutUnwindRecord, .-spinWithoutUnwindRecord\n");
#endif

namespace {
// The next line the process prints, or an empty one when it prints none for a minute.
QByteArray nextLine(QProcess &process)
{
    while (!process.canReadLine())
        if (!process.waitForReadyRead(60000))
            return {};
    return process.readLine().trimmed();
}
// The id of the thread of process pid with that name, or empty.
QString threadNamed(qint64 pid, const QByteArray &name)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + u'/' + tid + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return tid;
    }
    return QString();
}
} // namespace

class TestHangWatch : public QObject
{
    Q_OBJECT
    QTemporaryDir folder;

    QStringList payloads()
    {
        QStringList texts;
        QDir dir(Reports::diagnosticsFolder());
        for (const QString &name : dir.entryList(QDir::Files)) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::ReadOnly);
            texts << QString::fromUtf8(f.readAll());
        }
        return texts;
    }

private slots:
    void init()
    {
        Reports::folderOverride = folder.path();
        QDir(Reports::diagnosticsFolder()).removeRecursively();
    }

    void blockedMainThreadIsNotedOnce()
    {
        HangWatch watch(0.1);
        QTest::qWait(150); // a few beats
        blockMainThreadFor(400);
        QTRY_COMPARE(payloads().size(), 1);
        const QString payload = payloads().first();
        QVERIFY(payload.contains(QLatin1String("hangDiagnostics")));
        QVERIFY2(payload.contains(QLatin1String("blockMainThreadFor(int)")), qPrintable(payload));
        QTest::qWait(300); // the beats are back: no further note
        QCOMPARE(payloads().size(), 1);
    }

    // The first sample of a hang lands where the unwinder cannot go on: it is taken again, and
    // the hang's stack tells what the main thread was doing.
    void sampleThatCannotBeFollowedIsTakenAgain()
    {
#if !defined(__x86_64__)
        QSKIP("the code without an unwind record is written for x86-64");
#else
        HangWatch watch(0.1);
        // Ahead of the watch's own handler, a handler of the test's lets the spin end once the
        // first sample has been taken.
        static struct sigaction watchers;
        struct sigaction first {};
        first.sa_sigaction = [](int signal, siginfo_t *info, void *context) {
            watchers.sa_sigaction(signal, info, context);
            sampleCame = 1;
        };
        first.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
        sigemptyset(&first.sa_mask);
        QCOMPARE(sigaction(HangWatch::sampleSignal(), &first, &watchers), 0);
        QTest::qWait(150); // a few beats
        sampleCame = 0;
        // Should no sample come, the spin is ended after 10 s.
        std::mutex lock;
        std::condition_variable over;
        bool spun = false;
        std::thread guard([&] {
            std::unique_lock hold(lock);
            if (!over.wait_for(hold, std::chrono::seconds(10), [&] { return spun; }))
                sampleCame = 2;
        });
        spinWithoutUnwindRecord();
        const bool sampled = sampleCame == 1;
        blockMainThreadFor(300);
        {
            std::lock_guard hold(lock);
            spun = true;
        }
        over.notify_all();
        guard.join();
        QCOMPARE(sigaction(HangWatch::sampleSignal(), &watchers, nullptr), 0);
        QVERIFY2(sampled, "no sample came while the main thread spun");
        QTRY_COMPARE(payloads().size(), 1);
        const QString payload = payloads().first();
        QVERIFY2(payload.contains(QLatin1String("blockMainThreadFor(int)")), qPrintable(payload));
#endif
    }

    // Only time the process ran is a hang: a process stopped for 3 s (SIGSTOP, then SIGCONT)
    // while its main thread stood still for a moment notes none; the same main thread held for
    // 3 s in a running process notes one.
    void onlyTimeTheProcessRanCounts_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QByteArray>("outcome");
        QTest::newRow("stopped for 3 s") << true << QByteArray("hangs 0");
        QTest::newRow("held for 3 s") << false << QByteArray("hangs 1");
    }
    void onlyTimeTheProcessRanCounts()
    {
        QFETCH(bool, stopped);
        QFETCH(QByteArray, outcome);
        QTemporaryDir state;
        QProcess helper;
        helper.start(TestEnv::helperPath(QStringLiteral("reports_helper_hang")), {state.path()});
        QVERIFY(helper.waitForStarted());
        QCOMPARE(nextLine(helper), QByteArray("ready"));
        helper.write("block\n");
        QVERIFY(helper.waitForBytesWritten());
        QCOMPARE(nextLine(helper), QByteArray("blocked"));
        const qint64 pid = helper.processId();
        if (stopped) {
            QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
            QTRY_COMPARE(processState(pid), 'T');
        }
        // The length of the stop (or of the hold) itself.
        QTest::qWait(3000);
        if (stopped)
            QCOMPARE(::kill(pid_t(pid), SIGCONT), 0);
        helper.write("go\n");
        QVERIFY(helper.waitForBytesWritten());
        QCOMPARE(nextLine(helper), outcome);
        QVERIFY(helper.waitForFinished(10000));
    }

    // The main thread held 3 s while busy processes share the one processor the watch runs on,
    // and the watch thread given the least of it: the watch looks late, again and again, and the
    // stall is recorded all the same, about as long as it was, with the main thread's stack.
    void stallUnderLoadIsRecordedWhole()
    {
        cpu_set_t allowed;
        QCOMPARE(sched_getaffinity(0, sizeof allowed, &allowed), 0);
        int cpu = 0;
        while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed))
            ++cpu;
        const auto onThatProcessor = [cpu] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
        };
        std::vector<std::unique_ptr<QProcess>> busy;
        for (int i = 0; i < 4; ++i) {
            busy.push_back(std::make_unique<QProcess>());
            busy.back()->setChildProcessModifier(onThatProcessor);
            busy.back()->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            QVERIFY(busy.back()->waitForStarted());
        }
        const auto stopBusy = qScopeGuard([&busy] {
            for (auto &p : busy) {
                p->kill();
                p->waitForFinished();
            }
        });
        QTemporaryDir state;
        QProcess helper;
        helper.setChildProcessModifier(onThatProcessor);
        helper.start(TestEnv::helperPath(QStringLiteral("reports_helper_hang")), {state.path()});
        QVERIFY(helper.waitForStarted());
        QCOMPARE(nextLine(helper), QByteArray("ready"));
        const QString watchThread = threadNamed(helper.processId(), "hang watch");
        QVERIFY2(!watchThread.isEmpty(), "the watch thread is not named");
        QCOMPARE(setpriority(PRIO_PROCESS, id_t(watchThread.toInt()), 19), 0);

        helper.write("spin 3000\n");
        QVERIFY(helper.waitForBytesWritten());
        QCOMPARE(nextLine(helper), QByteArray("hangs 1"));
        QVERIFY(helper.waitForFinished(10000));
        const QStringList stored = QDir(state.path() + QStringLiteral("/diagnostics")).entryList(QDir::Files);
        QCOMPARE(stored.size(), 1);
        QFile file(state.path() + QStringLiteral("/diagnostics/") + stored.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject hang =
            QJsonDocument::fromJson(file.readAll()).object().value("hangDiagnostics").toArray().first().toObject();
        const double seconds =
            hang.value("diagnosticMetaData").toObject().value("hangDuration").toString().section(' ', 0, 0).toDouble();
        QVERIFY2(seconds >= 2.9 && seconds < 4.5, qPrintable(QString::number(seconds)));
        const QStringList stack = hang.value("callStack").toVariant().toStringList();
        QVERIFY2(stack.join('\n').contains("spinMainThreadFor(int)"), qPrintable(stack.join('\n')));
    }

    // A wait on purpose (the canvas saved before a restart) is no hang, however long; the watch
    // goes on after it, counting a stall from its end.
    void waitOnPurposeIsNoHang_data()
    {
        QTest::addColumn<int>("blockedAfterMs");
        QTest::addColumn<int>("hangs");
        QTest::newRow("nothing after it") << 0 << 0;
        QTest::newRow("blocked after it") << 400 << 1;
    }
    void waitOnPurposeIsNoHang()
    {
        QFETCH(int, blockedAfterMs);
        QFETCH(int, hangs);
        HangWatch watch(0.1);
        QTest::qWait(150);
        {
            HangWatch::OnPurpose waiting;
            blockMainThreadFor(400);
        }
        blockMainThreadFor(blockedAfterMs);
        // The watch has looked twice since, with the beats back.
        QTest::qWait(50);
        const int looked = watch.looks();
        QTRY_VERIFY(watch.looks() >= looked + 2);
        QCOMPARE(payloads().size(), hangs);
    }

    void modalDialogIsNoHang()
    {
        HangWatch watch(0.5);
        QDialog dialog;
        QTimer::singleShot(1000, &dialog, &QDialog::accept);
        dialog.exec();
        QTest::qWait(100);
        QVERIFY(payloads().isEmpty());
    }
};

QUILLET_TEST_MAIN(TestHangWatch)
#include "tst_hangwatch.moc"
