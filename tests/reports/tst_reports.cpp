/*
 * Tests the crash-report bookkeeping by replaying launches, quits and kills with fake time, then
 * checking how `Reports` judges the previous run and what it stores. `launch()` stops the current
 * run, drops it and starts again. `live()` moves the fake scheduler and the wall-clock lambda
 * forward together. Hooks set in `initTestCase` count scheduled checks and rescue alerts. `init`
 * deletes the reports folder and the three preference keys, so each test begins as a first launch.
 * Further tests cover exception records, stored diagnostics, system and app facts, the install
 * identifier and arming the crash test.
 */
#include "reports/Reports.h"

#include "app/ActivityLog.h"
#include "app/PreferenceReaders.h"
#include "platform/BuildInfo.h"
#include "platform/Preferences.h"
#include "platform/fake/FakeScheduler.h"
#include "platform/fake/FakeSystemProbe.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <execinfo.h>

namespace {
// A file that cannot be opened reads as an empty byte array, so a missing record or log fails at
// the test's own check rather than here.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Only plain files, sorted by name. The tests rely on this order to match files against the order
// they were written.
QStringList fileNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}
} // namespace

class TestReports : public QObject
{
    Q_OBJECT

    FakeScheduler clock;
    // Installed as the current system probe in `initTestCase`. The `facts` rows overwrite its
    // memory and screen list before each read.
    FakeSystemProbe probe;
    // Starts at a fixed UTC instant and changes only through `live()`, so `seenDate` and the
    // record's launch time can be compared exactly.
    QDateTime wall = QDateTime(QDate(2026, 12, 9), QTime(8, 0, 0), QTimeZone::utc());
    // Filled by the hooks installed in `initTestCase` and reset in `init`.
    int checks = 0;
    int rescues = 0;
    QList<double> lastCheckTimes;

    // One launch of the application as far as the bookkeeping goes.
    void launch()
    {
        // Stopping and dropping the current run before `start` means `start` sees only what the
        // last run left on disk, as a fresh process would.
        Reports::stop();
        Reports::currentRun.reset();
        Reports::start(nullptr);
    }
    // Time passes for the running process.
    void live(double seconds)
    {
        // Both clocks move by the same amount, so timed marks on the scheduler and the stamps
        // written from the wall clock stay in step. For example, `live(25)` passes the settle
        // mark, while `live(3)` does not.
        clock.advance(seconds);
        wall = wall.addMSecs(qint64(seconds * 1000));
    }
    // Returns -1 when the key is absent, which tells "never written" apart from a count of 0.
    qint64 earlyDeaths() { return Prefs::store().intValue(QStringLiteral("reports.earlyDeaths")).value_or(-1); }

private slots:
    void initTestCase()
    {
        // All fakes are installed before the first test launches anything.
        Reports::scheduler = &clock;
        Reports::wallClock = [this] { return wall; };
        Reports::hangThreshold = 3600; // no hang notes from a slow test machine
        SystemProbe::setCurrent(&probe);
        // Each scheduled check is counted, and the list of times it was given is kept for
        // comparison.
        Reports::checkLaterHook = [this](const QList<double> &times, double delay) {
            ++checks;
            lastCheckTimes = times;
            // A QCOMPARE failure inside the lambda is recorded against the running test and only
            // returns from the lambda.
            QCOMPARE(delay, 2.0);
        };
        Reports::rescueAlertHook = [this] { ++rescues; };
    }

    void init()
    {
        Reports::stop();
        // Removing the folder deletes any run record from the previous test. Removing the keys
        // clears the death count, the seen date and the install identifier.
        QDir(Reports::folder()).removeRecursively();
        for (const char *key : {"reports.earlyDeaths", "reports.seen", "reports.install"})
            Prefs::store().remove(QLatin1String(key));
        checks = rescues = 0;
        lastCheckTimes.clear();
    }

