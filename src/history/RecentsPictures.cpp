/*
 * Makes the two small pictures of an entry. thumbnail() fits a picture to a fixed 108-pixel height
 * on white, keeping its proportions within a width of 1 to 216 pixels. railPicture() shrinks a
 * picture to fit within the rail's bounds.
 */
#include "Recents.h"
#include "RecentsState.h"

#include "document/Plane.h"

#include <QPainter>

#include <algorithm>

namespace Recents {
namespace {
constexpr int thumbHeight = 108;
constexpr int thumbMaxWidth = 216;
} // namespace

QImage thumbnail(const QImage &picture)
{
    if (picture.isNull())
        return QImage();
    // This is the width at full height, kept as a double so the centring stays exact. A 400x200
    // picture gives 216. A 1000x100 one gives 1080, which is clamped to 216 and drawn from x =
    // -432, so its sides are cut off.
    const double drawnWidth = double(picture.width()) * thumbHeight / std::max(picture.height(), 1);
    const int width = std::clamp(int(drawnWidth), 1, thumbMaxWidth);
    QImage thumb(width, thumbHeight, QImage::Format_ARGB32_Premultiplied);
    if (thumb.isNull())
        return QImage();
    thumb.fill(Qt::white);
    const QImage scaled = picture.scaled(std::max(1, qRound(drawnWidth)), thumbHeight,
                                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&thumb);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF((width - drawnWidth) / 2, 0, drawnWidth, thumbHeight), scaled);
    return thumb;
}

QImage railPicture(const QImage &picture)
{
    using detail::railMaxHeight;
    using detail::railMaxWidth;
    // A picture already within both bounds comes back as it is, with its format unchanged.
    if (picture.isNull() || (picture.width() <= railMaxWidth && picture.height() <= railMaxHeight))
        return picture;
    int width = railMaxWidth;
    int height = std::max(
        1, int(Plane::roundHalfAway(double(picture.height()) * railMaxWidth / picture.width())));
    // The picture is first fitted to the width, and to the height instead when the width-fitted
    // height would overflow.
    if (picture.width() <= railMaxWidth || height > railMaxHeight) {
        // A page taller than the rail picture is read back: as high as that, narrower.
        height = railMaxHeight;
        width = std::max(1, int(Plane::roundHalfAway(double(picture.width()) * railMaxHeight / picture.height())));
    }
    return picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace Recents
