/*
 * Tests the speech listener with everything it talks to faked. A fake scheduler moves time by
 * hand. A fake engine records each recognition run and lets a test push results into it or end it.
 * A fake sound input stands in for the microphone, and a fake access object answers the permission
 * question or holds the question for later. Rig builds one listener wired to these fakes and
 * collects the texts, problems and levels it reports. Each test calls start, then drives the run,
 * the scheduler or the input, and checks what came back, including through the stop completions
 * that Delivered records.
 */
#include "FakeSoundInput.h"
#include "FakeSpeechEngine.h"
#include "SoundFixtures.h"
#include "platform/fake/FakeScheduler.h"
#include "talk/MicrophoneAccess.h"
#include "talk/SoundStream.h"
#include "talk/SpeechListener.h"

#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(SoundFormat)

namespace {
// Reports whatever `answer` is set to. A request is only counted and kept, so a test decides when,
// and whether, the permission reply arrives.
class FakeAccess final : public MicrophoneAccess {
public:
    Status answer = Status::authorized;
    int asked = 0;
    // Holds the latest reply. Calling it while it is empty throws std::bad_function_call, so a
    // test calls it only after `asked` shows a request was made.
    std::function<void(bool)> pending;
    Status status() override { return answer; }
    void request(std::function<void(bool)> reply) override
    {
        ++asked;
        pending = std::move(reply);
    }
};

// One listener with everything it talks to faked, and what it reported.
struct Rig {
    FakeScheduler scheduler;
    std::shared_ptr<FakeSpeechEngine> engine = std::make_shared<FakeSpeechEngine>();
    std::shared_ptr<FakeSoundInput::State> input = std::make_shared<FakeSoundInput::State>();
    FakeAccess access;
    QString language = QStringLiteral("en-US");
    QStringList heard;
    QList<TalkProblem> problems;
    QList<float> levels;
    // Declared last so it is destroyed first, before the lists and fakes its callbacks and
    // services point into.
    std::shared_ptr<SpeechListener> listener;

    // Any later call to make builds an extra listener on the same fakes, as replacedFactory does.
    Rig() { listener = make(); }

    std::shared_ptr<SpeechListener> make()
    {
        SpeechListener::Services s;
        s.scheduler = &scheduler;
        s.engine = engine;
        // Every input made shares the one State. Tests therefore set format or startFailure on
        // rig.input before start, and read starts, stops and taps through it afterwards.
        s.makeInput = [this] { return std::make_unique<FakeSoundInput>(input); };
        s.access = &access;
        // The language is read when the listener asks for it, so changing rig.language before
        // start changes the code the run gets.
        s.language = [this] { return language; };
        auto l = std::make_shared<SpeechListener>(s);
        l->setOnHeard([this](const QString &t) { heard << t; });
        l->setOnProblem([this](const TalkProblem &p) { problems << p; });
        l->setOnLevel([this](float v) { levels << v; });
        return l;
    }
    // Needs at least one run, because last() on an empty list is undefined. Tests call it only
    // once start has made a run.
    FakeSpeechEngine::Run &run() { return *engine->runs.last(); }
};

// A completion that records each call.
struct Delivered {
    QStringList texts;
    // Each call hands out a fresh completion that writes into this object, so the Delivered must
    // outlive any stop that got it.
    std::function<void(const QString &)> operator()() { return [this](const QString &t) { texts << t; }; }
};
} // namespace

class SpeechListenerTest : public QObject {
    Q_OBJECT
private slots:
    void resultsInOrderAndNoneAfterFinish()
    {
        Rig rig;
        rig.listener->start();
        QCOMPARE(rig.engine->runs.size(), 1);
        QCOMPARE(rig.run().code, QStringLiteral("en-US"));
        rig.run().say("hel", false);
        rig.run().say("hello wor", false);
        rig.run().say("hello world", true);
        QCOMPARE(rig.heard, (QStringList{"hel", "hello wor", "hello world"}));
        QCOMPARE(rig.listener->transcript(), (TalkTranscript{"hello world", ""}));
        // A result after a final one is added to the settled text, so heard shows "hello world"
        // followed by " and more".
        rig.run().say(" and more", false);
        QCOMPARE(rig.heard.last(), QStringLiteral("hello world and more"));

        Delivered done;
        rig.listener->stop(done());
        rig.run().end();
        QCOMPARE(done.texts, QStringList{"hello world and more"});
        QVERIFY(rig.listener->isOver());
        // Once the listening is over, results are ignored: heard keeps its four entries, three
        // before and one after the final.
        rig.run().say("late", true);
        QCOMPARE(rig.heard.size(), 4);
        // Five seconds passes the 4 s give-up, which must not deliver a second time.
        rig.scheduler.advance(5); // the give-up finds the listening over
        QCOMPARE(done.texts.size(), 1);
        QVERIFY(rig.problems.isEmpty());
    }