    void firstLaunch()
    {
        launch();
        // With no record on disk, the previous ending is none, and the death count is written as 0
        // rather than left absent.
        QCOMPARE(Reports::lastRunEnding, RunRecord::Ending::none);
        QCOMPARE(earlyDeaths(), qint64(0));
        // The first launch stores the current wall time as the seen date and schedules exactly one
        // check with an empty list of times.
        QCOMPARE(*Reports::seenDate(), wall);
        QCOMPARE(checks, 1);
        QVERIFY(lastCheckTimes.isEmpty());
        QVERIFY(QFileInfo(Reports::outboxFolder()).isDir());
        // The record is written as soon as the run starts: it holds the launch time and is neither
        // clean nor settled.
        const auto record = RunRecord::fromJson(readFile(Reports::runRecordPath()));
        QCOMPARE(record->launched, wall);
        QVERIFY(!record->clean && !record->settled);
        const QString line = QString::fromUtf8(readFile(ActivityLog::logPath()));
        // The OS and machine text in the log line come from the fake probe; the version, build,
        // commit and identifier come from `BuildInfo`.
        QVERIFY2(line.contains(QStringLiteral("launch Quillet %1 (%2, %3) %4 on Test OS 1 (Linux 6.1.0), Test Machine; last run ended: none")
                                   .arg(BuildInfo::version(), BuildInfo::build(), BuildInfo::commit(), BuildInfo::bundleIdentifier())),
                 qPrintable(line));
    }

    void quitBeforeSettling()
    {
        launch();
        // The run quits cleanly after 5 s, before the settle mark.
        live(5);
        Reports::noteCleanQuit();
        auto record = RunRecord::fromJson(readFile(Reports::runRecordPath()));
        QVERIFY(record->clean && !record->settled);
        // Another 20 s brings the total to 25 s, the same span after which `killedAfterSettling`
        // finds its record settled.
        live(20); // the settle mark of a run that has quit writes nothing
        record = RunRecord::fromJson(readFile(Reports::runRecordPath()));
        QVERIFY(record->clean && !record->settled);
        // A preset count of 2 shows that a clean previous run resets the death count to 0.
        Prefs::store().setValue(QStringLiteral("reports.earlyDeaths"), 2);
        launch();
        QCOMPARE(Reports::lastRunEnding, RunRecord::Ending::clean);
        QCOMPARE(earlyDeaths(), qint64(0));
        QVERIFY(readFile(ActivityLog::logPath()).trimmed().endsWith("; last run ended: clean"));
    }

    void killedAfterSettling()
    {
        launch();
        const QDateTime launched = wall;
        // 25 s is past the settle mark, so the record now reads settled.
        live(25);
        QVERIFY(RunRecord::fromJson(readFile(Reports::runRecordPath()))->settled);
        // The run ended without a clean quit, but it had settled, so it is judged unexpected and
        // is not counted as an early death.
        launch(); // killed: no clean quit
        QCOMPARE(Reports::lastRunEnding, RunRecord::Ending::unexpected);
        QCOMPARE(earlyDeaths(), qint64(0));
        QCOMPARE(lastCheckTimes, (QList<double>{10, 30}));
        // "reports.seen" was set at the first launch and stays.
        QCOMPARE(*Reports::seenDate(), launched);
    }

    void threeDeathsAtLaunchBringTheRescue()
    {
        // Each run lives only 3 s, which is before the settle mark, and is then relaunched without
        // a clean quit.
        launch();
        for (qint64 expected : {1, 2, 3}) {
            live(3);
            launch();
            QCOMPARE(Reports::lastRunEnding, RunRecord::Ending::diedAtLaunch);
            // The count grows by one per death: 1, then 2, then 3.
            QCOMPARE(earlyDeaths(), expected);
        }
        // The first launch and the launches that read 1 and 2 each schedule a check, giving 3. At
        // 3 deaths the rescue hook fires instead.
        QCOMPARE(checks, 3); // the launch that read 3 scheduled no check
        QCOMPARE(rescues, 1);
        // The list left here is the one given by the launch that read 2.
        QCOMPARE(lastCheckTimes, (QList<double>{10, 30}));
    }

