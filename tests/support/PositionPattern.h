#pragma once
#include <QImage>
#include <QPoint>
#include <QSize>

// A picture whose every pixel tells where it is, up to 4096 x 4096: red and green the low eight
// bits of x and y, blue their high four bits each. A shifted, scaled or cut copy shows at its
// first pixel.
namespace PositionPattern {
inline QRgb colour(int x, int y)
{
    return qRgb(x & 255, y & 255, ((x >> 8) & 15) | (((y >> 8) & 15) << 4));
}

inline QPoint positionOf(QRgb pixel)
{
    return {qRed(pixel) + 256 * (qBlue(pixel) & 15), qGreen(pixel) + 256 * (qBlue(pixel) >> 4)};
}

inline QImage image(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = colour(x, y);
    }
    return img;
}
} // namespace PositionPattern