    void inputEndsAfterStopAndGiveUpDelivers()
    {
        Rig rig;
        rig.listener->start();
        QVERIFY(rig.listener->tapped());
        const std::shared_ptr<SoundStream> sound = rig.run().sound;
        rig.run().say("settled", true);
        rig.run().say(" passing", false);
        Delivered done;
        rig.listener->stop(done());
        // The input stays open until 0.25 s after stop: it is unfinished at 0.24 s and finished at
        // 0.25 s.
        rig.scheduler.advance(0.24);
        QVERIFY(!sound->isFinished());
        rig.scheduler.advance(0.01);
        QVERIFY(sound->isFinished());
        QVERIFY(!rig.listener->tapped());
        QCOMPARE(rig.input->stops, 1);
        // The recognizer never ends: the words so far come at 4.0 s.
        rig.scheduler.advance(3.74);
        QVERIFY(done.texts.isEmpty());
        rig.scheduler.advance(0.01);
        // The settled "settled" and the interim " passing" are joined into the handed-over text.
        QCOMPARE(done.texts, QStringList{"settled passing"});
    }

    void stopAndCancel()
    {
        Rig rig;
        rig.listener->start();
        Delivered first, second;
        // A second stop replaces the first completion. The first is never called, and the second
        // gets the empty text because nothing was said.
        rig.listener->stop(first());
        rig.listener->stop(second());
        rig.run().end();
        QCOMPARE(first.texts, QStringList());
        QCOMPARE(second.texts, QStringList{""});
        rig.scheduler.advance(10);
        QCOMPARE(second.texts.size(), 1);

        // Cancel drops a pending completion without calling it and leaves the listening not over.
        Rig other;
        other.listener->start();
        other.run().say("words", true);
        Delivered dropped;
        other.listener->stop(dropped());
        // Cancelling while a stop is pending cancels the run and finishes its sound.
        other.listener->cancel();
        QVERIFY(other.run().cancelled);
        QVERIFY(!other.listener->isOver());
        QVERIFY(other.run().sound->isFinished());
        other.scheduler.advance(10);
        QCOMPARE(dropped.texts, QStringList());
        // stop after cancel: empty text at once; a later end of the run delivers nothing.
        Delivered after;
        other.listener->stop(after());
        QCOMPARE(after.texts, QStringList{""});
        other.run().end(QStringLiteral("ignored"));
        QVERIFY(other.problems.isEmpty());
        QVERIFY(other.listener->isOver());
    }

    void releasedListenerIgnoresItsTimers()
    {
        Rig rig;
        rig.listener->start();
        Delivered done;
        rig.listener->stop(done());
        const std::shared_ptr<SoundStream> sound = rig.run().sound;
        auto run = rig.engine->runs.last();
        // The Rig held the only owner, so this reset destroys the listener while its give-up timer
        // is still scheduled.
        rig.listener.reset();
        // Releasing ends the input and the run, so the shared recognizer is not kept waiting.
        QVERIFY(sound->isFinished());
        QVERIFY(run->cancelled);
        rig.scheduler.advance(10);
        run->say("late", true);
        run->end();
        QVERIFY(done.texts.isEmpty());
        QVERIFY(rig.heard.isEmpty());
    }

