// The canvas's export scene, the page pictures the rail shows, and the PNG data of pages.
#include "canvas/CanvasController.h"

#include "canvas/DisplayImages.h"
#include "canvas/PagePictureFrame.h"
#include "canvas/ShapeLayers.h"
#include "canvas/SmoothShrink.h"
#include "canvas/TextItemView.h"
#include "app/SelfCheckFlag.h"
#include "capture/ClipboardPicture.h"
#include "platform/WorkerPriority.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace {
// The longer side of the shrunk copies page pictures are drawn from: twice the picture box, so
// that a shot filling the picture still has the density of the picture, and of most pages.
constexpr int copySide = 1440;
// The longer side of the stand-in drawn until that copy is there when the picture's density
// cannot be told. It is sampled on the main thread, one read a pixel from a picture that may be
// huge.
constexpr int standInSide = 720;
constexpr int keptCopies = 8;

// The size of the stand-in of a picture of that size and pixel scale, for a page picture drawn at
// density (pixels per point). A smaller copy is drawn from only when it has the density; else the
// whole picture is shrunk smoothly on the main thread, which took it several times as long (as for
// a shot wider than the picture box, 16:9 say, whose height the picture fills). At most the
// picture's own size; standInSide on the longer side when the density is not known.
QSize standInSize(const QSize &picture, double pixelScale, double density)
{
    if (picture.isEmpty())
        return picture;
    if (!(density > 0) || !(pixelScale > 0) || !std::isfinite(density / pixelScale))
        return picture.scaled(QSize(standInSide, standInSide), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const double wide = double(picture.width());
    int width = int(std::min(std::ceil(wide * density / pixelScale), wide));
    // Its own pixel scale, taken from its width, is never below the density.
    while (width < picture.width() && pixelScale * width / wide < density)
        ++width;
    const int height = int(std::clamp(std::lround(double(picture.height()) * width / wide), 1L, long(picture.height())));
    return QSize(std::max(width, 1), height);
}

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

ExportScene::CanvasParts CanvasController::canvasParts() const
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
    // the whole width it may wrap to. An arrow or box covers what its outline makes it cover,
    // which the scene works out as the canvas does.
    for (const Item &item : std::as_const(markup.items)) {
        if (item.kind == ItemKind::arrow || item.kind == ItemKind::box)
            continue;
        const QRectF frame = item.kind == ItemKind::text ? itemFrame(item) : itemBounds(item);
        if (!frame.isNull())
            parts.frames.insert(item.id, frame);
        // A long text laid out on a worker is drawn from that layout, not laid out again here.
        if (const TextItemView *view = item.kind == ItemKind::text ? texts.value(item.id) : nullptr)
            if (const auto layout = view->readyLayout();
                layout && layout->item() == item && layout->scale() == item.scaled(markup.unit))
                parts.texts.insert(item.id, layout);
    }
    return parts;
}

