/*
 * Checks how WAV files are read: WavReader's formats, frame counts and widened samples, its words
 * for the files it refuses, and the buffers that SoundFile::feed() and readSoundFile() put into a
 * SoundStream. Files are made in a QTemporaryDir, either by the SoundFixtures writers or byte by
 * byte from le16(), le32(), chunk(), format() and wave(), so a case can declare sizes its bytes do
 * not have. A last test starts a SpeechListener on the real microphone and accepts either a
 * missing device or a running tap.
 */
#include "SoundFixtures.h"
#include "talk/SoundFile.h"
#include "talk/SpeechListener.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace SoundFixtures;
// Both types are used as QTest data columns.
Q_DECLARE_METATYPE(SoundFormat)
Q_DECLARE_METATYPE(SampleType)

namespace {
// RIFF fields are little-endian whatever the host.
QByteArray le16(quint16 v)
{
    v = qToLittleEndian(v);
    return QByteArray(reinterpret_cast<const char *>(&v), 2);
}
QByteArray le32(quint32 v)
{
    v = qToLittleEndian(v);
    return QByteArray(reinterpret_cast<const char *>(&v), 4);
}
// A chunk: its id, the size it declares (its body's unless given), its body.
QByteArray chunk(const char *id, const QByteArray &body, std::optional<quint32> declared = std::nullopt)
{
    // A declared size larger than the body makes a file that ends inside the chunk; a smaller one
    // leaves the extra body byte to stand as the pad after an odd-sized chunk.
    return QByteArray(id, 4) + le32(declared.value_or(quint32(body.size()))) + body;
}
// A format chunk's body: 16-bit PCM unless told.
QByteArray format(quint16 channels = 1, quint32 rate = 16000, quint16 tag = 1, quint16 bits = 16)
{
    // Block align is channels × bits / 8, which is 2 for the default of 16-bit mono; it is
    // narrowed to 16 bits, so 65535 channels of 16 bits give 131070, stored as 65534.
    const quint16 block = quint16(channels * bits / 8);
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * block) + le16(block) + le16(bits);
}
QByteArray wave(const QByteArray &chunks)
{
    // The RIFF size counts the 4 bytes of "WAVE" and everything after them.
    return "RIFF" + le32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

QList<qint64> bufferFrames(SoundStream &stream)
{
    QList<qint64> frames;
    // Collects the frame count of each buffer until next() returns nothing.
    while (std::optional<SoundBuffer> b = stream.next())
        frames << b->frames();
    return frames;
}
} // namespace

class SoundFileTest : public QObject {
    Q_OBJECT
private slots:
    void formatsAndBuffers_data()
    {
        QTest::addColumn<SoundFormat>("format");
        QTest::addColumn<bool>("extensible");
        QTest::newRow("int16 mono") << SoundFormat{16000, 1, SampleType::int16} << false;
        QTest::newRow("int32 stereo") << SoundFormat{44100, 2, SampleType::int32} << false;
        QTest::newRow("float extensible") << SoundFormat{48000, 2, SampleType::float32} << true;
    }

    void formatsAndBuffers()
    {
        QFETCH(SoundFormat, format);
        QFETCH(bool, extensible);
        QTemporaryDir dir;
        const QString path = dir.filePath("tone.wav");
        // 10000 frames, more than two 4096-frame buffers.
        const SoundBuffer tone = sine(format, 440, 0.5, 10000);
        QVERIFY(writeWav(path, tone, extensible));

        auto stream = std::make_shared<SoundStream>();
        readSoundFile(path, stream);
        QList<qint64> frames;
        QByteArray bytes;
        while (std::optional<SoundBuffer> b = stream->next()) {
            QCOMPARE(b->format, format);
            frames << b->frames();
            bytes += b->data;
        }
        // 10000 = 4096 + 4096 + 1808: full buffers first, then the rest.
        QCOMPARE(frames, (QList<qint64>{4096, 4096, 1808}));
        // The concatenated bytes equal the written ones, so these formats pass through
        // unconverted.
        QCOMPARE(bytes, tone.data);
        QVERIFY(stream->isFinished());
    }

