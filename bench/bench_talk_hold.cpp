// A hold of the talk key through the talk controller, the real listener and pocketsphinx, with
// the spoken test file coming in at a microphone's pace: the key press until listening (the
// input running and its first buffer queued; goal under 150 ms), and the release until the
// final words reach the canvas (goal under 0.5 s, 0.25 s of it the input's end delay): for the
// test file, released in the silence after its words, and for 6.5 s of a 7 s recording of read
// speech (pocketsphinx-testdata), released in the middle of a word. Each release's time is printed
// and the median is a counter of its own: one slow release moves the mean of a few.
#include "talk/SoundInput.h"
#include "talk/SpeechListener.h"
#include "talk/SphinxEngine.h"
#include "talk/TalkCanvas.h"
#include "talk/TalkController.h"
#include "talk/TalkModifiers.h"
#include "talk/WavReader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {
constexpr quint32 ctrlR = 0xffe4;

QString speechFile()
{
    static QTemporaryDir dir;
    static bool made = QProcess::execute(QStringLiteral(QUILLET_SOURCE_DIR "/tests/talk/make_speech_files.sh"),
                                         {dir.path()}) == 0;
    Q_UNUSED(made);
    return dir.filePath("hello48k.wav");
}

const char *recorded7s = "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0870.wav";

// The file's buffers of `frames` frames, at most `seconds` of them when that is not 0.
std::vector<SoundBuffer> buffersOf(const QString &path, qint64 frames, double seconds = 0)
{
    WavReader reader;
    std::vector<SoundBuffer> out;
    if (!reader.open(path))
        return out;
    qint64 total = 0;
    while (auto b = reader.read(frames)) {
        if (b->frames() == 0 || (seconds > 0 && total >= qint64(seconds * b->format.sampleRate)))
            break;
        total += b->frames();
        out.push_back(*b);
    }
    return out;
}

// A microphone that says the file's buffers at their real pace from a thread of its own.
class PacedInput final : public SoundInput {
public:
    PacedInput(const std::vector<SoundBuffer> &buffers, std::atomic<qint64> &firstTap, const QElapsedTimer &clock)
        : m_buffers(buffers), m_firstTap(firstTap), m_clock(clock)
    {
    }
    ~PacedInput() override { stop(); }
    SoundFormat format() override { return m_buffers.front().format; }
    std::optional<QString> start(int, Tap tap) override
    {
        m_running = true;
        m_thread = std::thread([this, tap] {
            QElapsedTimer pace;
            pace.start();
            for (size_t i = 0; i < m_buffers.size() && m_running; ++i) {
                const qint64 due = qint64(i) * m_buffers[0].frames() * 1000 / m_buffers[0].format.sampleRate;
                while (pace.elapsed() < due && m_running)
                    QThread::msleep(1);
                tap(m_buffers[i]);
                if (i == 0)
                    m_firstTap = m_clock.nsecsElapsed();
            }
            m_done = true;
        });
        return std::nullopt;
    }
    void stop() override
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::atomic<bool> m_done = false;

private:
    const std::vector<SoundBuffer> &m_buffers;
    std::atomic<qint64> &m_firstTap;
    const QElapsedTimer &m_clock;
    std::thread m_thread;
    std::atomic<bool> m_running = false;
};

class BenchCanvas final : public TalkCanvas {
public:
    QWidget hostView;
    qint64 endedAt = -1;
    QString words;
    const QElapsedTimer *clock = nullptr;

    bool exists() const override { return true; }
    QWindow *window() const override { return nullptr; }
    QWidget *host() const override { return const_cast<QWidget *>(&hostView); }
    bool spaceHeld() const override { return false; }
    void talkStarted() override {}
    void talkHeard(const QString &) override {}
    void talkEnded(const QString &w) override
    {
        words = w;
        endedAt = clock->nsecsElapsed();
    }
    void dropSpoken() override {}
    TalkAnchor talkBadgeAnchor() const override { return QPointF(10, 10); }
};

void pumpUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    if (!done())
        loop.exec();
}

struct Hold {
    std::vector<SoundBuffer> buffers;
    std::shared_ptr<SpeechEngine> engine = SpeechEngine::shared();
    QElapsedTimer clock;
    std::atomic<qint64> firstTap = -1;
    PacedInput *input = nullptr;
    BenchCanvas canvas;
    TalkModifiers modifiers;
    TalkController talk{canvas};

    explicit Hold(const QString &file = speechFile(), double seconds = 0)
        : buffers(buffersOf(file, SpeechListener::microphoneFrames, seconds))
    {
        // The model is loaded before the first press, as the application loads it after start-up.
        engine->warmUp();
        if (const auto *sphinx = dynamic_cast<const SphinxEngine *>(engine.get()))
            for (int i = 0; i < 6000 && sphinx->loadSeconds() == 0; ++i)
                QThread::msleep(5);
        clock.start();
        canvas.clock = &clock;
        makeSpeechListener = [this] {
            SpeechListener::Services services;
            services.engine = engine;
            services.language = [] { return QStringLiteral("en-US"); };
            services.makeInput = [this] {
                auto in = std::make_unique<PacedInput>(buffers, firstTap, clock);
                input = in.get();
                return in;
            };
            return std::make_shared<SpeechListener>(services);
        };
    }
    void key(bool pressed)
    {
        const auto change = modifiers.key(ctrlR, pressed);
        talk.handle({TalkKeyEvent::Type::flagsChanged, change->keyCode, change->flags, 0});
    }
};
} // namespace

static void keyToListening(benchmark::State &state)
{
    Hold hold;
    double seconds = 0;
    for (auto _ : state) {
        hold.firstTap = -1;
        const qint64 pressed = hold.clock.nsecsElapsed();
        hold.key(true);
        while (hold.firstTap < 0)
            QThread::usleep(100);
        seconds = (hold.firstTap - pressed) / 1e9;
        state.SetIterationTime(seconds);
        hold.talk.cancel();
        QCoreApplication::processEvents();
        hold.modifiers.reset();
    }
    state.counters["press_to_listening_s"] = seconds;
}
BENCHMARK(keyToListening)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// `file` none for the spoken test file.
static void releaseToWords(benchmark::State &state, const char *label, const char *file, double heldSeconds)
{
    Hold hold(file ? QString::fromLatin1(file) : speechFile(), heldSeconds);
    if (hold.buffers.empty()) {
        state.SkipWithError("no sound file (is pocketsphinx-testdata installed?)");
        return;
    }
    double seconds = 0;
    std::vector<double> releases;
    for (auto _ : state) {
        hold.canvas.endedAt = -1;
        hold.input = nullptr; // the last hold's, which may be gone
        hold.key(true);
        pumpUntil([&] { return hold.input && hold.input->m_done.load(); });
        const qint64 released = hold.clock.nsecsElapsed();
        hold.key(false);
        pumpUntil([&] { return hold.canvas.endedAt >= 0; });
        seconds = (hold.canvas.endedAt - released) / 1e9;
        state.SetIterationTime(seconds);
        releases.push_back(seconds);
        if (hold.canvas.words.isEmpty())
            state.SkipWithError("no words heard");
    }
    state.counters["release_to_words_s"] = seconds;
    QStringList each;
    for (double s : releases)
        each << QString::number(s, 'f', 3);
    std::sort(releases.begin(), releases.end());
    if (!releases.empty())
        state.counters["median_s"] = releases[releases.size() / 2];
    std::fprintf(stderr, "%s releases (s): %s\n", label, qPrintable(each.join(u' ')));
}
BENCHMARK_CAPTURE(releaseToWords, inSilence, "inSilence", nullptr, 0)
    ->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(releaseToWords, midSpeech7s, "midSpeech7s", recorded7s, 6.5)
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
