#include "canvas/RailPictureShelf.h"

#include "history/Recents.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace RailPictureShelf {
namespace {
struct Kept {
    QString version;
    QImage picture;
    bool whole = false; // the picture at its own size, not a shrunk copy
};

QHash<QString, Kept> &shelf()
{
    static QHash<QString, Kept> kept;
    return kept;
}
} // namespace

int widthFor(double thumb, double pixelRatio)
{
    // A picture up to 3 % taller than its card fills it, cut at the sides: its width then grows
    // past the card's by as much.
    return std::max(1, int(std::ceil(thumb * std::max(pixelRatio, 1.0) * 1.04)));
}

QImage shrunk(const QImage &picture, int width)
{
    if (picture.isNull() || picture.width() <= width)
        return picture;
    const int height = std::max(1, int(std::lround(double(picture.height()) * width / picture.width())));
    return picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage take(const QString &id, int width)
{
    const auto it = shelf().constFind(id);
    if (it == shelf().cend() || it->picture.isNull())
        return {};
    // A copy narrower than asked is still right when the picture itself is that narrow; the
    // version tells a picture saved again since.
    if (it->picture.width() < width && !it->whole)
        return {};
    if (it->version.isEmpty() || it->version != Recents::version(id))
        return {};
    return it->picture;
}

QImage keep(const QString &id, const QString &version, const QImage &small, bool whole)
{
    if (!small.isNull() && !version.isEmpty())
        shelf().insert(id, Kept{version, small, whole});
    return small;
}

QImage put(const QString &id, const QString &version, const QImage &picture, int width)
{
    return keep(id, version, shrunk(picture, width), picture.width() <= width);
}

void keepOnly(const QStringList &ids)
{
    for (auto it = shelf().begin(); it != shelf().end();) {
        if (ids.contains(it.key()))
            ++it;
        else
            it = shelf().erase(it);
    }
}

int count()
{
    return int(shelf().size());
}

qint64 bytes()
{
    qint64 total = 0;
    for (const Kept &k : std::as_const(shelf()))
        total += k.picture.sizeInBytes();
    return total;
}
} // namespace RailPictureShelf