    void unreadableFilesEndTheStream_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Empty content means no file is written, so the path does not exist.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a WAV") << QByteArray("hello, this is text, not sound");
        QTest::newRow("µ-law") << QByteArray("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x07\0\x01\0\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0data\x02\0\0\0\x10\x20", 46);
        // A RIFF header and "WAVE" with no chunks after them.
        QTest::newRow("header only") << QByteArray("RIFF\x04\0\0\0WAVE", 12);
    }

    // The other common sample sizes are read, widened into a type the sound path takes: 8-bit
    // (unsigned, 128 silent) as 16-bit, 24-bit as 32-bit, 64-bit float as 32-bit float; full
    // scale stays full scale.
    void widenedSamples_data()
    {
        QTest::addColumn<quint16>("tag");
        QTest::addColumn<quint16>("bits");
        QTest::addColumn<QByteArray>("samples");
        QTest::addColumn<SampleType>("type");
        QTest::addColumn<QList<float>>("values");
        // Unsigned 8-bit with 128 as silence: 0x00 is −1, 0x80 is 0, 0xff is 127/128, and 0x40 is
        // (64 − 128)/128 = −0.5.
        QTest::newRow("8-bit") << quint16(1) << quint16(8) << QByteArray("\x00\x80\xff\x40", 4) << SampleType::int16
                               << QList<float>{-1.0f, 0.0f, 127.0f / 128, -0.5f};
        // Each 3-byte group is a little-endian signed value divided by 2^23, so 0x800000 is −1 and
        // 0x400000 is 0.5.
        QTest::newRow("24-bit") << quint16(1) << quint16(24)
                                << QByteArray("\x00\x00\x80" "\x00\x00\x00" "\xff\xff\x7f" "\x00\x00\x40", 12)
                                << SampleType::int32 << QList<float>{-1.0f, 0.0f, 8388607.0f / 8388608, 0.5f};
        QByteArray doubles;
        for (const double v : {-1.0, 0.0, 0.25, 0.5}) {
            // Converting the double itself puts its bytes in little-endian order before they are
            // appended.
            const double le = qToLittleEndian(v);
            doubles.append(reinterpret_cast<const char *>(&le), 8);
        }
        QTest::newRow("64-bit float") << quint16(3) << quint16(64) << doubles << SampleType::float32
                                      << QList<float>{-1.0f, 0.0f, 0.25f, 0.5f};
    }
    void widenedSamples()
    {
        QFETCH(quint16, tag);
        QFETCH(quint16, bits);
        QFETCH(QByteArray, samples);
        QFETCH(SampleType, type);
        QFETCH(QList<float>, values);
        QTemporaryDir dir;
        const QString path = dir.filePath("sound.wav");
        // Two channels at 8000 Hz; the four samples of each case make two frames.
        QVERIFY(writeRawWav(path, tag, bits, 2, 8000, samples));
        WavReader reader;
        QVERIFY2(reader.open(path), qPrintable(reader.error()));
        QCOMPARE(reader.format(), (SoundFormat{8000, 2, type}));
        QCOMPARE(reader.frameCount(), qint64(2));
        const std::optional<SoundBuffer> b = reader.read(10);
        QVERIFY(b);
        QCOMPARE(b->frames(), qint64(2));
        for (int i = 0; i < values.size(); ++i)
            QCOMPARE(b->sample(i / 2, i % 2), values[i]);
        // Reading at the end gives an empty buffer, not nothing.
        QCOMPARE(reader.read(10)->frames(), qint64(0));
    }

    // What cannot be read says why, in words for the user.
    void unreadableFilesSayWhy_data()
    {
        QTest::addColumn<quint16>("tag");
        QTest::addColumn<quint16>("bits");
        QTest::addColumn<QString>("reason");
        QTest::newRow("µ-law") << quint16(7) << quint16(8)
                               << "its samples are µ-law, which cannot be read (8, 16, 24 or 32-bit PCM and 32 or 64-bit float can)";
        QTest::newRow("12-bit") << quint16(1) << quint16(12) << "its samples are 12-bit PCM, which cannot be read "
                                                               "(8, 16, 24 or 32-bit PCM and 32 or 64-bit float can)";
        // Tag 0x55 appears in the message in decimal, as 85.
        QTest::newRow("compressed") << quint16(0x55) << quint16(0) << "its samples are of encoding 85, which cannot be "
                                                                      "read (8, 16, 24 or 32-bit PCM and 32 or 64-bit float can)";
    }
    void unreadableFilesSayWhy()
    {
        QFETCH(quint16, tag);
        QFETCH(quint16, bits);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath("sound.wav");
        // The data is never reached: the format alone is refused.
        QVERIFY(writeRawWav(path, tag, bits, 1, 8000, QByteArray(16, '\x10')));
        WavReader reader;
        QVERIFY(!reader.open(path));
        QCOMPARE(reader.error(), reason);
    }

    // A file that is no readable sound says what is wrong with it, not only that it failed: one
    // with no whole frame of sound among them.
    void malformedFilesSayWhatIsWrong_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // The default format chunk: 16-bit PCM, mono, 16 kHz.
        const QByteArray fmt = chunk("fmt ", format());
        QTest::newRow("header only") << wave({}) << "the WAV file ends before its format";
        QTest::newRow("format only") << wave(fmt) << "the WAV file ends before its sound data";
        QTest::newRow("empty sound data") << wave(fmt + chunk("data", {}))
                                          << "the WAV file has no samples: its sound data is empty";
        QTest::newRow("1 byte of 16-bit mono")
            << wave(fmt + chunk("data", QByteArray("\x01\0", 2), 1))
            << "the WAV file has no samples: its sound data is 1 byte, less than the 2 bytes of one frame";
        QTest::newRow("3 bytes of 16-bit stereo")
            << wave(chunk("fmt ", format(2)) + chunk("data", QByteArray("\1\2\3\0", 4), 3))
            << "the WAV file has no samples: its sound data is 3 bytes, less than the 4 bytes of one frame";
        // Declares 32000 bytes, but the file ends right after the data chunk's header.
        QTest::newRow("sound data cut off") << wave(fmt + chunk("data", {}, 32000))
                                            << "the WAV file has no samples: it ends where its sound data of "
                                               "32000 bytes should begin";
        // Six bytes of format where 16 are declared, and nothing after them.
        QTest::newRow("format cut short") << wave(chunk("fmt ", format().left(6), 16))
                                          << "the WAV file ends inside its format chunk";
        // A complete 12-byte chunk, shorter than the 16 bytes that reach the rate, block and bits
        // fields.
        QTest::newRow("format too short") << wave(chunk("fmt ", format().left(12)) + chunk("data", QByteArray(8, 0)))
                                          << "its format chunk is 12 bytes, too short to describe its samples";
        QTest::newRow("extensible format too short")
            << wave(chunk("fmt ", format(1, 16000, 0xFFFE) + le16(0)) + chunk("data", QByteArray(8, 0)))
            << "its format chunk is 18 bytes, too short for the extensible format it names";
        // Zero channels also make the block align 0.
        QTest::newRow("no channels") << wave(chunk("fmt ", format(0)) + chunk("data", QByteArray(8, 0)))
                                     << "its format names no channels";
        // Rates and channel counts no recording of speech has: refused as such, not resampled or
        // mixed for minutes, nor heard as silence.
        const QString rates = "its sample rate of %1 Hz is out of range (4000 to 384000 Hz)";
        // 0 and 4000000000 lie near the ends of the 32-bit field, while 3999 and 384001 are one
        // step outside the range.
        for (const quint32 rate : {0u, 1u, 8u, 3999u, 384001u, 4000000000u})
            QTest::newRow(qPrintable(QStringLiteral("rate %1").arg(rate)))
                << wave(chunk("fmt ", format(1, rate)) + chunk("data", QByteArray(2000, 0))) << rates.arg(rate);
        QTest::newRow("65 channels") << wave(chunk("fmt ", format(65)) + chunk("data", QByteArray(65 * 2 * 4, 0)))
                                     << "its format names 65 channels, more than the 64 that can be read";
        QTest::newRow("65535 channels")
            << wave(chunk("fmt ", format(65535)) + chunk("data", QByteArray(65535 * 2 * 2, 0)))
            << "its format names 65535 channels, more than the 64 that can be read";
        // LIST declares 100 bytes but has only 10 and comes before any format; the message names
        // the chunk by its id.
        QTest::newRow("other chunk cut short") << wave(chunk("LIST", QByteArray(10, 'x'), 100))
                                               << "the WAV file ends inside its \"LIST\" chunk, before its format";
        QTest::newRow("unnamed chunk cut short after the format")
            << wave(fmt + chunk("\x01\x02\x03\x04", QByteArray(10, 'x'), 100))
            << "the WAV file ends inside a chunk, before its sound data";
    }
    void malformedFilesSayWhatIsWrong()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath("sound.wav");
        QFile f(path);
        // Written as is, so each case's declared sizes reach the reader unchanged.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        WavReader reader;
        QVERIFY(!reader.open(path));
        QCOMPARE(reader.error(), reason);
    }

    // The edges of what is read: the lowest and highest rates and the most channels.
    void boundsAreRead_data()
    {
        QTest::addColumn<quint32>("rate");
        QTest::addColumn<quint16>("channels");
        QTest::newRow("4 kHz") << 4000u << quint16(1);
        QTest::newRow("384 kHz") << 384000u << quint16(2);
        QTest::newRow("64 channels") << 16000u << quint16(64);
    }
    void boundsAreRead()
    {
        QFETCH(quint32, rate);
        QFETCH(quint16, channels);
        QTemporaryDir dir;
        const QString path = dir.filePath("edge.wav");
        // Three frames of channels × 2 bytes each.
        QVERIFY(writeRawWav(path, 1, 16, channels, rate, QByteArray(channels * 2 * 3, 1)));
        WavReader reader;
        QVERIFY2(reader.open(path), qPrintable(reader.error()));
        QCOMPARE(reader.format(), (SoundFormat{int(rate), channels, SampleType::int16}));
        QCOMPARE(reader.frameCount(), qint64(3));
    }

    // What is no regular file is refused at once, without waiting for a writer that never comes.
    void otherKindsOfFileAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << "fifo" << "it is a FIFO, not a WAV file";
        QTest::newRow("folder") << "folder" << "it is a folder, not a WAV file";
        // The device row uses /dev/zero itself as the path.
        QTest::newRow("device") << "/dev/zero" << "it is a device, not a WAV file";
    }
    void otherKindsOfFileAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString path = dir.filePath("sound.wav");
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        else
            path = kind;
        WavReader reader;
        QVERIFY(!reader.open(path));
        QCOMPARE(reader.error(), reason);
        SoundStream stream;
        // feed() on the same path ends the stream with no buffers.
        SoundFile::feed(path, stream);
        QCOMPARE(bufferFrames(stream), QList<qint64>());
    }

    // A chunk of odd size is followed by a pad byte that belongs to no chunk.
    void oddChunksAreRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("odd.wav");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // LIST declares 3 bytes, so its fourth byte is the pad and the format chunk starts after
        // it; six data bytes of 16-bit mono make three frames.
        f.write(wave(chunk("LIST", QByteArray("abc\0", 4), 3) + chunk("fmt ", format()) + chunk("data", QByteArray(6, 1))));
        f.close();
        WavReader reader;
        QVERIFY2(reader.open(path), qPrintable(reader.error()));
        QCOMPARE(reader.frameCount(), qint64(3));
    }

    void unreadableFilesEndTheStream()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath("sound.wav");
        // For the "missing" row nothing is written.
        if (!content.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        SoundStream stream;
        SoundFile::feed(path, stream);
        QCOMPARE(bufferFrames(stream), QList<qint64>());
    }

    void truncatedDataGivesWhatIsThere()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("cut.wav");
        const SoundFormat f{16000, 1, SampleType::int16};
        QVERIFY(writeWav(path, sine(f, 440, 0.5, 5000)));
        QFile file(path);
        // 5000 frames of 16-bit mono are 10000 data bytes; cutting 2001 leaves 7999, which is 3999
        // whole frames and one byte.
        QVERIFY(file.resize(file.size() - 1000 * 2 - 1)); // a half frame at the end
        SoundStream stream;
        SoundFile::feed(path, stream);
        // Fewer than 4096 frames come as a single buffer.
        QCOMPARE(bufferFrames(stream), (QList<qint64>{3999}));
    }

    void microphoneOnThisMachine()
    {
        // The real microphone path: on a machine without an input device the listener says so
        // and installs nothing; with one it runs until cancelled.
        auto listener = std::make_shared<SpeechListener>();
        QList<TalkProblem> problems;
        listener->setOnProblem([&](const TalkProblem &p) { problems << p; });
        listener->start();
        // Any other first problem leaves the test with nothing to check.
        if (!problems.isEmpty() && problems.first() == TalkProblem::noMicrophone()) {
            QVERIFY(!listener->tapped());
            QVERIFY(!listener->isRecognizing());
        } else if (problems.isEmpty()) {
            QVERIFY(listener->tapped());
            // Cancelling removes the tap again.
            listener->cancel();
            QVERIFY(!listener->tapped());
        }
    }
};

QTEST_GUILESS_MAIN(SoundFileTest)
#include "tst_soundfile.moc"
