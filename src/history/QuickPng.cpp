#include "QuickPng.h"

#include "app/PngWriter.h"

#include <QColorSpace>
#include <QIODevice>
#include <QtEndian>

#include <png.h>

#include <csetjmp>

namespace {
// libpng reports its errors by a long jump back into write(): nothing between holds an object
// with a destructor. Its messages are not printed (a refused write is the caller's to tell).
[[noreturn]] void jumpBack(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void noWarning(png_structp, png_const_charp) {}

void writeBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto *device = static_cast<QIODevice *>(png_get_io_ptr(png));
    if (device->write(reinterpret_cast<const char *>(data), qint64(length)) != qint64(length))
        png_error(png, "write");
}
void flushNothing(png_structp) {}

bool quickFormat(const QImage &picture)
{
    const QImage::Format f = picture.format();
    return (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied)
        && !picture.colorSpace().isValid() && picture.textKeys().isEmpty();
}

// The encoding proper: false on any error of libpng's. Kept apart from the objects above it, so
// that the long jump crosses none.
bool encodeRows(png_structp png, png_infop info, const QImage &picture, QImage *band)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    const bool alpha = picture.hasAlphaChannel();
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_IHDR(png, info, png_uint_32(picture.width()), png_uint_32(picture.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (picture.dotsPerMeterX() > 0 && picture.dotsPerMeterY() > 0)
        png_set_pHYs(png, info, png_uint_32(picture.dotsPerMeterX()), png_uint_32(picture.dotsPerMeterY()),
                     PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // Each pixel is a native 32-bit 0xAARRGGBB word.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    if (!alpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
#else
    if (alpha)
        png_set_swap_alpha(png);
    else
        png_set_filler(png, 0, PNG_FILLER_BEFORE);
#endif
    // Premultiplied rows are written as the toolkit converts them, a band at a time.
    const bool premultiplied = picture.format() == QImage::Format_ARGB32_Premultiplied;
    constexpr int bandRows = 32;
    for (int y = 0; y < picture.height(); ++y) {
        const uchar *row = picture.constScanLine(y);
        if (premultiplied) {
            if (y % bandRows == 0)
                *band = picture.copy(0, y, picture.width(), bandRows).convertToFormat(QImage::Format_ARGB32);
            row = band->constScanLine(y % bandRows);
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}
} // namespace

namespace QuickPng {

bool write(const QImage &picture, QIODevice *device)
{
    if (picture.isNull() || !device)
        return false;
    if (!quickFormat(picture))
        return PngWriter::write(picture, device);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpBack, noWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    png_set_write_fn(png, device, writeBytes, flushNothing);
    QImage band;
    const bool written = encodeRows(png, info, picture, &band);
    png_destroy_write_struct(&png, &info);
    return written;
}

} // namespace QuickPng
