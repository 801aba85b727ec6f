#include "SoundFixtures.h"
#include "SpeechReference.h"
#include "talk/SoundConverter.h"
#include "talk/SoundFile.h"
#include "talk/SpeechLanguages.h"
#include "talk/SpeechListener.h"
#include "talk/SphinxEngine.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace SoundFixtures;
using namespace SpeechReference;

namespace {
// Listens to a file with the real recognizer; the text handed over, every text heard on the way,
// and the problems.
struct Heard {
    QString words;
    QStringList interim;
    QList<TalkProblem> problems;
};

void listenTo(const QString &path, std::shared_ptr<SpeechEngine> engine, Heard &heard)
{
    SpeechListener::Services services;
    services.engine = std::move(engine);
    services.language = [] { return QStringLiteral("en-US"); };
    auto listener = std::make_shared<SpeechListener>(services);
    listener->file = path;
    listener->setOnHeard([&](const QString &t) { heard.interim << t; });
    listener->setOnProblem([&](const TalkProblem &p) { heard.problems << p; });
    listener->start();
    // A file ends its own input; the words are there when recognition has gone through it. (No
    // stop: its give-up after 4 s would hand over the interim words on a busy machine.)
    QTRY_VERIFY_WITH_TIMEOUT(listener->isOver(), 60000);
    heard.words = listener->transcript().text();
}

Heard listen(const QString &path, std::shared_ptr<SpeechEngine> engine)
{
    Heard heard;
    listenTo(path, std::move(engine), heard);
    return heard;
}

// A run fed `sound` at a microphone's pace, 2048 frames at a time, until the input
// ends. The interim texts that came before the input ended, and the final text.
struct Paced {
    QStringList interimBeforeEnd;
    QString words;
};

// How the feed keeps to the engine. `AtMicrophonePace` only keeps to the clock, as a microphone
// does, so the engine may fall behind on a busy machine (it then catches up and skips interim
// words). `AsTheEngineKeepsUp` also waits, before each buffer, until the engine has dealt with all
// the sound so far and waits for more, and until `gate` (given the frames fed) says go on: what a
// microphone gives on a machine fast enough to follow it, however busy this one is.
enum class Pace { AtMicrophonePace, AsTheEngineKeepsUp };

void feedPaced(SpeechEngine &engine, const SoundBuffer &sound, Paced &paced,
               Pace keep = Pace::AsTheEngineKeepsUp, const std::function<bool(qint64)> &gate = {})
{
    auto stream = std::make_shared<SoundStream>();
    bool fed = false, ended = false;
    auto run = engine.recognize(stream, "en-US",
                                {[&](const SpeechResult &r) {
                                     if (r.isFinal)
                                         paced.words = r.text;
                                     else if (!fed)
                                         paced.interimBeforeEnd << r.text;
                                 },
                                 [&](const auto &) { ended = true; }});
    auto caughtUp = [&](qint64 at) {
        if (keep == Pace::AtMicrophonePace || at == 0)
            return;
        QTRY_VERIFY_WITH_TIMEOUT(stream->readerWaiting() && (!gate || gate(at)), 120000);
        // Words the engine posted before it waited are handed over before the next sound.
        QCoreApplication::processEvents();
    };
    constexpr qint64 frames = 2048;
    QElapsedTimer pace;
    pace.start();
    for (qint64 at = 0; at < sound.frames(); at += frames) {
        while (pace.elapsed() < at * 1000 / sound.format.sampleRate)
            QTest::qWait(5);
        caughtUp(at);
        if (QTest::currentTestFailed())
            return;
        stream->put(slice(sound, at, std::min(frames, sound.frames() - at)));
    }
    caughtUp(sound.frames());
    if (QTest::currentTestFailed())
        return;
    fed = true;
    stream->finish();
    QTRY_VERIFY_WITH_TIMEOUT(ended, 60000);
}
} // namespace

class SphinxTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (SpeechEngine::shared()->installedLanguages().isEmpty())
            QSKIP("the pocketsphinx-en-us model is not installed");
        SpeechEngine::shared()->warmUp();
    }

    void sameSoundSameWords()
    {
        // First, on a fresh decoder: what it learnt from one hold's sound does not change what it
        // hears in the next.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(listen(speechFile("hello16k.wav"), SpeechEngine::shared()).words, QStringLiteral("Hello world"));
    }

    void recognizesSpeechFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("words");
        QTest::newRow("16 kHz mono") << speechFile("hello16k.wav") << "Hello world";
        QTest::newRow("48 kHz stereo float") << speechFile("hello48k.wav") << "Hello world";
    }

    void recognizesSpeechFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, words);
        const Heard heard = listen(file, SpeechEngine::shared());
        QCOMPARE(heard.problems, QList<TalkProblem>());
        QCOMPARE(heard.words, words);
        QVERIFY(!heard.interim.isEmpty());
        QCOMPARE(heard.interim.last(), words);
    }

    // A hold is heard as one utterance: the listener's words are those of pocketsphinx alone over
    // the whole file in one pass, sentence for sentence.
    void holdIsHeardAsTheWholeFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("said");
        const auto sentences = listed(speechFile("sentences.txt"));
        QVERIFY(sentences.size() >= 5);
        for (const auto &[file, said] : sentences)
            QTest::newRow(qPrintable(said)) << file << said;
        QTest::newRow("a pause of 1.2 s") << speechFile("twice16k.wav") << "hello world hello world";
        QTest::newRow("48 kHz stereo float") << speechFile("hello48k.wav") << "hello world";
    }

    void holdIsHeardAsTheWholeFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, said);
        const Heard heard = listen(file, SpeechEngine::shared());
        QCOMPARE(heard.problems, QList<TalkProblem>());
        QVERIFY2(!heard.words.isEmpty(), qPrintable(said));
        // A file in another format is converted at once, as a whole.
        const std::optional<SoundBuffer> whole = SoundConverter().convert(readAll(file));
        QVERIFY(whole);
        QCOMPARE(heard.words, wholeFileWords(int16Samples(*whole)));
    }

    // The sentences' words as a whole: a listener that cut its holds at pauses and started each
    // piece from the model's mean got 3 of these 54 words right.
    void sentencesWordAccuracy()
    {
        int words = 0, errors = 0;
        for (const auto &[file, said] : listed(speechFile("sentences.txt"))) {
            words += wordCount(said);
            errors += wordErrors(said, listen(file, SpeechEngine::shared()).words);
        }
        QVERIFY(words > 0);
        const double accuracy = double(words - errors) / words;
        QVERIFY2(accuracy >= 0.30, qPrintable(QStringLiteral("word accuracy %1").arg(accuracy)));
    }

    // Held like a microphone: the pause between two phrases is used to decode the hold so far
    // as a whole, so its words show before the key comes up. The final words are those of the
    // whole sound, whether the hold ends in a pause (they are ready then) or while speaking.
    void pausesDecodeTheHoldSoFar_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("endSeconds");
        QTest::addColumn<QString>("words");
        const SoundBuffer twice = readAll(speechFile("twice16k.wav"));
        QTest::newRow("silence at the end")
            << "twice16k.wav" << twice.frames() / 16000.0 << wholeFileWords(int16Samples(twice));
        const double speaking = twice.frames() / 16000.0 - 0.3;
        QTest::newRow("released while speaking")
            << "twice16k.wav" << speaking << wholeFileWords(int16Samples(slice(twice, 0, qint64(speaking * 16000))));
        // No pause at all, and too short for the engine to follow it with a whole pass.
        const QString sentence = listed(speechFile("sentences.txt")).at(1).first;
        const SoundBuffer said = readAll(sentence);
        const double midWord = said.frames() / 16000.0 * 0.8;
        QTest::newRow("one sentence released mid-word")
            << sentence << midWord << wholeFileWords(int16Samples(slice(said, 0, qint64(midWord * 16000))));
    }

    void pausesDecodeTheHoldSoFar()
    {
        QFETCH(QString, file);
        QFETCH(double, endSeconds);
        QFETCH(QString, words);
        const SoundBuffer sound = readAll(file.startsWith(u'/') ? file : speechFile(qPrintable(file)));
        Paced paced;
        feedPaced(*SpeechEngine::shared(), slice(sound, 0, qint64(endSeconds * 16000)), paced);
        QCOMPARE(paced.words, words);
        if (file == QLatin1String("twice16k.wav"))
            QVERIFY2(paced.interimBeforeEnd.contains("Hello world"), qPrintable(paced.interimBeforeEnd.join(" / ")));
        else
            QVERIFY(!paced.interimBeforeEnd.isEmpty());
    }

    // A hold past 4 s is followed by passes on decoders of their own, begun again as the cepstral
    // mean moves; released in the middle of speech, its words come from the pass that followed it
    // (the same search less its flat second pass), as many of them right as of the whole sound's
    // to within two. One cancelled while followed gives nothing and leaves them clean for the next.
    // Three sentences with a pause after each, released in the third.
    void longHoldIsFollowed()
    {
        const auto sentences = listed(speechFile("sentences.txt"));
        QVERIFY(sentences.size() >= 3);
        SoundBuffer joined = readAll(sentences.at(0).first);
        for (int i : {1, 2})
            joined.data += readAll(sentences.at(i).first).data;
        const SoundBuffer held = slice(joined, 0, joined.frames() - 16000 * 7 / 10);
        QVERIFY2(held.frames() > 16000 * 6, "the hold is followed past 4 s");

        auto *engine = dynamic_cast<SphinxEngine *>(SpeechEngine::shared().get());
        QVERIFY(engine);
        const auto keptIdle = SphinxEngine::followersKeptIdle;
        SphinxEngine::followersKeptIdle = std::chrono::milliseconds(1500);
        auto stream = std::make_shared<SoundStream>();
        QStringList cancelledHeard;
        bool ended = false;
        auto run = SpeechEngine::shared()->recognize(
            stream, "en-US",
            {[&](const SpeechResult &r) { cancelledHeard << r.text; }, [&](const auto &) { ended = true; }});
        QElapsedTimer pace;
        pace.start();
        for (qint64 at = 0; at < 16000 * 5; at += 2048) {
            while (pace.elapsed() < at * 1000 / 16000)
                QTest::qWait(5);
            stream->put(slice(held, at, 2048));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!cancelledHeard.isEmpty(), 60000);
        run->cancel();
        const qsizetype heardBeforeCancel = cancelledHeard.size();
        QTRY_VERIFY_WITH_TIMEOUT(ended, 30000);
        QCOMPARE(cancelledHeard.size(), heardBeforeCancel);

        // The followers' decoders go when no hold has needed them for a while, and the next long
        // hold loads them again.
        QTRY_COMPARE_WITH_TIMEOUT(engine->followersLoaded(), 0, 10000);

        Paced paced;
        // The followers load in the hold's first seconds, as they do on a machine that keeps up.
        feedPaced(*SpeechEngine::shared(), held, paced, Pace::AsTheEngineKeepsUp,
                  [&](qint64 at) { return at < 16000 * 2 || engine->followersLoaded() == 2; });
        QCOMPARE(engine->followersLoaded(), 2);
        SphinxEngine::followersKeptIdle = keptIdle;
        const QString whole = wholeFileWords(int16Samples(held));
        const QString said = sentences.at(0).second + u' ' + sentences.at(1).second + u' ' + sentences.at(2).second;
        QVERIFY(!paced.interimBeforeEnd.isEmpty());
        QVERIFY2(wordErrors(said, paced.words) <= wordErrors(said, whole) + 2,
                 qPrintable(paced.words + QStringLiteral(" / ") + whole));
    }

    // Sound that is all there before recognition starts (a file read at once) is decoded whole
    // straight away, and the words found so far show while that pass goes through it: the first
    // of them well before the final words, which are still the whole file's.
    void soundAllThereShowsWordsDuringTheWholePass()
    {
        const SoundBuffer twice = readAll(speechFile("twice16k.wav"));
        auto stream = std::make_shared<SoundStream>();
        for (qint64 at = 0; at < twice.frames(); at += 2048)
            stream->put(slice(twice, at, std::min<qint64>(2048, twice.frames() - at)));
        stream->finish();
        QList<SpeechResult> results;
        bool ended = false;
        SpeechEngine::shared()->recognize(stream, "en-US",
                                          {[&](const SpeechResult &r) { results << r; },
                                           [&](const auto &) { ended = true; }});
        QTRY_VERIFY_WITH_TIMEOUT(ended, 60000);
        QVERIFY(results.size() >= 3);
        QVERIFY(!results.first().isFinal);
        QVERIFY(!results.first().text.isEmpty());
        QVERIFY(results.last().isFinal);
        QCOMPARE(results.last().text, wholeFileWords(int16Samples(twice)));
        // Steps of the same pass only grow at its end: the first words come before the second
        // "hello world" is decoded.
        QVERIFY2(results.first().text.size() < results.last().text.size(), qPrintable(results.first().text));
    }

    void soundBeforeTheModelLoadsIsHeard()
    {
        // A hold that begins before the model has loaded loses none of its sound.
        SphinxEngine cold;
        QCOMPARE(cold.loadSeconds(), 0.0);
        Paced paced;
        feedPaced(cold, readAll(speechFile("hello16k.wav")), paced, Pace::AtMicrophonePace);
        QVERIFY(cold.loadSeconds() > 0);
        QCOMPARE(paced.words, QStringLiteral("Hello world"));
    }

    void cancelledRunLeavesTheDecoderClean()
    {
        // A run cancelled in the middle of speech gives nothing, and the next run on the shared
        // decoder hears only its own sound.
        const SoundBuffer twice = readAll(speechFile("twice16k.wav"));
        auto sound = std::make_shared<SoundStream>();
        sound->put(slice(twice, 0, 16000 * 1));
        QStringList heard;
        bool ended = false;
        auto run = SpeechEngine::shared()->recognize(
            sound, "en-US",
            {[&](const SpeechResult &r) { heard << r.text; }, [&](const auto &) { ended = true; }});
        run->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(ended, 30000);
        QVERIFY(heard.isEmpty());
        QCOMPARE(listen(speechFile("hello16k.wav"), SpeechEngine::shared()).words,
                 QStringLiteral("Hello world"));
    }

    void silenceAndMissingFiles()
    {
        QTemporaryDir dir;
        const QString quiet = dir.filePath("quiet.wav");
        QVERIFY(writeWav(quiet, SoundBuffer{{16000, 1, SampleType::int16}, QByteArray(32000, 0)}));
        QCOMPARE(listen(quiet, SpeechEngine::shared()).words, QString());
        const Heard missing = listen(dir.filePath("none.wav"), SpeechEngine::shared());
        QCOMPARE(missing.words, QString());
        QVERIFY(missing.problems.isEmpty());
    }

    void models()
    {
        QTemporaryDir empty;
        auto absent = std::make_shared<SphinxEngine>(empty.path());
        QCOMPARE(absent->installedLanguages(), QStringList());
        QCOMPARE(SpeechLanguages::supported(*absent), (QList<QPair<QString, QString>>{}));
        QCOMPARE(listen(speechFile("hello16k.wav"), absent).problems,
                 QList<TalkProblem>{TalkProblem::failed(
                     "the speech model for English (United States) is not installed (package pocketsphinx-en-us)")});

        // Files in place that do not load.
        QTemporaryDir broken;
        QVERIFY(QDir(broken.path()).mkpath("en-us"));
        for (const char *name : {"en-us/mdef", "en-us.lm.bin", "cmudict-en-us.dict"}) {
            QFile f(broken.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a model\n");
        }
        auto bad = std::make_shared<SphinxEngine>(broken.path());
        QCOMPARE(listen(speechFile("hello16k.wav"), bad).problems,
                 QList<TalkProblem>{TalkProblem::failed("the speech model is not ready")});

        QCOMPARE(SpeechLanguages::supported(*SpeechEngine::shared()),
                 (QList<QPair<QString, QString>>{{"en-US", "English (United States)"}}));
        QCOMPARE(SpeechEngine::shared()->language("en-GB")->code, QStringLiteral("en-US"));
        QVERIFY(!SpeechEngine::shared()->language("de-DE"));
    }

    void pieces_data()
    {
        QTest::addColumn<QString>("hypothesis");
        QTest::addColumn<bool>("followsSettled");
        QTest::addColumn<QString>("piece");
        QTest::newRow("first") << "hello world" << false << "Hello world";
        QTest::newRow("after settled") << "hello world" << true << " hello world";
        QTest::newRow("pronoun") << "i think i'm right" << true << " I think I'm right";
        QTest::newRow("alternate pronunciation") << "read(2) it" << false << "Read it";
        QTest::newRow("nothing") << "" << true << "";
    }

    void pieces()
    {
        QFETCH(QString, hypothesis);
        QFETCH(bool, followsSettled);
        QFETCH(QString, piece);
        QCOMPARE(SphinxEngine::piece(hypothesis, followsSettled), piece);
    }

    void chosenLanguage()
    {
        // The tests run in the C locale, which counts as US English.
        QCOMPARE(SpeechLanguages::chosen(), QStringLiteral("en-US"));
        QCOMPARE(SpeechLanguages::name("de-DE"), QStringLiteral("German (Germany)"));
    }
};

QTEST_GUILESS_MAIN(SphinxTest)
#include "tst_sphinx.moc"
