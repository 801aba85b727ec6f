/*
 * Tests ActivityLog, each slot starting from an empty log folder. They check the form of a line,
 * the move of the log to the previous log once it passes `rolloverBytes`, that concurrent writers
 * leave whole lines with no gaps, how much `activityLogTail` returns for a byte limit and how it
 * turns paths into words, and the capture log. The helpers read and write the files directly, so a
 * test can lay down log files before the first message.
 */
#include "app/ActivityLog.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {
// An empty array when the file cannot be opened, so a missing log reads as no lines.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data)
{
    // The folder is made first, since `init` removed it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QList<QByteArray> lines(const QString &path)
{
    QList<QByteArray> out = readAll(path).split('\n');
    // Drops the empty piece after the final newline: "a\nb\n" gives two lines.
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}
} // namespace

class TestActivityLog : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        ActivityLog::closeForTesting();
        QDir(ActivityLog::folder()).removeRecursively();
    }

    void lineFormat()
    {
        // The newlines in the message come out as spaces, and the stamp carries milliseconds and
        // "Z".
        activityLog(QStringLiteral("capture: one\ntwo\nthree"));
        const auto l = lines(ActivityLog::logPath());
        QCOMPARE(l.size(), 1);
        static const QRegularExpression form(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z capture: one two three$"));
        QVERIFY2(form.match(QString::fromUtf8(l.first())).hasMatch(), l.first().constData());
    }

    void largeLogRollsOverOnFirstMessage()
    {
        // The earlier previous log is to be replaced: a current log already past the threshold
        // moves on the very first message.
        writeFile(ActivityLog::previousLogPath(), "older\n");
        writeFile(ActivityLog::logPath(), QByteArray(500000, 'x'));
        activityLog(QStringLiteral("first"));
        QCOMPARE(QFileInfo(ActivityLog::previousLogPath()).size(), qint64(500000));
        const auto l = lines(ActivityLog::logPath());
        QCOMPARE(l.size(), 1);
        QVERIFY(l.first().endsWith(" first"));
    }

    void appendsUntilThresholdPassed()
    {
        // Starts 100 bytes short of the threshold; no previous log may appear while the size stays
        // at or under it, and more than one line must fit before it is passed.
        const qint64 start = ActivityLog::rolloverBytes - 100;
        writeFile(ActivityLog::logPath(), QByteArray(start, 'x') );
        int written = 0;
        while (QFileInfo(ActivityLog::logPath()).size() <= ActivityLog::rolloverBytes) {
            activityLog(QStringLiteral("line"));
            ++written;
            QVERIFY(!QFile::exists(ActivityLog::previousLogPath()));
        }
        QVERIFY(written > 1);
        // The first message after the threshold is passed moves the whole log aside and starts a
        // new one holding only that line.
        activityLog(QStringLiteral("after"));
        QVERIFY(QFileInfo(ActivityLog::previousLogPath()).size() > ActivityLog::rolloverBytes);
        QCOMPARE(lines(ActivityLog::logPath()).size(), 1);
    }

    void concurrentWritersLoseNothing()
    {
        constexpr int threads = 8, perThread = 10000;
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([t] {
                for (int i = 0; i < perThread; ++i)
                    activityLog(QStringLiteral("w%1 %2").arg(t).arg(i));
            });
        for (auto &th : pool)
            th.join();
        // The writers pass the rollover threshold several times, so the oldest lines are gone with
        // the files they were in. The two files left hold one unbroken stretch of the log: every
        // line whole, and each writer's numbers without a gap.
        const QList<QByteArray> all = lines(ActivityLog::previousLogPath()) + lines(ActivityLog::logPath());
        // One digit is enough for the writer's number with 8 threads.
        static const QRegularExpression form(QStringLiteral("^\\S+Z w(\\d) (\\d+)$"));
        QHash<int, int> last;
        for (const QByteArray &line : all) {
            const auto m = form.match(QString::fromUtf8(line));
            QVERIFY2(m.hasMatch(), line.constData());
            const int t = m.captured(1).toInt(), i = m.captured(2).toInt();
            if (last.contains(t))
                QCOMPARE(i, last.value(t) + 1);
            last.insert(t, i);
        }
        QVERIFY(!last.isEmpty());
        // The last line of at least one writer is still there, so what is left reaches the end of
        // the log.
        QVERIFY(std::any_of(last.cbegin(), last.cend(), [](int i) { return i == perThread - 1; }));
    }

    void tail_data()
    {
        QTest::addColumn<QByteArray>("previous");
        QTest::addColumn<QByteArray>("current");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("previous first") << QByteArray("a\nb\n") << QByteArray("c\n") << 100
                                        << QStringLiteral("a\nb\nc\n");
        // With 7 bytes, "bb\ncc\n" (6 bytes) fits and "aaaa\n" would not, so the tail starts at a
        // whole line.
        QTest::newRow("starts at a line") << QByteArray("aaaa\nbb\n") << QByteArray("cc\n") << 7
                                          << QStringLiteral("bb\ncc\n");
        // With 5 bytes, "56\n" fits but "0123\n" would make 8, so none of the previous log is
        // reached.
        QTest::newRow("current alone when long") << QByteArray("old\n") << QByteArray("0123\n56\n") << 5
                                                 << QStringLiteral("56\n");
        QTest::newRow("zero") << QByteArray("a\n") << QByteArray("b\n") << 0 << QString();
    }
    void tail()
    {
        QFETCH(QByteArray, previous);
        QFETCH(QByteArray, current);
        QFETCH(int, maxBytes);
        QFETCH(QString, expected);
        writeFile(ActivityLog::previousLogPath(), previous);
        writeFile(ActivityLog::logPath(), current);
        QCOMPARE(activityLogTail(maxBytes), expected);
    }

    // A path is written as words; one that an older version wrote is scrubbed in the tail.
    void pathsBecomeWords()
    {
        activityLog(QStringLiteral("export: ") + TestEnv::home() + QStringLiteral("/Desktop/x.png: saved"));
        QVERIFY(readAll(ActivityLog::logPath()).endsWith("export: a picture in ~: saved\n"));
        QFile log(ActivityLog::logPath());
        QVERIFY(log.open(QIODevice::Append));
        // Written straight into the file, past `activityLog`, so that only the tail's scrubbing
        // can turn these paths into words.
        log.write("2026-01-31T09:15:02.125Z import: " + QFile::encodeName(TestEnv::home())
                  + "/Secret/y.jpg, /media/bob/Stick/z.tiff: not read\n");
        log.close();
        const QString t = activityLogTail(60000);
        QVERIFY2(t.endsWith(QStringLiteral("import: a picture in ~, a picture in /media: not read\n")), qPrintable(t));
        // Neither the home folder, the file names nor the volume's name may be left in the tail.
        for (const QString &named : {TestEnv::home(), QStringLiteral("x.png"), QStringLiteral("y.jpg"), QStringLiteral("Stick")})
            QVERIFY2(!t.contains(named), qPrintable(named));
    }

    void captureLogCreatesFolderAndAppends()
    {
        appendCaptureLog(QStringLiteral("frozen in 84 ms, overlay up in 31 ms displays=1 pixels=1920x1080"));
        appendCaptureLog(QStringLiteral("frozen in 5 ms, overlay up in 6 ms displays=1 pixels=1920x1080"));
        const auto l = lines(ActivityLog::captureLogPath());
        QCOMPARE(l.size(), 2);
        // Unlike the activity log, the capture log's stamp has no milliseconds.
        static const QRegularExpression form(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ frozen in 84 ms, overlay up in 31 ms displays=1 pixels=1920x1080$"));
        QVERIFY2(form.match(QString::fromUtf8(l.first())).hasMatch(), l.first().constData());
    }

    void captureLogThatCannotBeOpenedIsNotReplaced()
    {
        // A FIFO in place of the file cannot be opened for writing without a reader; the line is
        // dropped and logged, and nothing replaces what stands there.
        QDir().mkpath(ActivityLog::folder());
        QCOMPARE(::mkfifo(QFile::encodeName(ActivityLog::captureLogPath()).constData(), 0600), 0);
        appendCaptureLog(QStringLiteral("new line"));
        // What stands there is still the FIFO, not a file made in its place.
        QVERIFY(!QFileInfo(ActivityLog::captureLogPath()).isFile());
        QVERIFY(readAll(ActivityLog::logPath()).contains("capture: cannot open capture.log"));
    }
};

QUILLET_TEST_MAIN_CORE(TestActivityLog)
#include "tst_activitylog.moc"
