// The talk check in this process: files it cannot read, a missing speech model, notices that
// only tell, problems that end it, and what it prints and answers with words and without.
#include "selfcheck/ScriptedListener.h"
#include "selfcheck/TalkCheck.h"

#include "app/PreferenceReaders.h"
#include "platform/Preferences.h"
#include "talk/SpeechListener.h"
#include "talk/SphinxEngine.h"

#include "../talk/SoundFixtures.h"
#include "SelfCheckOutput.h"
#include "TestEnv.h"

#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Autopilot;

// Runs the talk check inside this process: each test sets the listener factory talkCheckListener()
// as it needs, and SelfCheckOutput collects the printed lines and the exit status that the test
// then compares.
class TestTalkCheck : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Path of the silent WAV file made in initTestCase, for the tests that need a file the check
    // can read.
    QString silence;
    // The ScriptedListener made by the factory that whatItPrints installs; the test feeds it
    // problems and words, and cleanup drops it.
    std::shared_ptr<ScriptedListener> scripted;

    // Builds the line the check is expected to print for a problem: "problem: " followed by its
    // message for the talk preference key.
    QString problem(const TalkProblem &p) const { return "problem: " + p.message(Prefs::talkKey()); }
    // Turns a row's name into a TalkProblem: "granted" and "refused" both give microphoneAsked,
    // true only for "granted", and any other name gives failed("decoder stopped"), which is how
    // "failed" is reached.
    static TalkProblem named(const QString &name)
    {
        if (name == "gettingModel")
            return TalkProblem::gettingModel("English (United States)");
        if (name == "modelReady")
            return TalkProblem::modelReady();
        if (name == "granted" || name == "refused")
            return TalkProblem::microphoneAsked(name == "granted");
        return TalkProblem::failed("decoder stopped");
    }

