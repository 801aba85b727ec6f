/*
 * Builds valid PNGs in memory whose rows are all identical, so deflate shrinks them to a small
 * fraction of their decoded size. make() and makeSixteenBit() build one row, and ofRows()
 * compresses it once per image line and wraps the header, data and end in chunk().
 */
#include "BombPng.h"

#include <QtEndian>

#include <zlib.h>

namespace BombPng {

namespace {
QByteArray chunk(const char *type, const QByteArray &body)
{
    // A chunk is the body's big-endian length, the type, the body, then a CRC-32 over type and
    // body.
    QByteArray c(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), c.data());
    const QByteArray typed = QByteArray(type) + body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))),
                          crc.data());
    return c + typed + crc;
}

// A PNG of side x side pixels whose rows are all `row` (its filter byte first).
QByteArray ofRows(quint32 side, char bitDepth, char colourType, QByteArray row)
{
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(side, ihdr.data());
    qToBigEndian<quint32>(side, ihdr.data() + 4);
    ihdr[8] = bitDepth;
    ihdr[9] = colourType;
    // The last three IHDR bytes stay zero: deflate compression, standard filtering, no
    // interlacing.
    z_stream z{};
    deflateInit(&z, 9);
    QByteArray out(1 << 20, '\0'), compressed;
    for (quint32 y = 0; y < side; ++y) {
        z.next_in = reinterpret_cast<Bytef *>(row.data());
        z.avail_in = uInt(row.size());
        const bool last = y + 1 == side;
        // Refills the 1 MiB buffer while deflate fills it completely; only the last row uses
        // Z_FINISH, which ends the stream.
        do {
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            compressed += out.left(out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", compressed) + chunk("IEND", {});
}
} // namespace

QByteArray make(quint32 side)
{
    // For side 2 the row is 7 bytes: filter byte 0, then 40 80 c0 twice.
    QByteArray row(1 + 3 * qsizetype(side), '\0');
    for (quint32 x = 0; x < side; ++x) {
        row[1 + 3 * x] = char(0x40);
        row[2 + 3 * x] = char(0x80);
        row[3 + 3 * x] = char(0xc0);
    }
    return ofRows(side, 8, 2, row);
}

QByteArray makeSixteenBit(quint32 side, int channels)
{
    const char values[] = {0x40, 0x00, char(0x80), 0x00, char(0xc0), 0x00, char(0xff), char(0xff)};
    QByteArray row(1 + 2 * channels * qsizetype(side), '\0');
    for (quint32 x = 0; x < side; ++x)
        for (int b = 0; b < 2 * channels; ++b)
            row[1 + 2 * channels * qsizetype(x) + b] = values[b];
    return ofRows(side, 16, channels == 1 ? 0 : 6, row);
}

} // namespace BombPng
