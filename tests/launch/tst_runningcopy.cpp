// "--quit" finds the running copy through the single-instance socket and asks it to quit with
// SIGTERM; with none running it does nothing, and a copy that does not end is reported.
// (That a real copy quits and a new build takes its place: tests/scripts/tst_run_newbuild.sh.)
#include "launch/RunningCopy.h"
#include "launch/SingleInstance.h"

#include "TestEnv.h"

#include <QCoreApplication>

#include <atomic>
#include <csignal>

namespace {
std::atomic<int> termsSeen{0};
void countTerm(int) { termsSeen.fetch_add(1); }
} // namespace

class TestRunningCopy : public QObject
{
    Q_OBJECT

private slots:
    void withNoCopyRunningNothingIsAsked()
    {
        QCOMPARE(SingleInstance::runningPid(), 0);
        QCOMPARE(RunningCopy::quit(1), 0);
    }

    // This process is the running copy here: it keeps SIGTERM to itself and does not end.
    void theListeningProcessIsAskedAndOneThatStaysIsReported()
    {
        SingleInstance running;
        QCOMPARE(running.claim({}), SingleInstance::Claim::first);
        QCOMPARE(SingleInstance::runningPid(), qint64(QCoreApplication::applicationPid()));

        struct sigaction counting = {}, before = {};
        counting.sa_handler = countTerm;
        sigemptyset(&counting.sa_mask);
        QCOMPARE(::sigaction(SIGTERM, &counting, &before), 0);
        termsSeen = 0;
        const int status = RunningCopy::quit(1);
        ::sigaction(SIGTERM, &before, nullptr);
        QCOMPARE(termsSeen.load(), 1);
        QCOMPARE(status, 1);

        running.stop();
        QCOMPARE(SingleInstance::runningPid(), 0);
    }
};

QUILLET_TEST_MAIN(TestRunningCopy)
#include "tst_runningcopy.moc"
