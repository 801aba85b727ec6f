/*
 * Reads a WAV file's samples. `openRegular` opens only a regular file, `open` walks the RIFF
 * chunks to take the format from "fmt " and stops at the start of "data", and `read` then pulls
 * whole frames from that position. `m_stored` records how samples lie on disk while `m_format`
 * records what `read` hands out, widening 8-bit, 24-bit and 64-bit samples; `storedFrameBytes`
 * joins the two to size each read. Every refusal goes through `fail`, which keeps the reason in
 * words for the user and closes the file, so `read` is meant to follow a successful `open`.
 */
#include "WavReader.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Format tags of the WAV header; with the extensible tag the real tag is the sub-format's, read
// later from the format chunk.
constexpr quint16 formatPcm = 1;
constexpr quint16 formatFloat = 3;
constexpr quint16 formatALaw = 6;
constexpr quint16 formatMuLaw = 7;
constexpr quint16 formatExtensible = 0xFFFE;

// The rates and channel counts a recording of speech can have: a rate below a telephone's or
// above a studio's, or channels past a surround mix, is a damaged header, and taking it would
// have the resampler or the mix to mono work without end.
constexpr quint32 lowestRate = 4000;
constexpr quint32 highestRate = 384000;
constexpr quint16 mostChannels = 64;

// What the samples of a format tag are, for a file whose samples cannot be read.
QString encodingName(quint16 tag, quint16 bits)
{
    switch (tag) {
    case formatPcm: return QStringLiteral("%1-bit PCM").arg(bits);
    case formatFloat: return QStringLiteral("%1-bit float").arg(bits);
    case formatALaw: return QStringLiteral("A-law");
    case formatMuLaw: return QStringLiteral("µ-law");
    default: return QStringLiteral("of encoding %1").arg(tag);
    }
}

// A chunk's id as it can be shown: its four characters when they are printable.
QString chunkName(const QByteArray &id)
{
    for (const char c : id) {
        if (c < 0x20 || c > 0x7e)
            return QStringLiteral("a chunk");
    }
    return QStringLiteral("its \"%1\" chunk").arg(QString::fromLatin1(id));
}

// What a path that is no regular file names, for the line that refuses it.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("no regular file");
}

// Puts the three little-endian bytes in the top 24 bits of a 32-bit value, so the sign lands in
// the sign bit and the sample is scaled to the full 32-bit range: bytes 00 00 80 give 0x80000000,
// the most negative value.
qint32 int24(const uchar *p)
{
    return qint32(quint32(p[0]) << 8 | quint32(p[1]) << 16 | quint32(p[2]) << 24);
}
} // namespace

// Always returns false, so that each check in `open` can end it with `return fail(...)`.
bool WavReader::fail(const QString &why)
{
    m_error = why;
    m_file.close();
    return false;
}

bool WavReader::openRegular(const QString &path)
{
    // Opened without waiting, so that a FIFO with no writer or a device answers at once; the type
    // is read from the open descriptor, so a swap after a check could not fool it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // errno is saved first, since `close` may change it before the message is made.
        const int code = errno;
        ::close(fd);
        return fail(QString::fromLocal8Bit(std::strerror(code)));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("it is %1, not a WAV file").arg(kindOf(st.st_mode)));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // With AutoCloseHandle the QFile takes over the descriptor once its open succeeds; only when
    // that open fails is it closed here.
    if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(m_file.errorString());
    }
    return true;
}

