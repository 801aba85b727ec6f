// Sound work of talking: converting microphone sound for the recognizer, and what the audio
// thread does with each captured buffer.
#include "talk/SoundConverter.h"
#include "talk/SoundLevel.h"
#include "talk/SoundStream.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {
SoundBuffer speechLike(SoundFormat f, qint64 frames, qint64 offset = 0)
{
    SoundBuffer b{f, QByteArray(frames * f.bytesPerFrame(), Qt::Uninitialized)};
    float *p = reinterpret_cast<float *>(b.data.data());
    for (qint64 i = 0; i < frames; ++i) {
        const double t = double(i + offset) / f.sampleRate;
        const float v = float(0.3 * std::sin(2 * M_PI * 180 * t) + 0.1 * std::sin(2 * M_PI * 2400 * t));
        for (int c = 0; c < f.channels; ++c)
            *p++ = v;
    }
    return b;
}

// Converts the buffers in turn, over and over; "realtime" is the seconds of sound converted per
// second of work.
void convertAll(benchmark::State &state, const std::vector<SoundBuffer> &buffers)
{
    SoundConverter converter;
    qint64 frames = 0;
    for (auto _ : state) {
        for (const SoundBuffer &b : buffers) {
            auto out = converter.convert(b);
            benchmark::DoNotOptimize(out);
            frames += b.frames();
        }
    }
    const double rate = buffers.empty() ? 1 : buffers.front().format.sampleRate;
    state.counters["realtime"] = benchmark::Counter(double(frames) / rate, benchmark::Counter::kIsRate);
}
} // namespace

// 48 kHz stereo float in 2048-frame buffers to 16 kHz mono 16-bit. The goal for "realtime" is
// 100 or more.
static void convert48kStereo(benchmark::State &state)
{
    const SoundFormat f{48000, 2, SampleType::float32};
    std::vector<SoundBuffer> buffers;
    for (int i = 0; i < 24; ++i)
        buffers.push_back(speechLike(f, 2048, i * 2048));
    convertAll(state, buffers);
}
BENCHMARK(convert48kStereo)->Unit(benchmark::kMillisecond);

// A sound file's rate to 16 kHz, mono float in 4096-frame buffers (as a file is read): rates whose
// ratio to 16 kHz has many phases (47,999 Hz: 16,000; 4,001 Hz: 16,000, upsampled) against the
// common ones. "realtime" as above.
static void convertFileRate(benchmark::State &state)
{
    const int rate = int(state.range(0));
    const SoundFormat f{rate, 1, SampleType::float32};
    std::vector<SoundBuffer> buffers;
    for (int i = 0; i < 12; ++i)
        buffers.push_back(speechLike(f, 4096, i * 4096));
    convertAll(state, buffers);
}
BENCHMARK(convertFileRate)->Arg(48000)->Arg(44100)->Arg(47999)->Arg(4001)->Arg(383999)->Unit(benchmark::kMillisecond);

// The audio thread's work for one 2048-frame buffer: the copy, the level and the push (the
// stream is drained now and then, as the recognizer does). The goal is under 50 µs.
static void tapOneBuffer(benchmark::State &state)
{
    const SoundFormat f{48000, 2, SampleType::float32};
    const SoundBuffer device = speechLike(f, 2048);
    SoundStream stream;
    int queued = 0;
    for (auto _ : state) {
        SoundBuffer copy{device.format, QByteArray(device.data.constData(), device.data.size())};
        const float level = inputLevel(copy);
        benchmark::DoNotOptimize(level);
        stream.put(std::move(copy));
        if (++queued == 64) {
            state.PauseTiming();
            while (queued-- > 0)
                stream.next();
            queued = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(tapOneBuffer)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
