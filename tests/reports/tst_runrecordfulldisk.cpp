// The run record on a full disk: a new file cannot be made there, so the record that marks the
// run settled, and then its clean quit, is written over the one the launch left. The next launch
// reads a clean ending, not a death at launch.
#include "reports/Reports.h"

#include "FullDisk.h"
#include "TestEnv.h"

#include "platform/RegularFile.h"

#include <QFile>

class TestRunRecordFullDisk : public QObject
{
    Q_OBJECT

    static std::optional<RunRecord> stored()
    {
        const RegularFile::Contents json = RegularFile::read(Reports::runRecordPath(), RegularFile::recordCap);
        return json.ok() ? RunRecord::fromJson(json.data) : std::nullopt;
    }

private slots:
    void cleanQuitOnAFullDisk()
    {
        FullDisk disk;
        if (!disk.isValid())
            QSKIP(qPrintable(disk.skipReason()));
        Reports::folderOverride = disk.path() + QStringLiteral("/Reports");
        const RunRecord launched(QDateTime::currentDateTimeUtc(), QStringLiteral("1.0"), QStringLiteral("1"));
        Reports::writeRunRecord(launched);
        QCOMPARE(stored(), std::optional<RunRecord>(launched));
        Reports::currentRun = launched;
        QVERIFY(disk.fill()); // no new record can be written beside the old one

        Reports::settle(std::make_shared<RunRecord>(launched));
        QVERIFY(stored() && stored()->settled);
        Reports::noteCleanQuit();
        const std::optional<RunRecord> after = stored();
        QVERIFY(after);
        QVERIFY(after->clean);
        QCOMPARE(after->launched, launched.launched);
        QCOMPARE(RunRecord::ending(after), RunRecord::Ending::clean);
        Reports::folderOverride.clear();
    }
};

QUILLET_TEST_MAIN(TestRunRecordFullDisk)
#include "tst_runrecordfulldisk.moc"
