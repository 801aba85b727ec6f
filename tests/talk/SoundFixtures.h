/*
 * Builds and reads sound for the tests: speech fixtures from the test build directory, synthesized
 * sines, slices of buffers, a 16-bit view of samples, and WAV files written byte by byte in the
 * header shapes the reader must handle. Samples are written and read in host byte order through
 * reinterpret casts, while header fields are converted to little-endian.
 */
#pragma once
#include "talk/SoundBuffer.h"
#include "talk/WavReader.h"

#include <QFile>
#include <QtEndian>

#include <cmath>
#include <vector>

namespace SoundFixtures {

inline QString speechFile(const char *name)
{
    // QUILLET_TEST_BIN_DIR must expand to a string literal, since it is pasted next to another
    // literal.
    return QStringLiteral(QUILLET_TEST_BIN_DIR "/speech/") + QLatin1String(name);
}

// A whole WAV file as one buffer.
inline SoundBuffer readAll(const QString &path)
{
    WavReader reader;
    // A file that cannot be opened and a failed read both give an empty default SoundBuffer.
    if (!reader.open(path))
        return {};
    return reader.read(reader.frameCount()).value_or(SoundBuffer{});
}

inline SoundBuffer sine(SoundFormat format, double hz, double amplitude, qint64 frames)
{
    // Uninitialized is enough because the loop writes every byte.
    SoundBuffer b{format, QByteArray(frames * format.bytesPerFrame(), Qt::Uninitialized)};
    char *p = b.data.data();
    for (qint64 i = 0; i < frames; ++i) {
        // Every channel of a frame gets the same value. Integer types scale by their largest
        // positive value: amplitude 0.5 in int16 gives lround(16383.5) = 16384.
        const double v = amplitude * std::sin(2 * M_PI * hz * double(i) / format.sampleRate);
        for (int c = 0; c < format.channels; ++c) {
            switch (format.type) {
            case SampleType::int16:
                *reinterpret_cast<qint16 *>(p) = qint16(std::lround(v * 32767));
                break;
            case SampleType::int32:
                *reinterpret_cast<qint32 *>(p) = qint32(std::llround(v * 2147483647.0));
                break;
            case SampleType::float32:
                *reinterpret_cast<float *>(p) = float(v);
                break;
            }
            p += format.bytesPerSample();
        }
    }
    return b;
}

// Frames `from`..`from + count` of a buffer.
inline SoundBuffer slice(const SoundBuffer &b, qint64 from, qint64 count)
{
    const int f = b.format.bytesPerFrame();
    // mid() stops at the end of the data, so a count past the end gives a shorter buffer.
    return {b.format, b.data.mid(from * f, count * f)};
}

inline std::vector<qint16> int16Samples(const SoundBuffer &b)
{
    // Reads the data as int16 whatever the format says; an odd trailing byte is dropped.
    std::vector<qint16> out(size_t(b.data.size() / 2));
    memcpy(out.data(), b.data.constData(), out.size() * 2);
    return out;
}

// Writes a WAV file of the given format tag and sample size around samples as they are.
inline bool writeRawWav(const QString &path, quint16 tag, quint16 bits, quint16 channels, quint32 rate,
                        const QByteArray &samples)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    auto u16 = [&](quint16 v) { v = qToLittleEndian(v); f.write(reinterpret_cast<char *>(&v), 2); };
    auto u32 = [&](quint32 v) { v = qToLittleEndian(v); f.write(reinterpret_cast<char *>(&v), 4); };
    // Bytes per sample round up: 12-bit stereo gives 2 × 2 = 4, and 24-bit stereo gives 2 × 3 = 6.
    const quint16 block = quint16(channels * ((bits + 7) / 8));
    f.write("RIFF");
    // "WAVE" (4) + fmt header (8) + its 16-byte body + data header (8) + samples; no pad byte is
    // added for an odd size.
    u32(quint32(4 + 8 + 16 + 8 + samples.size()));
    f.write("WAVEfmt ");
    u32(16);
    u16(tag);
    u16(channels);
    u32(rate);
    u32(rate * block);
    u16(block);
    u16(bits);
    f.write("data");
    u32(quint32(samples.size()));
    return f.write(samples) == samples.size();
}

// Writes a WAV file of the buffer (PCM, or IEEE float in the extensible header when asked).
inline bool writeWav(const QString &path, const SoundBuffer &b, bool extensible = false)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    auto u16 = [&](quint16 v) { v = qToLittleEndian(v); f.write(reinterpret_cast<char *>(&v), 2); };
    auto u32 = [&](quint32 v) { v = qToLittleEndian(v); f.write(reinterpret_cast<char *>(&v), 4); };
    const quint16 tag = b.format.type == SampleType::float32 ? 3 : 1;
    const quint32 fmtSize = extensible ? 40 : 16;
    f.write("RIFF");
    // Counts "WAVE", the LIST chunk's 8-byte header and 4-byte body, the fmt header and body, and
    // the data header.
    u32(quint32(4 + 8 + fmtSize + 8 + 4 + 8 + b.data.size()));
    f.write("WAVE");
    f.write("LIST"); // a chunk the reader skips
    u32(4);
    f.write("INFO");
    f.write("fmt ");
    u32(fmtSize);
    u16(extensible ? 0xFFFE : tag);
    u16(quint16(b.format.channels));
    u32(quint32(b.format.sampleRate));
    u32(quint32(b.format.sampleRate * b.format.bytesPerFrame()));
    u16(quint16(b.format.bytesPerFrame()));
    u16(quint16(b.format.bytesPerSample() * 8));
    if (extensible) {
        // 22 extra bytes: valid bits (2), channel mask (4, here 0) and the 16-byte sub-format
        // GUID.
        u16(22);
        u16(quint16(b.format.bytesPerSample() * 8));
        u32(0);
        u16(tag); // the sub-format GUID begins with the format tag
        f.write(QByteArray("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14));
    }
    f.write("data");
    u32(quint32(b.data.size()));
    f.write(b.data);
    return true;
}

} // namespace SoundFixtures