private slots:
    void initTestCase()
    {
        // Preferences switch to a memory scope before any check reads them.
        Preferences::shared().useMemoryScope();
        silence = dir.filePath("silence.wav");
        const SoundFormat format{16000, 1, SampleType::int16};
        QVERIFY(SoundFixtures::writeWav(silence, SoundFixtures::sine(format, 440, 0, 16000)));
    }
    void cleanup()
    {
        scripted.reset();
        // Puts back a factory that makes a real SpeechListener on the given path, so a listener
        // scripted in one test does not carry over into the next.
        talkCheckListener() = [](const QString &path) {
            auto listener = std::make_shared<SpeechListener>();
            listener->file = path;
            return listener;
        };
    }

    // A file that is not a readable WAV is a problem of its own, not silence.
    void unreadableFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QByteArray() << "No such file or directory";
        QTest::newRow("not a WAV") << QByteArray("RIFF? no, just words\n") << "not a WAV file";
        // The explicit length of 16 keeps the embedded zero bytes; without it the literal would
        // end at the first \0.
        QTest::newRow("a header cut short") << QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16)
                                            << "the WAV file ends before its format";
        QTest::newRow("A-law samples")
            << QByteArray("RIFF\x26\0\0\0WAVEfmt \x10\0\0\0\x06\0\x01\0\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0data\x02\0\0\0\x10\x20", 46)
            << "its samples are A-law, which cannot be read (8, 16, 24 or 32-bit PCM and 32 or 64-bit float can)";
    }
    void unreadableFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString path = dir.filePath(QTest::currentDataTag());
        // An empty row writes no file, so the check meets a missing path and reports the system's
        // "No such file or directory".
        if (!bytes.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        SelfCheckOutput out;
        talkCheck(path);
        QCOMPARE(out.lines, QStringList{"problem: Could not listen: cannot read " + path + ": " + reason});
        QCOMPARE(out.status, std::optional<int>(1));
    }

    // Without the model the listener's problem ends the check at once; the stop a second later
    // prints nothing more.
    void noSpeechModel()
    {
        QTemporaryDir empty;
        const std::shared_ptr<SpeechEngine> kept = SpeechEngine::shared();
        // Keeps the shared engine and swaps in a SphinxEngine over an empty folder, where no model
        // can be found; the kept engine goes back after the wait so later tests use it.
        SpeechEngine::shared() = std::make_shared<SphinxEngine>(empty.path());
        SelfCheckOutput out;
        talkCheck(silence);
        QTRY_VERIFY(out.status);
        // Waiting 1.4 s outlasts the stop that comes a second later, so the comparison below shows
        // that the stop adds no line.
        QTest::qWait(1400);
        SpeechEngine::shared() = kept;
        QCOMPARE(out.lines, QStringList{"problem: Could not listen: the speech model for English (United States) is "
                                        "not installed (package pocketsphinx-en-us)"});
        QCOMPARE(out.status, std::optional<int>(1));
    }

    // Notices are printed and the check waits on; words make the three lines and status 0, none
    // make -1.00 and status 1; a problem ends it with 1 and nothing after.
    void whatItPrints_data()
    {
        QTest::addColumn<QStringList>("problems");
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("status");
        // The lines after the problem lines; the first as the first-words time (-1: none, 0: at once).
        QTest::addColumn<QStringList>("after");
        // Notices are printed and the check carries on; words given at once must give a
        // first-words time from 0 up to, but not including, 0.5 s.
        QTest::newRow("words after notices")
            << QStringList{"gettingModel", "modelReady", "granted"} << "Hello world." << 0
            << QStringList{"0", "heard: Hello world.", "as a comment: Hello world"};
        QTest::newRow("nothing heard") << QStringList{} << "" << 1
                                       << QStringList{"-1", "heard: ", "as a comment: "};
        QTest::newRow("microphone refused") << QStringList{"refused"} << "Hello"
                                            << 1 << QStringList{};
        QTest::newRow("recognition failed")
            << QStringList{"modelReady", "failed"} << "" << 1
            << QStringList{};
    }
    void whatItPrints()
    {
        QFETCH(QStringList, problems);
        QFETCH(QString, words);
        QFETCH(int, status);
        QFETCH(QStringList, after);
        // The factory captures this so that the test can reach the listener the check makes.
        talkCheckListener() = [this](const QString &) {
            scripted = std::make_shared<ScriptedListener>();
            return scripted;
        };
        SelfCheckOutput out;
        talkCheck(silence);
        // talkCheck must already have started the listener, or the events fed below would reach
        // nothing.
        QVERIFY(scripted && scripted->started);
        QStringList expected;
        for (const QString &name : problems) {
            scripted->onProblem(named(name));
            expected << problem(named(name));
        }
        if (!words.isEmpty())
            scripted->say(words);
        QTRY_VERIFY_WITH_TIMEOUT(out.status, 10000);
        QCOMPARE(*out.status, status);
        // When a problem ends the check, a 1.3 s wait lets any late line from the stop show before
        // the lines are counted; a finished check needs no wait.
        QTest::qWait(after.isEmpty() ? 1300 : 0);
        QCOMPARE(out.lines.size(), expected.size() + after.size());
        QCOMPARE(out.lines.mid(0, expected.size()), expected);
        // A problem cancels the listener and there is no timing line; otherwise the listener
        // finished and the timing, heard and comment lines follow the problem lines.
        if (after.isEmpty()) {
            QVERIFY(scripted->cancelled);
            return;
        }
        QVERIFY(scripted->finished);
        const QString timing = out.lines.at(expected.size());
        static const QRegularExpression form(
            QStringLiteral("^first words after (-?\\d+\\.\\d\\d) s, done after (\\d+\\.\\d\\d) s$"));
        const QRegularExpressionMatch m = form.match(timing);
        QVERIFY2(m.hasMatch(), qPrintable(timing));
        // "-1" means nothing was heard, printed exactly as -1.00.
        if (after.first() == "-1")
            QCOMPARE(m.captured(1), QStringLiteral("-1.00"));
        else
            QVERIFY2(m.captured(1).toDouble() >= 0 && m.captured(1).toDouble() < 0.5, qPrintable(timing));
        // The done time is at least one second, matching the stop a second after listening began.
        QVERIFY(m.captured(2).toDouble() >= 1.0);
        QCOMPARE(out.lines.mid(expected.size() + 1), after.mid(1));
    }
};

QUILLET_TEST_MAIN_CORE(TestTalkCheck)
#include "tst_talkcheck.moc"
