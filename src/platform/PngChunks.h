#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

// PNG data looked over before it is decoded: the PNG decoder tells a damaged file on standard
// error in its own words ("libpng error: Read Error") and only then gives up, so a file that ends
// before its last chunk, or whose chunks do not add up, is told apart here with a reason the
// caller can log.
namespace PngChunks {
// Why PNG data cannot be decoded whole: it ends early, a chunk's length runs past its end, a
// chunk's checksum is wrong (those of the picture data are the decoder's to check), or it has no
// image header or end. Nothing for whole PNG data, and
// for data that is not PNG at all.
std::optional<QString> damage(const QByteArray &data);
} // namespace PngChunks
