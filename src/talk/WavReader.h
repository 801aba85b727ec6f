#pragma once
#include "talk/SoundBuffer.h"

#include <QFile>
#include <QString>

#include <optional>

// Reads the samples of a WAV file: PCM of 8, 16, 24 or 32 bits and IEEE float of 32 or 64 bits
// (also in the extensible header), at 4 to 384 kHz, in 1 to 64 channels. 8-bit samples are read
// as 16-bit, 24-bit ones as 32-bit and 64-bit floats as 32-bit ones; format() tells the type read.
// A file it cannot read gives the reason in error(), in words for the user; a file whose sound
// data holds not one whole frame is one it cannot read. Sound data cut short (as a file still
// being written leaves it) gives the whole frames that are there.
class WavReader {
public:
    // Opens the file and reads its header; false (with `error()`) when it is not such a file or
    // has no samples. Only a regular file is opened: a FIFO or a device is refused without waiting.
    bool open(const QString &path);
    const SoundFormat &format() const { return m_format; }
    qint64 frameCount() const { return m_frames; }
    QString error() const { return m_error; }

    // The next at most `frames` frames; an empty buffer at the end; none on a read error.
    std::optional<SoundBuffer> read(qint64 frames);

private:
    // How the samples lie in the file, where that differs from the format read.
    enum class Stored { asIs, uint8, int24, float64 };

    bool fail(const QString &why);
    bool openRegular(const QString &path);
    int storedFrameBytes() const;

    QFile m_file;
    SoundFormat m_format;
    Stored m_stored = Stored::asIs;
    qint64 m_frames = 0;
    qint64 m_left = 0;
    QString m_error;
};
