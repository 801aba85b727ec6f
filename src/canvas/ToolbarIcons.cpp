#include "canvas/ToolbarIcons.h"

#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QScreen>

#include <cmath>

// The pictures are compiled into this static library; register them once.
static void registerResource()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(ToolbarIcons);
        return true;
    }();
    Q_UNUSED(done);
}

namespace ToolbarIcons {

QImage picture(const QString &name, const QColor &color, int points, double pixelScale)
{
    // Every canvas's toolbar and sidebar ask for the same few dozen symbols, the sidebar at each
    // paint: each is drawn from its SVG once and then shared (drawing a toolbar's worth took
    // about 10 ms each time a canvas opened).
    static QHash<QString, QImage> drawn;
    const QString key = QStringLiteral("%1 %2 %3 %4").arg(name, color.name(QColor::HexArgb)).arg(points).arg(pixelScale);
    if (const auto found = drawn.constFind(key); found != drawn.constEnd())
        return *found;
    registerResource();
    const int side = std::max(1, int(std::lround(points * pixelScale)));
    QImageReader reader(QStringLiteral(":/toolbar/%1.svg").arg(name));
    reader.setScaledSize(QSize(side, side));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    p.end();
    image.setDevicePixelRatio(pixelScale);
    // Colours the user picks could add symbols without end: past 1024 the cache starts again.
    if (drawn.size() >= 1024)
        drawn.clear();
    drawn.insert(key, image);
    return image;
}

QIcon tinted(const QString &name, const QColor &color, int points)
{
    QIcon icon;
    QList<double> scales{1.0, 2.0};
    for (const QScreen *screen : QGuiApplication::screens())
        if (!scales.contains(screen->devicePixelRatio()))
            scales.append(screen->devicePixelRatio());
    for (double scale : scales) {
        const QImage image = picture(name, color, points, scale);
        if (image.isNull())
            return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace ToolbarIcons