    void damagedRunRecordCountsAsNone()
    {
        launch();
        live(3);
        QFile f(Reports::runRecordPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The JSON lacks its closing brace, so the record cannot be parsed.
        f.write(R"({"launched":"2026-12-09T08:00:00Z","clean":false)");
        f.close();
        Prefs::store().setValue(QStringLiteral("reports.earlyDeaths"), 2);
        launch();
        // An unreadable record is treated like no record, and it still resets a preset death count
        // of 2 to 0.
        QCOMPARE(Reports::lastRunEnding, RunRecord::Ending::none);
        QCOMPARE(earlyDeaths(), qint64(0));
    }

    void exceptionRecords()
    {
        // Many at once: the first 5 are kept under distinct names in time order.
        for (int i = 0; i < 20; ++i)
            Reports::recordException(QStringLiteral("std::runtime_error"), QStringLiteral("number %1").arg(i),
                                     {QStringLiteral("frame")}, false);
        // Twenty exceptions arrive at once, but only 5 files are kept.
        const QStringList names = fileNames(Reports::exceptionsFolder());
        QCOMPARE(names.size(), 5);
        const QStringList texts = Reports::texts(Reports::exceptionsFolder());
        for (int i = 0; i < 5; ++i) {
            // Each name is 13 digits, a dash, two digits and `.txt`. Texts 0 to 4 in name order
            // show that the first five were kept.
            QVERIFY(QRegularExpression(QStringLiteral("^\\d{13}-\\d\\d\\.txt$")).match(names[i]).hasMatch());
            QCOMPARE(texts[i], QStringLiteral("Caught std::runtime_error: number %1\nframe").arg(i));
        }
        // Every one is logged, also those not kept.
        QVERIFY(readFile(ActivityLog::logPath()).contains("caught exception std::runtime_error: number 19"));
    }

    void exceptionRecordForm()
    {
        QStringList stack;
        for (int i = 0; i < 100; ++i)
            stack << QStringLiteral("%1 frame in %2/x").arg(i).arg(TestEnv::home());
        // The message is empty, so the header ends in ": " followed by the first frame line.
        Reports::recordException(QStringLiteral("Oops"), QString(), stack, false);
        const QString text = Reports::texts(Reports::exceptionsFolder()).value(0);
        // The home folder in each frame is shown as `~`.
        QVERIFY(text.startsWith(QStringLiteral("Caught Oops: \n0 frame in ~/x\n")));
        // One header line plus 40 frames, so the 100 frames are cut to 40.
        QCOMPARE(text.split(QLatin1Char('\n')).size(), 1 + 40);
    }

    void caughtInCatchBlock()
    {
        try {
            throw std::out_of_range("index 3 past 2");
        } catch (...) {
            // Called with no arguments from `catch (...)`, it reads the type and message of the
            // exception in flight.
            Reports::recordCurrentException(false);
        }
        const QString text = Reports::texts(Reports::exceptionsFolder()).value(0);
        QVERIFY2(text.startsWith(QStringLiteral("Caught std::out_of_range: index 3 past 2\n")), qPrintable(text));
        // The stack shows either a resolved function name or raw addresses, depending on whether
        // symbols are available on the test machine.
        QVERIFY(text.contains(QLatin1String("TestReports::caughtInCatchBlock")) || text.contains(QLatin1String("0x")));
    }

    void diagnostics()
    {
        // Two crashes and no hangs: nothing is written to the folder for this entry, though the
        // counts are still logged.
        Reports::storeDiagnostics({{2, 0, QByteArray("{\"crash\":1}")}});
        QVERIFY(fileNames(Reports::diagnosticsFolder()).isEmpty());
        const QByteArray home = TestEnv::home().toUtf8();
        QByteArray escaped = home;
        escaped.replace("/", "\\/");
        // The home path appears once JSON-escaped (with `\/`) and once plain; the stored file
        // shows `~` for both.
        Reports::storeDiagnostics({{0, 1, "{\"hangDiagnostics\":[\"" + escaped + "\\/a " + home + "/b\"]}"}});
        const QStringList names = fileNames(Reports::diagnosticsFolder());
        QCOMPARE(names.size(), 1);
        // The file is named by an upper-case UUID, 36 characters, with `.json`.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F-]{36}\\.json$")).match(names[0]).hasMatch());
        QCOMPARE(readFile(Reports::diagnosticsFolder() + QLatin1Char('/') + names[0]),
                 QByteArray("{\"hangDiagnostics\":[\"~\\/a ~/b\"]}"));
        const QByteArray log = readFile(ActivityLog::logPath());
        QVERIFY(log.contains("diagnostics: 2 crash, 0 hang"));
        QVERIFY(log.contains("diagnostics: 0 crash, 1 hang"));
        // The folder keeps at most 5.
        for (int i = 0; i < 7; ++i)
            Reports::storeDiagnostics({{0, 1, QByteArray("{}")}});
        // Seven more stores leave 5 files, so the folder is capped at 5.
        QCOMPARE(fileNames(Reports::diagnosticsFolder()).size(), 5);
    }

    // A full folder keeps the longest hangs, whenever they came: a longer one takes the place of
    // the shortest kept, a shorter one is not stored.
    void diagnosticsKeepTheLongestHangs()
    {
        // Cleared so that only the nine payloads below are counted.
        QDir(Reports::diagnosticsFolder()).removeRecursively();
        // Builds a hang payload whose length is given as "<seconds> sec" inside
        // `diagnosticMetaData`.
        const auto payload = [](const char *seconds) {
            return "{\"hangDiagnostics\":[{\"diagnosticMetaData\":{\"hangDuration\":\"" + QByteArray(seconds)
                   + " sec\"}}]}";
        };
        // Trace: the first five fill the folder. Then 0.50 is shorter than the shortest kept
        // (1.00) and is dropped; 7.25 replaces 1.00; 3.00 replaces 2.10; 2.50 is shorter than the
        // shortest kept (3.00) and is dropped.
        for (const char *seconds : {"2.10", "9.00", "1.00", "5.50", "4.00", "0.50", "7.25", "3.00", "2.50"})
            Reports::storeDiagnostics({{0, 1, payload(seconds)}});
        QStringList kept;
        for (const QString &name : fileNames(Reports::diagnosticsFolder()))
            kept << QString::fromUtf8(readFile(Reports::diagnosticsFolder() + QLatin1Char('/') + name));
        QStringList want;
        for (const char *seconds : {"9.00", "5.50", "4.00", "7.25", "3.00"})
            want << QString::fromUtf8(payload(seconds));
        // File names are UUIDs and say nothing about order, so both lists are sorted before
        // comparing.
        kept.sort();
        want.sort();
        QCOMPARE(kept, want);
    }

    void facts_data()
    {
        QTest::addColumn<qint64>("memory");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("scale");
        QTest::addColumn<qint64>("gigabytes");
        QTest::addColumn<QString>("screen");
        // The screen text is pixels at the scale, followed by `@` and the scale's integer part:
        // 1440×2 by 900×2 gives `2880x1800@2`.
        QTest::newRow("16 GiB, 2x") << (qint64(16) << 30) << 1440.0 << 900.0 << 2.0 << qint64(16) << "2880x1800@2";
        QTest::newRow("8 GiB") << (qint64(8) << 30) << 1920.0 << 1080.0 << 1.0 << qint64(8) << "1920x1080@1";
        // 1.5 GiB rounds up to 2 GB, and the screen shows `@1` at scale 1.5: 1440×1.5 by 900×1.5
        // gives 2160x1350.
        QTest::newRow("half rounds up, 1.5x") << (qint64(3) << 29) << 1440.0 << 900.0 << 1.5 << qint64(2) << "2160x1350@1";
        // 1 MiB under 1.5 GiB rounds down to 1, and 1280×1.25 by 800×1.25 gives 1600x1000.
        QTest::newRow("just under half") << ((qint64(3) << 29) - (qint64(1) << 20)) << 1280.0 << 800.0 << 1.25 << qint64(1) << "1600x1000@1";
    }
    void facts()
    {
        QFETCH(qint64, memory);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, scale);
        probe.memory = memory;
        probe.screenList = {SystemProbe::Screen{width, height, scale}};
        const Report::System s = Reports::systemInfo();
        QTEST(s.memoryGB, "gigabytes");
        QCOMPARE(s.screens.size(), 1);
        QTEST(s.screens.value(0), "screen");
        // The OS text is taken from the probe as it stands.
        QCOMPARE(s.os, probe.osText);
        QCOMPARE(s.arch, QStringLiteral("x86_64"));
    }