    void languagesAndModels()
    {
        Rig rig;
        rig.language = QStringLiteral("de-DE");
        Delivered done;
        rig.listener->start();
        // The fake engine has no model for de-DE, so no run is made and the listening is over at
        // once. The problem names the language by its display name.
        QCOMPARE(rig.problems, QList<TalkProblem>{TalkProblem::language("German (Germany)")});
        QVERIFY(rig.engine->runs.isEmpty());
        QVERIFY(rig.listener->isOver());
        QVERIFY(!rig.listener->tapped());
        // With the listening already over, stop delivers the empty text immediately.
        rig.listener->stop(done());
        QCOMPARE(done.texts, QStringList{""});

        Rig missing;
        // en-GB is served by the en-US model, so the missing-model failure names English (United
        // States).
        missing.engine->installed = false;
        missing.language = QStringLiteral("en-GB");
        missing.listener->start();
        QCOMPARE(missing.problems,
                 QList<TalkProblem>{TalkProblem::failed(
                     "the speech model for English (United States) is not installed (package pocketsphinx-en-us)")});

        Rig unknown;
        unknown.language = QStringLiteral("xx-YY");
        unknown.listener->start();
        // A code with no known display name is reported as the code itself.
        QCOMPARE(unknown.problems, QList<TalkProblem>{TalkProblem::language("xx-YY")});
    }

    void recognitionFailure()
    {
        Rig rig;
        rig.listener->start();
        rig.run().say("half", false);
        Delivered done;
        rig.listener->stop(done());
        // An error at the end of a run is reported as a failed problem, and the completion still
        // gets the words heard so far.
        rig.run().end(QStringLiteral("the speech model is not ready"));
        QCOMPARE(rig.problems, QList<TalkProblem>{TalkProblem::failed("the speech model is not ready")});
        QCOMPARE(done.texts, QStringList{"half"});
    }

    void microphone_data()
    {
        QTest::addColumn<SoundFormat>("format");
        QTest::addColumn<QString>("startFailure");
        QTest::addColumn<QString>("problem");
        // A zero rate or zero channels counts as no microphone before the input is started, so
        // starts stays 0. A failure to start counts as one start.
        QTest::newRow("no rate") << SoundFormat{0, 1, SampleType::int16} << QString()
                                 << "noMicrophone";
        QTest::newRow("no channel") << SoundFormat{48000, 0, SampleType::int16} << QString()
                                    << "noMicrophone";
        QTest::newRow("will not start") << SoundFormat{48000, 1, SampleType::int16}
                                        << "the microphone could not be opened"
                                        << "failed(\"the microphone could not be opened\")";
    }

    void microphone()
    {
        QFETCH(SoundFormat, format);
        QFETCH(QString, startFailure);
        QFETCH(QString, problem);
        Rig rig;
        rig.input->format = format;
        if (!startFailure.isEmpty())
            rig.input->startFailure = startFailure;
        rig.listener->start();
        QCOMPARE(rig.problems.size(), 1);
        QCOMPARE(rig.problems.first().debugDescription(), problem);
        QVERIFY(!rig.listener->tapped());
        QVERIFY(!rig.listener->isRecognizing());
        QCOMPARE(rig.input->starts, startFailure.isEmpty() ? 0 : 1);
        // Without a run, stop delivers the empty text at the give-up.
        Delivered done;
        rig.listener->stop(done());
        rig.scheduler.advance(4);
        QCOMPARE(done.texts, QStringList{""});
    }

    void levelsFromTheTapReachTheMainThread()
    {
        Rig rig;
        rig.listener->start();
        const SoundFormat f{48000, 1, SampleType::float32};
        // 2048 float32 frames, all 1.0, give a level of 1.0. The all-zero buffer after it gives
        // 0.0.
        QByteArray loud(2048 * 4, 0);
        for (int i = 0; i < 2048; ++i)
            reinterpret_cast<float *>(loud.data())[i] = 1.0f;
        rig.input->tap(SoundBuffer{f, loud});
        rig.input->tap(SoundBuffer{f, QByteArray(2048 * 4, 0)});
        // Levels are posted from the tap to the main thread, so QTRY keeps processing events until
        // both arrive.
        QTRY_COMPARE(rig.levels, (QList<float>{1.0f, 0.0f}));
        // The tapped buffer also reaches the run's sound stream, byte for byte.
        std::optional<SoundBuffer> first = rig.run().sound->next();
        QVERIFY(first);
        QCOMPARE(first->data, loud);
        // A level on its way when the listener goes is dropped.
        rig.input->tap(SoundBuffer{f, loud});
        // The third level is already queued when the listener goes, and processing events
        // afterwards adds nothing.
        rig.listener.reset();
        QCoreApplication::processEvents();
        QCOMPARE(rig.levels.size(), 2);
    }

