#pragma once
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

// Pictures whose pixels are known on screen, and where a colour shows on the screen.
namespace ScreenPixels {

// A picture of one colour with a frame of another, at 72 dpi, the resolution of a picture of
// scale 1.
inline bool writePicture(const QString &path, QSize size, QRgb inside)
{
    QImage image(size, QImage::Format_RGB32);
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    image.fill(qRgb(10, 10, 10));
    for (int y = 1; y < size.height() - 1; ++y)
        for (int x = 1; x < size.width() - 1; ++x)
            image.setPixel(x, y, inside);
    return image.save(path);
}

// The bounds of a colour's pixels on the desktop (in screen coordinates) and how many there are;
// with minRun, only the pixels in rows of at least that many of them side by side (smaller
// pictures, like thumbnails, left out).
struct OnScreen
{
    QRect bounds;
    qsizetype count = 0;
};

// Every screen's pixels where the screen sits on the desktop (the application opens pictures on
// the screen under the pointer, which another test may have left on any of them).
inline QImage desktopPixels()
{
    const QRect all = QGuiApplication::primaryScreen()->virtualGeometry();
    QImage out(all.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter painter(&out);
    for (QScreen *screen : QGuiApplication::screens()) {
        QImage pixels = screen->grabWindow(0).toImage();
        pixels.setDevicePixelRatio(1);
        painter.drawImage(screen->geometry().topLeft() - all.topLeft(), pixels);
    }
    return out;
}

inline OnScreen find(QRgb colour, int minRun = 1)
{
    const QImage shot = desktopPixels();
    OnScreen found;
    for (int y = 0; y < shot.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = 0; x < shot.width();) {
            int end = x;
            while (end < shot.width() && (line[end] & 0xffffff) == (colour & 0xffffff))
                ++end;
            if (end - x >= minRun && end > x) {
                found.bounds |= QRect(x, y, end - x, 1);
                found.count += end - x;
            }
            x = end > x ? end : x + 1;
        }
    }
    found.bounds.translate(QGuiApplication::primaryScreen()->virtualGeometry().topLeft());
    return found;
}

// Whether a picture of writePicture whose inside is that colour and size shows one for one and
// nearly whole: its inside spans exactly that many screen pixels across and down (a fitted
// picture would be scaled and blend at its edges; with minRun, rows split by the crop grips are
// left out, so only across), and 9 in 10 of its pixels show (the grips cover a few, a toast
// passing over it more, until it goes).
inline bool showsWhole(QRgb colour, QSize inside, int minRun = 1)
{
    const OnScreen seen = find(colour, minRun);
    return seen.bounds.width() == inside.width() && (minRun > 1 || seen.bounds.height() == inside.height())
           && seen.count > inside.width() * inside.height() * 9 / 10;
}

} // namespace ScreenPixels
