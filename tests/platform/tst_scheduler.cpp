/*
 * Checks that the fake scheduler runs due work in time order as its clock is advanced and skips
 * cancelled work, and that the system scheduler runs work on the event loop after its delay.
 */
#include "platform/Scheduler.h"
#include "platform/fake/FakeScheduler.h"

#include <QSignalSpy>
#include <QTest>

class TestScheduler : public QObject {
    Q_OBJECT
private slots:
    void fakeRunsDueWorkInTimeOrder()
    {
        // The clock starts at 10, so work after 0.2 is due at 10.2.
        FakeScheduler s(10);
        QStringList ran;
        s.after(0.5, [&] { ran << "b"; });
        s.after(0.2, [&] {
            ran << "a";
            s.after(0.1, [&] { ran << "a2"; }); // due at 10.3, before b
        });
        const auto dropped = s.after(0.3, [&] { ran << "never"; });
        s.cancel(dropped);
        s.cancel(0);
        s.advance(0.25);
        QCOMPARE(ran, QStringList({"a"}));
        QCOMPARE(s.now(), 10.25);
        // Reaching 11.25 runs a2 (due 10.3) before b (due 10.5).
        s.advance(1);
        QCOMPARE(ran, QStringList({"a", "a2", "b"}));
        QCOMPARE(s.pendingCount(), 0);
    }

    void systemRunsOnTheEventLoopAndCancels()
    {
        Scheduler &s = Scheduler::system();
        const double start = s.now();
        bool ran = false, cancelled = false;
        s.after(0.02, [&] { ran = true; });
        const auto t = s.after(0.01, [&] { cancelled = true; });
        s.cancel(t);
        QTRY_VERIFY_WITH_TIMEOUT(ran, 10000);
        QVERIFY(!cancelled);
        // At least the 0.02 s delay has passed, less a millisecond of slack.
        QVERIFY(s.now() - start >= 0.019);
    }
};

QTEST_MAIN(TestScheduler)
#include "tst_scheduler.moc"