    void permission()
    {
        // Denied: at once, nothing started.
        Rig denied;
        denied.access.answer = MicrophoneAccess::Status::denied;
        denied.listener->start();
        QCOMPARE(denied.problems, QList<TalkProblem>{TalkProblem::microphoneOff()});
        QCOMPARE(denied.input->starts, 0);

        // Not asked yet: the answer comes later, on the main thread, while the listener exists.
        Rig asking;
        asking.access.answer = MicrophoneAccess::Status::notDetermined;
        asking.listener->start();
        QCOMPARE(asking.access.asked, 1);
        QVERIFY(asking.problems.isEmpty());
        // Answering true reports microphoneAsked(true), and no recognition run begins with the
        // answer.
        asking.access.pending(true);
        QTRY_COMPARE(asking.problems, QList<TalkProblem>{TalkProblem::microphoneAsked(true)});
        QVERIFY(asking.engine->runs.isEmpty());

        // A listener given a file never asks.
        Rig file;
        file.access.answer = MicrophoneAccess::Status::notDetermined;
        file.listener->file = QStringLiteral("/nonexistent.wav");
        file.listener->start();
        QCOMPARE(file.access.asked, 0);
        QCOMPARE(file.input->starts, 0);
        QCOMPARE(file.engine->runs.size(), 1);
        // The missing file ends the sound; nothing is reported.
        std::shared_ptr<SoundStream> sound = file.run().sound;
        QVERIFY(!sound->next());
        QVERIFY(file.problems.isEmpty());
    }

    // A file stands for everything said: stopped at once, however long its reading and its
    // recognition take, every frame of it reaches the engine and the words come when the
    // recognition ends, not at the microphone's delays.
    void fileHeardToItsEndAfterStop()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("long.wav");
        // Three seconds at 16 kHz plus 123 frames, so the last buffer is partial and the frame
        // count checks that the tail is not lost.
        const qint64 frames = 16000 * 3 + 123;
        QVERIFY(SoundFixtures::writeWav(path, SoundFixtures::sine({16000, 1, SampleType::int16}, 440, 0.3, frames)));
        Rig rig;
        rig.listener->file = path;
        rig.listener->start();
        QCOMPARE(rig.engine->runs.size(), 1);
        Delivered done;
        rig.listener->stop(done());
        // Sixty seconds is far past the microphone's 4 s give-up, yet the words wait for the run
        // to end.
        rig.scheduler.advance(60);
        QVERIFY2(done.texts.isEmpty(), "the words were handed over before the recognition ended");

        qint64 heard = 0;
        while (std::optional<SoundBuffer> b = rig.run().sound->next())
            heard += b->frames();
        QCOMPARE(heard, frames);
        rig.run().say(QStringLiteral("hello world"), true);
        rig.run().end();
        QCOMPARE(done.texts, QStringList{QStringLiteral("hello world")});
    }

    void droppedInsideItsProblem()
    {
        // The owner lets go of the listener from the problem callback, while start() runs.
        Rig rig;
        // An empty format makes start report no microphone, and that report comes through the
        // callback below.
        rig.input->format = {};
        rig.listener->setOnProblem([&rig](const TalkProblem &p) {
            rig.problems << p;
            rig.listener->cancel();
            rig.listener.reset();
        });
        std::shared_ptr<SpeechListener> keep = rig.listener;
        SpeechListener *raw = keep.get();
        // From here rig.listener is the only owner, so the reset inside the callback destroys the
        // listener while start is still running.
        keep.reset();
        raw->start();
        QCOMPARE(rig.problems.size(), 1);
        QVERIFY(!rig.listener);
    }

    void replacedFactory()
    {
        Rig rig;
        // The factory is a replaceable global. It is saved here and restored below so later code
        // gets the default again.
        const auto original = makeSpeechListener;
        int made = 0;
        makeSpeechListener = [&] {
            ++made;
            return std::static_pointer_cast<SpeechListening>(rig.make());
        };
        std::shared_ptr<SpeechListening> l = makeSpeechListener();
        QCOMPARE(made, 1);
        QVERIFY(dynamic_cast<SpeechListener *>(l.get()));
        makeSpeechListener = original;
        // The restored factory still builds a listener.
        QVERIFY(makeSpeechListener() != nullptr);
    }
};

// Runs with a QCoreApplication and no GUI. The QTRY checks rely on its event loop to deliver
// queued calls.
QTEST_GUILESS_MAIN(SpeechListenerTest)
#include "tst_speechlistener.moc"
