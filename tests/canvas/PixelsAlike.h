#pragma once
// Two pictures compared pixel by pixel, allowing for rounding alone.
#include <QImage>
#include <QString>
#include <QTest>

#include <algorithm>
#include <cstdlib>

// The largest difference of one channel of one pixel between two pictures of one size, with how
// many pixels differ; the size's difference as a failure when they differ in size.
inline QString difference(const QImage &a, const QImage &b, int *largest)
{
    *largest = 255;
    if (a.size() != b.size())
        return QStringLiteral("sizes %1x%2 and %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int most = 0;
    int count = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
            count += d > 0;
            most = std::max(most, d);
        }
    }
    *largest = most;
    return QStringLiteral("%1 pixels differ, by at most %2").arg(count).arg(most);
}

// A premultiplied picture of that many device pixels at that scale, of pixels that differ from
// their neighbours in every channel: what is laid over it shows in every pixel it touches.
inline QImage unevenPicture(QSize pixels, double scale)
{
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(scale);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb((x * 7 + y) & 255, (x + y * 3) & 255, (x * y) & 255);
    }
    return picture;
}

// Two pictures alike but for rounding: where shapes overlap (a grip's shadows, an outline over its
// fill), a picture of them blends them together before it is laid over, and 8-bit rounding of the
// two orders may part by a level or two. Nobody sees that; anything more is a fault.
#define COMPARE_ALIKE(a, b)                                                                                 \
    do {                                                                                                    \
        int largest_ = 0;                                                                                   \
        const QString why_ = difference((a), (b), &largest_);                                              \
        QVERIFY2(largest_ <= 2, qPrintable(why_));                                                          \
    } while (false)
