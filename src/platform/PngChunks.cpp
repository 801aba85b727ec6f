/*
 * Walks PNG data chunk by chunk before it is decoded and names the first way in which it is
 * damaged. damage() checks the signature, then reads each chunk's big-endian length and checks
 * that the chunk fits. It checks that the first chunk is IHDR, compares each non-IDAT chunk's CRC
 * with the stored one, and stops at IEND. crcOf uses a table that crcTable builds once and shares.
 */
#include "platform/PngChunks.h"

#include <array>
#include <cstring>

namespace PngChunks {
namespace {
constexpr char signature[] = "\x89PNG\r\n\x1a\n";
constexpr qsizetype signatureSize = 8;

const std::array<quint32, 256> &crcTable()
{
    // Built once, on the first call, and shared by every later call.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

quint32 crcOf(const uchar *bytes, qsizetype size)
{
    const std::array<quint32, 256> &table = crcTable();
    // The register starts at all ones and is inverted at the end.
    quint32 c = 0xffffffffu;
    for (qsizetype i = 0; i < size; ++i)
        c = table[(c ^ bytes[i]) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

quint32 bigEndian(const uchar *p)
{
    // The caller must make sure four bytes are there to read.
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}
} // namespace

std::optional<QString> damage(const QByteArray &data)
{
    // Data that does not start with the signature gets nullopt, the same answer as undamaged PNG.
    if (data.size() < signatureSize || std::memcmp(data.constData(), signature, signatureSize) != 0)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype size = data.size();
    qsizetype at = signatureSize;
    bool first = true;
    while (true) {
        // Each chunk takes 12 bytes besides its data: 4 for the length, 4 for the type and 4 for
        // the CRC. A chunk with no data still needs all 12.
        if (size - at < 12)
            return QStringLiteral("damaged: it ends before its last chunk");
        const quint32 length = bigEndian(bytes + at);
        // The comparison is done in 64 bits. For example, with size 20, at 8 and length 1, the
        // length is more than the 0 bytes left, so the data ends inside the chunk.
        if (length > 0x7fffffffu || qint64(length) > qint64(size - at - 12))
            return QStringLiteral("damaged: it ends inside a chunk");
        const uchar *type = bytes + at + 4;
        if (first && std::memcmp(type, "IHDR", 4) != 0)
            return QStringLiteral("damaged: it does not start with its image header");
        first = false;
        // The picture data's checksums are left to the decoder: summing them here would take
        // as long again as the decoder does for a large picture.
        const bool pictureData = std::memcmp(type, "IDAT", 4) == 0;
        // The CRC covers the type and the data, which is length+4 bytes starting at type. It is
        // stored right after the data.
        if (!pictureData && crcOf(type, qsizetype(length) + 4) != bigEndian(type + 4 + length))
            return QStringLiteral("damaged: the checksum of its %1 chunk is wrong")
                .arg(QString::fromLatin1(reinterpret_cast<const char *>(type), 4).toHtmlEscaped());
        // Any bytes after IEND are never looked at.
        at += 12 + qsizetype(length);
        if (std::memcmp(type, "IEND", 4) == 0)
            return std::nullopt;
    }
}

} // namespace PngChunks