ExportScene CanvasController::exportScene()
{
    return ExportScene::ofCanvas(canvasParts());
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

namespace {
// The page picture of the scene; the shots in missing have no shrunk copy yet: they are drawn
// from a copy of every so many pixels (which reads only the pixels it keeps) until their smooth
// copy is made, or, with smooth, from a smooth copy made here.
QImage drawPagePicture(ExportScene scene, const QList<QUuid> &missing, bool smooth = false)
{
    keepNearShots(scene);
    const double density = scene.outputScale(false, PagePictureFrame::box, PagePictureFrame::margin);
    for (const QUuid &shot : missing) {
        const ShotImage picture = scene.images.value(shot);
        const QSize size = smooth ? picture.image.size().scaled(QSize(copySide, copySide), Qt::KeepAspectRatio)
                                  : standInSize(picture.image.size(), picture.pixelScale, density);
        if (size.width() >= picture.image.width())
            continue;
        const QImage copy = smooth ? SmoothShrink::shrunk(picture.image, size) : SmoothShrink::sampled(picture.image, size);
        scene.smaller.insert(shot, ShotImage{copy, picture.pixelScale * copy.width() / picture.image.width()});
    }
    return scene.render(false, PagePictureFrame::box, PagePictureFrame::margin);
}
} // namespace

QList<QUuid> CanvasController::pictureCopies(ShotImages &pictures, ShotImages &smaller) const
{
    QList<QUuid> missing;
    // The display copies where they are ready: the picture matches what the canvas shows. A copy
    // that is the picture's own pixels read as premultiplied leaves the picture, whose shrunk copy
    // may be made already.
    for (auto it = pictures.begin(); it != pictures.end(); ++it) {
        const std::optional<QImage> full = display ? display->fullCopy(it.key()) : std::nullopt;
        if (full && full->constBits() != it->image.constBits())
            it->image = *full;
        const QImage &image = it->image;
        const int side = std::max(image.width(), image.height());
        if (image.isNull() || side <= copySide || !(it->pixelScale > 0))
            continue;
        const auto copy = m_pictureCopies.constFind(image.cacheKey());
        if (copy != m_pictureCopies.constEnd())
            smaller.insert(it.key(), *copy);
        else
            missing << it.key();
    }
    return missing;
}

QList<QUuid> CanvasController::takePictureCopies(ShotImages &pictures, ShotImages &smaller)
{
    const QList<QUuid> missing = pictureCopies(pictures, smaller);
    // Shrinking the whole picture smoothly takes long for a large one: a worker does it, and
    // meanwhile the picture is drawn from a stand-in; the copy's arrival draws it again.
    for (const QUuid &shot : missing)
        makePictureCopy(shot, pictures.value(shot));
    return missing;
}

std::function<QImage()> CanvasController::pictureDrawing() const
{
    ExportScene::CanvasParts parts = canvasParts();
    // The canvas's own text layouts are its views' and are drawn on this thread only.
    parts.texts.clear();
    ShotImages smaller;
    const QList<QUuid> missing = pictureCopies(parts.images, smaller);
    return [parts = std::move(parts), smaller, missing] {
        ExportScene scene = ExportScene::ofCanvas(parts);
        scene.smaller = smaller;
        return drawPagePicture(std::move(scene), missing, true);
    };
}

void CanvasController::setPagePicture(int index, const QImage &rendered)
{
    Page &page = pages[index];
    if (rendered.isNull() && !page.picture)
        return;
    if (!rendered.isNull())
        page.picture = rendered;
    page.pictured = true;
    if (index == currentPage)
        pictureStale = false;
}

void CanvasController::makePagePicture()
{
    if (currentPage < 0 || currentPage >= pages.size())
        return;
    ++m_pictureTurn;
    m_pictureDrawing.reset();
    pages[currentPage].drawing = nullptr;
    ExportScene scene = exportScene();
    const QList<QUuid> standIns = takePictureCopies(scene.images, scene.smaller);
    pictured = markup;
    picturedAt = scheduler()->now();
    setPagePicture(currentPage, drawPagePicture(std::move(scene), standIns));
}

bool CanvasController::makePagePictureOnWorker()
{
    if (currentPage < 0 || currentPage >= pages.size())
        return false;
    // The self-check looks at the pictures in the same turn as it moves between pages.
    if (SelfCheckFlag::isSet()) {
        makePagePicture();
        if (!rail->isHidden())
            refreshRail(true);
        return true;
    }
    ExportScene::CanvasParts parts = canvasParts();
    // The canvas's own text layouts are its views' and are drawn on this thread only: the worker
    // lays the comments out anew.
    parts.texts.clear();
    ShotImages smaller;
    const QList<QUuid> standIns = takePictureCopies(parts.images, smaller);
    const quint64 turn = ++m_pictureTurn;
    pictured = markup;
    picturedAt = scheduler()->now();
    m_pictureDrawing = markup;
    // Until the picture comes, a close or a quit that writes the page draws it where it writes.
    pages[currentPage].drawing = [parts, smaller, standIns] {
        ExportScene scene = ExportScene::ofCanvas(parts);
        scene.smaller = smaller;
        return drawPagePicture(std::move(scene), standIns, true);
    };
    QPointer<CanvasController> self(this);
    const int page = currentPage;
    WorkerPriority::pool()->start([self, turn, page, parts = std::move(parts), smaller, standIns] {
        WorkerPriority::lowerThisThread();
        QElapsedTimer took;
        took.start();
        QImage rendered;
        {
            // Made, drawn and let go on this worker, with the comment layouts it makes.
            ExportScene scene = ExportScene::ofCanvas(parts);
            scene.smaller = smaller;
            rendered = drawPagePicture(std::move(scene), standIns);
        }
        const double seconds = double(took.nsecsElapsed()) / 1e9;
        QMetaObject::invokeMethod(qApp, [self, turn, page, drawn = parts.markup, rendered, seconds] {
            if (self) {
                self->pictureSeconds = seconds;
                self->pagePictureDrawn(turn, page, drawn, rendered);
            }
        });
    });
    return true;
}

void CanvasController::pagePictureDrawn(quint64 turn, int page, const Markup &drawn, const QImage &rendered)
{
    if (turn == m_pictureTurn)
        m_pictureDrawing.reset();
    // The picture goes to the page it was drawn from while that page is unchanged since, the
    // page shown or one left meanwhile (as a page switch leaves it); of the page shown, only the
    // newest picture begun is used.
    auto isDrawn = [&](int i) {
        return i >= 0 && i < pages.size() && (i == currentPage ? markup : pages[i].markup) == drawn;
    };
    int at = isDrawn(page) ? page : -1;
    for (int i = 0; at < 0 && i < pages.size(); ++i)
        at = isDrawn(i) ? i : -1;
    if (at < 0 || (at == currentPage && turn != m_pictureTurn))
        return;
    pages[at].drawing = nullptr;
    setPagePicture(at, rendered);
    if (!rail->isHidden())
        refreshRail(true);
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
    page.picture = exportScene().render(halfSize, std::nullopt, PagePictureFrame::margin, &why);
    page.scale = exportScale();
    page.tooLarge = why == ExportScene::Failure::tooLarge;
    return page;
}

void CanvasController::finishGesture()
{
    if (drag.kind == DragKind::none || drag.kind == DragKind::pan)
        return;
    // A press that has not become a drag is a click not finished: it places nothing.
    if (drag.kind == DragKind::pending) {
        drag = Drag{};
        return;
    }
    mouseUp({}, lastPointer);
}

PageExport CanvasController::exportCurrentPage(bool halfSize)
{
    // The page as the user left it: a mark still being drawn when its picture is asked for (the
    // key read before the release that ends it) is finished first, where the pointer last was.
    finishGesture();
    PageExport taken;
    taken.halfSize = halfSize;
    taken.markup = markup;
    if (!markup.shots.isEmpty())
        taken.page = markup.shots.first().id;
    const bool drawable = std::any_of(markup.shots.cbegin(), markup.shots.cend(), [&](const Shot &shot) {
        const auto it = images.constFind(shot.id);
        return it != images.cend() && !it->image.isNull() && std::isfinite(it->pixelScale) && it->pixelScale > 0;
    });
    if (!drawable)
        return taken;
    ExportScene::CanvasParts parts = canvasParts();
    // The layouts the canvas has are its views' own, drawn by them on this thread.
    parts.texts.clear();
    taken.render = [parts = std::move(parts), halfSize, scale = exportScale()] {
        ExportScene::Failure why = ExportScene::Failure::none;
        RenderedPage page;
        page.picture = ExportScene::ofCanvas(parts).render(halfSize, std::nullopt, PagePictureFrame::margin, &why);
        page.scale = scale;
        page.tooLarge = why == ExportScene::Failure::tooLarge;
        return page;
    };
    return taken;
}

bool CanvasController::markPageDone(const QUuid &page)
{
    if (page.isNull())
        return markCurrentPageDone();
    for (int i = 0; i < pages.size(); ++i) {
        const Markup &m = i == currentPage ? markup : pages[i].markup;
        if (!m.shots.isEmpty() && m.shots.first().id == page)
            pages[i].done = true;
    }
    if (pages.size() < 2)
        return false;
    refreshRail(true);
    return true;
}

std::optional<QByteArray> CanvasController::pageFileData(const ExportScene &scene, double scale)
{
    const bool half = ExportScene::halfSizePreferred();
    const QImage picture = scene.render(half, std::nullopt, PagePictureFrame::margin);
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