bool WavReader::open(const QString &path)
{
    // Closes any file opened before, so one reader can open path after path.
    m_file.close();
    if (!openRegular(path))
        return false;
    const QByteArray riff = m_file.read(12);
    // The 12-byte RIFF header: "RIFF", a size that is not checked, then "WAVE".
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return fail(QStringLiteral("not a WAV file"));

    bool haveFormat = false;
    // One chunk header per turn, until the data chunk returns true or a check fails; no other way
    // out of the loop.
    for (;;) {
        const QByteArray header = m_file.read(8);
        if (header.size() < 8)
            return fail(haveFormat ? QStringLiteral("the WAV file ends before its sound data")
                                   : QStringLiteral("the WAV file ends before its format"));
        const QByteArray id = header.left(4);
        const quint32 size = qFromLittleEndian<quint32>(header.constData() + 4);
        if (id == "fmt ") {
            if (size < 16)
                return fail(QStringLiteral("its format chunk is %1 bytes, too short to describe its samples").arg(size));
            // Keeps a damaged size from making the read below ask for an arbitrarily large block.
            if (size > 4096)
                return fail(QStringLiteral("its format chunk is %1 bytes, far longer than a format is").arg(size));
            const QByteArray f = m_file.read(size);
            if (f.size() < qsizetype(size))
                return fail(QStringLiteral("the WAV file ends inside its format chunk"));
            // Fixed offsets of the format chunk: tag at 0, channels at 2, rate at 4, bits per
            // sample at 14.
            quint16 tag = qFromLittleEndian<quint16>(f.constData());
            const quint16 channels = qFromLittleEndian<quint16>(f.constData() + 2);
            const quint32 rate = qFromLittleEndian<quint32>(f.constData() + 4);
            const quint16 bits = qFromLittleEndian<quint16>(f.constData() + 14);
            if (tag == formatExtensible) {
                if (size < 26)
                    return fail(QStringLiteral("its format chunk is %1 bytes, too short for the extensible format it "
                                               "names").arg(size));
                tag = qFromLittleEndian<quint16>(f.constData() + 24); // the sub-format's first bytes
            }
            // Reset for each format chunk, so a later one never keeps the storage of an earlier
            // one.
            m_stored = Stored::asIs;
            if (tag == formatPcm && bits == 8) {
                m_format.type = SampleType::int16;
                m_stored = Stored::uint8;
            } else if (tag == formatPcm && bits == 16) {
                m_format.type = SampleType::int16;
            } else if (tag == formatPcm && bits == 24) {
                m_format.type = SampleType::int32;
                m_stored = Stored::int24;
            } else if (tag == formatPcm && bits == 32) {
                m_format.type = SampleType::int32;
            } else if (tag == formatFloat && bits == 32) {
                m_format.type = SampleType::float32;
            } else if (tag == formatFloat && bits == 64) {
                m_format.type = SampleType::float32;
                m_stored = Stored::float64;
            } else {
                return fail(QStringLiteral("its samples are %1, which cannot be read (8, 16, 24 or 32-bit PCM and "
                                           "32 or 64-bit float can)")
                                .arg(encodingName(tag, bits)));
            }
            if (channels == 0)
                return fail(QStringLiteral("its format names no channels"));
            if (channels > mostChannels)
                return fail(QStringLiteral("its format names %1 channels, more than the %2 that can be read")
                                .arg(channels)
                                .arg(mostChannels));
            if (rate < lowestRate || rate > highestRate)
                return fail(QStringLiteral("its sample rate of %1 Hz is out of range (%2 to %3 Hz)")
                                .arg(rate)
                                .arg(lowestRate)
                                .arg(highestRate));
            m_format.channels = channels;
            m_format.sampleRate = int(rate);
            haveFormat = true;
            // Chunks are padded to an even length; the pad byte after an odd-sized format is
            // skipped so the next header starts in the right place.
            if (size % 2)
                m_file.read(1);
        } else if (id == "data") {
            if (!haveFormat)
                return fail(QStringLiteral("WAV data before its format"));
            const qint64 available = m_file.size() - m_file.pos();
            // A streamed file may leave the size unset; take what is there.
            const qint64 bytes = std::min<qint64>(size, available);
            const int frameBytes = storedFrameBytes();
            // Whole frames only: 16-bit stereo has 4-byte frames, so 10 bytes of data give 2
            // frames and the last 2 bytes are never read.
            m_frames = bytes / frameBytes;
            m_left = m_frames;
            if (m_frames > 0)
                return true;
            // The three refusals below tell apart an empty chunk, a file that stops where the data
            // should begin, and data shorter than one frame.
            if (size == 0)
                return fail(QStringLiteral("the WAV file has no samples: its sound data is empty"));
            if (bytes == 0)
                return fail(QStringLiteral("the WAV file has no samples: it ends where its sound data of %1 bytes "
                                           "should begin").arg(size));
            return fail(QStringLiteral("the WAV file has no samples: its sound data is %1 %2, less than the %3 bytes "
                                       "of one frame")
                            .arg(bytes)
                            .arg(bytes == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"))
                            .arg(frameBytes));
        } else {
            // `next` includes the pad byte; the seek is clamped to the file's end so a missing
            // final pad is taken, while a body that itself runs past the end fails. A 5-byte chunk
            // at position 100 in a 105-byte file passes, seeks to 105, and the next header read
            // then fails.
            const qint64 next = m_file.pos() + qint64(size) + (size % 2);
            // The pad byte after a chunk of odd size may be missing at the very end.
            if (m_file.pos() + qint64(size) > m_file.size() || !m_file.seek(std::min(next, m_file.size())))
                return fail(QStringLiteral("the WAV file ends inside %1, before its %2")
                                .arg(chunkName(id), haveFormat ? QStringLiteral("sound data") : QStringLiteral("format")));
        }
    }
}

int WavReader::storedFrameBytes() const
{
    // Starts from the byte size of the type handed out and replaces it with the width on disk:
    // 24-bit stereo gives 3 × 2 = 6 bytes per frame in the file.
    int bytes = m_format.bytesPerSample();
    switch (m_stored) {
    case Stored::asIs: break;
    case Stored::uint8: bytes = 1; break;
    case Stored::int24: bytes = 3; break;
    case Stored::float64: bytes = 8; break;
    }
    return bytes * m_format.channels;
}

std::optional<SoundBuffer> WavReader::read(qint64 frames)
{
    SoundBuffer b;
    b.format = m_format;
    // `m_left` counts the frames not yet returned; at the end the buffer comes back with the
    // format and no data.
    const qint64 n = std::min(frames, m_left);
    if (n <= 0)
        return b;
    const QByteArray stored = m_file.read(n * storedFrameBytes());
    // A short read returns nothing and leaves `m_left` as it was, with the file's own error or,
    // when there is none, the file having ended.
    if (stored.size() != n * storedFrameBytes()) {
        m_error = m_file.error() != QFileDevice::NoError ? m_file.errorString()
                                                          : QStringLiteral("the WAV file ended early");
        return std::nullopt;
    }
    m_left -= n;
    if (m_stored == Stored::asIs) {
        b.data = stored;
        return b;
    }
    // Widened into the nearest type the sound path takes.
    const qint64 samples = n * m_format.channels;
    b.data.resize(samples * m_format.bytesPerSample());
    const auto *in = reinterpret_cast<const uchar *>(stored.constData());
    char *out = b.data.data();
    for (qint64 i = 0; i < samples; ++i) {
        switch (m_stored) {
        case Stored::uint8: {
            // 8-bit PCM is unsigned around 128: 0 gives -32768, 128 gives 0 and 255 gives 32512.
            const auto v = qint16((int(in[i]) - 128) * 256);
            std::memcpy(out + i * 2, &v, 2);
            break;
        }
        case Stored::int24: {
            const qint32 v = int24(in + i * 3);
            std::memcpy(out + i * 4, &v, 4);
            break;
        }
        case Stored::float64: {
            // The 64-bit float is narrowed to float, losing precision but not the range of
            // samples.
            const auto v = float(qFromLittleEndian<double>(in + i * 8));
            std::memcpy(out + i * 4, &v, 4);
            break;
        }
        case Stored::asIs:
            break;
        }
    }
    return b;
}
