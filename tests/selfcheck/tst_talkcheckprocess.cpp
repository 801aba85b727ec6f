// "--talk-check FILE" as the application runs it: the real listener and decoder over the spoken
// test files, a silent file and a missing one, with the lines it prints and its exit status.
#include "AppUnderTest.h"
#include "TestEnv.h"

#include "../talk/SoundFixtures.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {
struct Run
{
    int status = -1;
    QStringList out;
};

Run talkCheck(const QString &file)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(AppUnderTest::appPath(), {"--talk-check", file});
    Run run;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

const QRegularExpression timing(QStringLiteral("^first words after (-?\\d+\\.\\d\\d) s, done after (\\d+\\.\\d\\d) s$"));
} // namespace

class TestTalkCheckProcess : public QObject
{
    Q_OBJECT

private slots:
    void spokenFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("16 kHz mono") << "hello16k.wav";
        QTest::newRow("48 kHz stereo float") << "hello48k.wav";
    }
    void spokenFiles()
    {
        QFETCH(QString, file);
        const Run run = talkCheck(QStringLiteral(QUILLET_SPEECH_DIR "/") + file);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out.size(), 3);
        const QRegularExpressionMatch m = timing.match(run.out.at(0));
        QVERIFY2(m.hasMatch(), qPrintable(run.out.at(0)));
        const double first = m.captured(1).toDouble(), done = m.captured(2).toDouble();
        QVERIFY(first >= 0 && first <= done);
        QVERIFY(done >= 1.0);
        QCOMPARE(run.out.at(1), QStringLiteral("heard: Hello world"));
        QCOMPARE(run.out.at(2), QStringLiteral("as a comment: Hello world"));
        // The benchmark reads the model's load time from the self-check's own log, never the
        // user's.
        const QString log = QString::fromUtf8(AppUnderTest::readFile(AppUnderTest::logDir() + "/self-check/app.log"));
        QVERIFY2(log.contains(QRegularExpression("talk: the speech model loaded in \\d+\\.\\d\\d s")), qPrintable(log));
        QVERIFY(!QFile::exists(AppUnderTest::logDir() + "/app.log"));
    }

    void silence()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("silence.wav");
        QVERIFY(SoundFixtures::writeWav(path, SoundFixtures::sine({16000, 1, SampleType::int16}, 440, 0, 32000)));
        const Run run = talkCheck(path);
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out.size(), 3);
        QVERIFY2(run.out.at(0).startsWith("first words after -1.00 s, done after "), qPrintable(run.out.at(0)));
        QCOMPARE(run.out.mid(1), (QStringList{"heard: ", "as a comment: "}));
    }

    // Files the check cannot hear end it at once with one line that names the fault: a rate no
    // recording has (which the resampler would work on for minutes), a FIFO (whose open would
    // wait for a writer), a channel count out of range (once heard as silence). The timeout only
    // stops a hang.
    void refusedFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<quint32>("rate");
        QTest::addColumn<quint16>("channels");
        QTest::addColumn<int>("frames");
        QTest::addColumn<QString>("reason");
        QTest::newRow("1 Hz") << "wav" << 1u << quint16(1) << 1000
                              << "its sample rate of 1 Hz is out of range (4000 to 384000 Hz)";
        QTest::newRow("8 Hz") << "wav" << 8u << quint16(1) << 160000
                              << "its sample rate of 8 Hz is out of range (4000 to 384000 Hz)";
        QTest::newRow("a FIFO") << "fifo" << 0u << quint16(0) << 0 << "it is a FIFO, not a WAV file";
        QTest::newRow("65535 channels") << "wav" << 16000u << quint16(65535) << 2
                                        << "its format names 65535 channels, more than the 64 that can be read";
        QTest::newRow("0 channels") << "wav" << 16000u << quint16(0) << 1000 << "its format names no channels";
    }
    void refusedFiles()
    {
        QFETCH(QString, kind);
        QFETCH(quint32, rate);
        QFETCH(quint16, channels);
        QFETCH(int, frames);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath("sound.wav");
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(SoundFixtures::writeRawWav(path, 1, 16, channels, rate,
                                               QByteArray(qsizetype(frames) * std::max<int>(channels, 1) * 2, 1)));
        const Run run = talkCheck(path);
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, QStringList{"problem: Could not listen: cannot read " + path + ": " + reason});
    }

    void missingFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("nowhere.wav");
        const Run run = talkCheck(path);
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, QStringList{"problem: Could not listen: cannot read " + path + ": No such file or directory"});
    }
};

QUILLET_TEST_MAIN_CORE(TestTalkCheckProcess)
#include "tst_talkcheckprocess.moc"
