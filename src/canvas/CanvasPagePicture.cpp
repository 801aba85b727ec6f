// The canvas's export scene, the page pictures the rail shows, and the PNG data of pages.
#include "canvas/CanvasController.h"

#include "canvas/DisplayImages.h"
#include "canvas/ShapeLayers.h"
#include "canvas/SmoothShrink.h"
#include "capture/ClipboardPicture.h"
#include "platform/WorkerPriority.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace {
constexpr double pictureMargin = 16;
const QSizeF pictureBox(720, 480);
// The longer side of the shrunk copies page pictures are drawn from: twice the picture box, so
// that a shot filling the picture still has the density of the picture, and of most pages.
constexpr int copySide = 1440;
// The longer side of the stand-in drawn until that copy is there: the density of the picture box.
// It is sampled on the main thread, one read a pixel from a picture that may be huge.
constexpr int standInSide = 720;
constexpr int keptCopies = 8;
// How far a page picture reaches past the shots, in multiples of their longer side.
constexpr double pictureReach = 1.5;

// A mark far larger than the shots (a comment of tens of thousands of characters is a tower of
// text) would shrink the page picture until the shots are a sliver no one can see in the rail:
// the picture takes in the marks only up to pictureReach around the shots. Exports are not cut.
void keepNearShots(ExportScene &scene)
{
    QRectF shots;
    for (const Shot &shot : std::as_const(scene.markup.shots))
        shots = shots.isNull() ? shot.rect : shots.united(shot.rect);
    if (shots.isEmpty())
        return;
    const double reach = pictureReach * std::max(shots.width(), shots.height());
    const QRectF near = shots.adjusted(-reach, -reach, reach, reach);
    for (QRectF &bounds : scene.bounds) {
        const QRectF kept = bounds.intersected(near);
        bounds = kept.isEmpty() ? shots : kept;
    }
}
} // namespace

ExportScene CanvasController::exportScene()
{
    ExportScene::CanvasParts parts;
    parts.markup = markup;
    parts.images = images;
    for (const auto &[id, layers] : shapes) {
        if (layers && layers->outline)
            parts.outlines.insert(id, *layers->outline);
    }
    for (auto it = plates.cbegin(); it != plates.cend(); ++it)
        parts.plates.insert(it.key(), it->color);
    // What each item covers on the canvas: a comment its laid-out text (with its plate), not
    // the whole width it may wrap to.
    for (const Item &item : std::as_const(markup.items)) {
        const QRectF frame = item.kind == ItemKind::text ? itemFrame(item) : itemBounds(item);
        if (!frame.isNull())
            parts.frames.insert(item.id, frame);
    }
    return ExportScene::ofCanvas(parts);
}

double CanvasController::exportScale() const
{
    double best = 0;
    for (const Shot &shot : markup.shots) {
        const auto found = images.constFind(shot.id);
        if (found != images.constEnd() && !found->image.isNull())
            best = std::max(best, found->pixelScale);
    }
    return best > 0 ? best : 1;
}

void CanvasController::makePagePicture()
{
    if (currentPage < 0 || currentPage >= pages.size())
        return;
    ExportScene scene = exportScene();
    keepNearShots(scene);
    // The display copies where they are ready: the picture matches what the canvas shows.
    for (auto it = scene.images.begin(); it != scene.images.end(); ++it) {
        if (const std::optional<QImage> full = display ? display->fullCopy(it.key()) : std::nullopt)
            it->image = *full;
        const QImage &image = it->image;
        const int side = std::max(image.width(), image.height());
        if (image.isNull() || side <= copySide || !(it->pixelScale > 0))
            continue;
        const auto copy = m_pictureCopies.constFind(image.cacheKey());
        if (copy != m_pictureCopies.constEnd()) {
            scene.smaller.insert(it.key(), *copy);
            continue;
        }
        // Shrinking the whole picture smoothly takes long for a large one: a worker does it,
        // and meanwhile the picture is drawn from a copy of every so many pixels (which reads
        // only the pixels it keeps); the copy's arrival draws it again.
        makePictureCopy(it.key(), *it);
        const QImage quick =
            SmoothShrink::sampled(image, image.size().scaled(QSize(standInSide, standInSide), Qt::KeepAspectRatio));
        scene.smaller.insert(it.key(), ShotImage{quick, it->pixelScale * quick.width() / image.width()});
    }
    pictured = markup;
    picturedAt = scheduler()->now();
    const QImage rendered = scene.render(false, pictureBox, pictureMargin);
    Page &page = pages[currentPage];
    if (rendered.isNull() && !page.picture)
        return;
    if (!rendered.isNull())
        page.picture = rendered;
    page.pictured = true;
    pictureStale = false;
}

void CanvasController::makePictureCopy(const QUuid &shot, const ShotImage &whole)
{
    const qint64 key = whole.image.cacheKey();
    if (m_copiesMaking.contains(key))
        return;
    m_copiesMaking.insert(key, shot);
    QPointer<CanvasController> self(this);
    WorkerPriority::pool()->start([self, key, whole] {
        WorkerPriority::lowerThisThread();
        // Shrunk on this worker alone: QImage's smooth scaling would queue its pieces on the pool
        // that paints for the main thread.
        const QImage shrunk = SmoothShrink::shrunk(
            whole.image, whole.image.size().scaled(QSize(copySide, copySide), Qt::KeepAspectRatio));
        const ShotImage copy{shrunk, whole.pixelScale * shrunk.width() / whole.image.width()};
        QMetaObject::invokeMethod(qApp, [self, key, copy] {
            if (self)
                self->pictureCopyMade(key, copy);
        });
    });
}

void CanvasController::pictureCopyMade(qint64 key, const ShotImage &copy)
{
    const QUuid shot = m_copiesMaking.take(key);
    if (copy.image.isNull())
        return;
    if (m_pictureCopies.size() >= keptCopies)
        m_pictureCopies.clear();
    m_pictureCopies.insert(key, copy);
    // The page pictures drawn from the stand-in are drawn again: the current page's soon, any
    // other's when it is shown next.
    for (int i = 0; i < pages.size(); ++i) {
        const ShotImages &pictures = i == currentPage ? images : pages[i].images;
        if (!pictures.contains(shot))
            continue;
        if (i == currentPage)
            scheduleThumbnail(true, 0, 0.05);
        else
            pages[i].pictured = false;
    }
}

RenderedPage CanvasController::renderCurrentPage(bool halfSize)
{
    ExportScene::Failure why = ExportScene::Failure::none;
    RenderedPage page;
    page.picture = exportScene().render(halfSize, std::nullopt, pictureMargin, &why);
    page.scale = exportScale();
    page.tooLarge = why == ExportScene::Failure::tooLarge;
    return page;
}

std::optional<QByteArray> CanvasController::pageFileData(const ExportScene &scene, double scale)
{
    const bool half = ExportScene::halfSizePreferred();
    const QImage picture = scene.render(half, std::nullopt, pictureMargin);
    if (picture.isNull())
        return std::nullopt;
    const QByteArray data = ClipboardPicture::pngData(picture, half ? std::max(scale * 0.5, 1.0) : scale);
    if (data.isEmpty())
        return std::nullopt;
    return data;
}

std::optional<QByteArray> CanvasController::recentFileData(const QString &id)
{
    const std::optional<Recents::Loaded> loaded = Recents::load(id);
    if (!loaded)
        return std::nullopt;
    const QByteArray data = ExportScene::exportData(loaded->markup, loaded->images);
    if (data.isEmpty())
        return std::nullopt;
    return data;
}
