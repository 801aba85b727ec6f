#include "canvas/RailPictureShelf.h"

#include "canvas/SmoothShrink.h"
#include "history/Recents.h"
#include "platform/RegularFile.h"
#include "platform/WorkerPriority.h"

#include <QBuffer>
#include <QDir>
#include <QHash>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace RailPictureShelf {
namespace {
// Enough of a PNG file for its size (the signature and the header chunk).
constexpr qint64 headerBytes = 64;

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
    // Shrunk on the calling thread alone: QImage's smooth scaling hands pieces of it to the pool
    // that paints for the main thread.
    return WorkerPriority::converted(SmoothShrink::shrunk(picture, QSize(width, height)),
                                     QImage::Format_ARGB32_Premultiplied);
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

QImage last(const QString &id)
{
    return shelf().value(id).picture;
}

QHash<QString, QString> keptVersions(int width)
{
    QHash<QString, QString> out;
    for (auto it = shelf().cbegin(); it != shelf().cend(); ++it) {
        if (!it->picture.isNull() && (it->whole || it->picture.width() >= width))
            out.insert(it.key(), it->version);
    }
    return out;
}

bool current(const QString &id)
{
    const auto it = shelf().constFind(id);
    return it != shelf().cend() && !it->version.isEmpty() && it->version == Recents::version(id);
}

QImage standIn(const QString &id, int width)
{
    const QDir entry(QDir(Recents::folder()).filePath(id));
    for (const char *name : {"rail.png", "thumb.png"}) {
        const RegularFile::Contents head =
            RegularFile::head(entry.filePath(QLatin1String(name)), RegularFile::pictureCap, headerBytes,
                              RegularFile::Links::refuse);
        if (!head.ok())
            continue;
        QBuffer buffer;
        buffer.setData(head.data);
        buffer.open(QIODevice::ReadOnly);
        const QSize size = QImageReader(&buffer, "png").size();
        if (size.isEmpty())
            continue;
        const int w = std::max(1, std::min(width, size.width()));
        const int h = std::max(1, int(std::lround(double(size.height()) * w / size.width())));
        QImage clear(w, h, QImage::Format_ARGB32_Premultiplied);
        if (clear.isNull())
            return {};
        clear.fill(Qt::transparent);
        return clear;
    }
    return {};
}

QImage keep(const QString &id, const QString &version, const QImage &small, bool whole)
{
    if (!small.isNull() && !version.isEmpty())
        shelf().insert(id, Kept{version, small, whole});
    return small;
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