    void appFacts()
    {
        // With the commit value emptied, the app facts still carry the bundle identifier and
        // version.
        BuildInfo::overrideValue(QStringLiteral("QLCommit"), QString());
        const Report::App app = Reports::appInfo();
        QCOMPARE(app.bundleID, QStringLiteral("app.quillet.dev"));
        QCOMPARE(app.version, BuildInfo::version());
    }

    void installIdentifier()
    {
        const QString id = Reports::installID();
        // A lower-case UUID in 8-4-4-4-12 form.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")).match(id).hasMatch());
        // The identifier is stable while its preference is kept, and a new one is made once the
        // preference is removed.
        QCOMPARE(Reports::installID(), id);
        Prefs::store().remove(QStringLiteral("reports.install"));
        QVERIFY(Reports::installID() != id);
    }

    void crashTestIsArmedOnTheClock()
    {
        Reports::armCrashTest(3.0);
        QVERIFY(readFile(ActivityLog::logPath()).contains("crash test armed"));
        // The crash is due 3 s ahead on the fake clock, which is never advanced here.
        QCOMPARE(clock.nextDue(), 3.0);
        // Firing it here would end the test: the crash itself is tried in a child process.
    }

    void cleanupTestCase()
    {
        // Stops the run and unsets the probe, which is a member and is destroyed with the test
        // object.
        Reports::stop();
        SystemProbe::setCurrent(nullptr);
    }
};

QUILLET_TEST_MAIN(TestReports)
#include "tst_reports.moc"
