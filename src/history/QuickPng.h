#pragma once
#include <QImage>

class QIODevice;

// The PNG of a history shot, made several times faster than PngWriter's (a 4K screen in about a
// seventh of the time, for a tenth more bytes on text): zlib's fastest level and the "up" filter
// on every row. A page closed by a save is then on disk soon after its file even on a busy
// machine. The pixels read back are those written, as with PngWriter; the picture's resolution is
// kept. Pictures in other formats than RGB32, ARGB32 and ARGB32_Premultiplied, and those with a
// colour space or text, are written by PngWriter. Safe on any thread.
namespace QuickPng {

// Writes the PNG into an open device; false for a null picture or when encoding or writing fails
// (a device that refuses a write stops the encoding there).
bool write(const QImage &picture, QIODevice *device);

} // namespace QuickPng
