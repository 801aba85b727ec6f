// The canvas's chrome, the reveal, and what the capture session and the overlay ask of its pages.
#include "canvas/CanvasController.h"
#include "canvas/RailPictureShelf.h"

#include "canvas/CanvasChrome.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/CommandSidebar.h"
#include "canvas/DisplayImages.h"
#include "canvas/DocumentView.h"
#include "canvas/MarkSheet.h"
#include "canvas/TextItemView.h"
#include "app/ActivityLog.h"
#include "app/PreferenceReaders.h"
#include "app/SelfCheckFlag.h"
#include "capture/CaptureSession.h"
#include "document/NoteLayout.h"
#include "document/Trim.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>

namespace {
// Length of the fade-in in milliseconds, the unit QPropertyAnimation takes for its duration.
constexpr int revealMs = 200;

// Fades a view in. While the self-check runs the view is there at once: its stages look at the
// canvas, and take its pictures, in the same turn as it opens.
void fadeIn(QWidget *w)
{
    // A null or hidden widget, or a running self-check, returns before any effect is installed, so
    // the widget keeps painting at full opacity.
    if (!w || w->isHidden() || SelfCheckFlag::isSet())
        return;
    // The effect is parented to the widget, and the widget takes it over through
    // setGraphicsEffect.
    auto *effect = new QGraphicsOpacityEffect(w);
    // Opacity is set to 0 before the effect goes on, so the first paint after installing it is
    // already invisible and the view does not flash at full strength.
    effect->setOpacity(0);
    w->setGraphicsEffect(effect);
    // Parented to the widget as well, so the animation goes away with it if the widget is
    // destroyed mid-fade.
    auto *fade = new QPropertyAnimation(effect, "opacity", w);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(revealMs);
    // Once faded in, the effect goes so that the view paints straight again.
    QObject::connect(fade, &QPropertyAnimation::finished, w, [w] { w->setGraphicsEffect(nullptr); });
    // DeleteWhenStopped makes the animation delete itself once it finishes, after the finished
    // handler has taken the effect off.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}
} // namespace

// Notes that the open page's picture no longer matches its markup and schedules a redraw that is
// paced from the last drawing.
void CanvasController::markPictureStale()
{
    // With no valid open page there is no picture to mark.
    if (currentPage < 0 || currentPage >= pages.size())
        return;
    // When the markup last pictured equals the current one, the existing picture still holds and
    // nothing is scheduled.
    if (pictured && *pictured == markup)
        return;
    pictureStale = true;
    // A thumbnail that is already due is left as it is, so a burst of edits schedules only one.
    if (thumbnailDue)
        return;
    // Delays are in seconds, like scheduler()->now(): 0.1 while nothing is dragged, 0.2 during a
    // drag.
    const double base = dragIsNone() ? 0.1 : 0.2;
    const double since = scheduler()->now() - picturedAt;
    // The wait counts from the last picture. For example, with no drag and a picture 0.05 s ago it
    // is 0.1 − 0.05 = 0.05 s; with a picture 0.5 s ago it is negative, so the floor of 0.02 s
    // applies.
    scheduleThumbnail(false, 0, std::max(base - since, 0.02));
}

// ---- chrome, hint, toolbar and hover ----


// ---- the overlay's calls ----

void CanvasController::reveal()
{
    // Runs first because fadeIn skips hidden widgets, so whether the hint is shown must be settled
    // before it can fade.
    updateHint();
    fadeIn(toolbar);
    fadeIn(hint);
    fadeIn(commands);
    focusDocument();
    updateHover();
}

void CanvasController::setEditingPlaceholder(const QString &text)
{
    // With no comment being edited the placeholder is not set.
    if (editing)
        editing->setPlaceholder(text);
}

void CanvasController::visibleAreaChanged(const QRectF &oldArea, const QRectF &)
{
    // Only the earlier area is needed; keepContentInView compares it with the current one itself.
    keepContentInView(oldArea);
}

// ---- the session's calls ----

void CanvasController::focusDocument()
{
    if (scrollView)
        scrollView->setFocus(Qt::OtherFocusReason);
}

// Copies the live state (markup, images, history, stamps, zoom and area) back into the open page
// before another page replaces it.
void CanvasController::saveCurrentPage()
{
    if (currentPage < 0 || currentPage >= pages.size())
        return;
    // Editing ends first, so text still being typed reaches markup before markup is copied.
    endEditing();
    // Any pending thumbnail for the page is dropped, because the picture is drawn on a worker
    // below instead.
    if (thumbnailWork)
        scheduler()->cancel(thumbnailWork);
    thumbnailWork = 0;
    thumbnailDue.reset();
    Page &page = pages[currentPage];
    page.markup = markup;
    page.images = images;
    page.history = history;
    page.stamps = stamps;
    // Zoom and origin are kept so that showPage can put the view back exactly as it was.
    page.view = PageView{scrollView->magnification(), scrollView->origin()};
    // The visible area is kept as well, so showPage can hand it to visibleAreaChanged as the
    // earlier area.
    page.viewArea = visibleArea();
    // Its picture is drawn on a worker (unless that picture is being drawn already) and comes to
    // this page.
    if ((pictureStale || !page.picture) && !(m_pictureDrawing && *m_pictureDrawing == markup))
        makePagePictureOnWorker();
}

// Marks the open page done and refreshes the rail with pages only. It returns whether a rail with
// two or more pages was refreshed.
bool CanvasController::markCurrentPageDone()
{
    if (currentPage >= 0 && currentPage < pages.size())
        pages[currentPage].done = true;
    // With fewer than two pages the done mark is still set, but the rail is not refreshed and
    // false is returned.
    if (pages.size() < 2)
        return false;
    refreshRail(true);
    return true;
}

void CanvasController::flashCopyRow(const QString &text)
{
    // Does nothing when there is no command sidebar or it has no copy row.
    if (CommandRow *row = commands ? commands->copyRow() : nullptr)
        row->flash(text);
}

// ---- making, showing and handing over pages ----

QRectF CanvasController::fittedFrame(const QRectF &rect) const
{
    // The stored size step is used only when styles are remembered; otherwise step 2 is used.
    const int index = Prefs::remembersStyle() ? Prefs::styleSizeIndex() : 2;
    // The index is clamped into the table, so a stored 9 picks the last entry and a negative one
    // picks the first.
    const double k = Item::sizeScales[std::clamp(index, 0, int(Item::sizeScales.size()) - 1)];
    const QRectF free = visibleArea();
    // The rect arrives relative to the visible area and is moved into its coordinates before it is
    // fitted inside that area.
    return NoteLayout::fit(rect.translated(free.topLeft()), free, 60, k, wrappedBar());
}

// Builds a one-shot page from a captured image and returns it together with the frame it is shown
// in; it does not insert the page.
CanvasController::MadePage CanvasController::makePage(const QImage &image, double pixelScale, const QRectF &rect)
{
    // A zero, negative, NaN or infinite scale becomes 1, so the divisions below always get a
    // positive, finite divisor.
    const double scale = pixelScale > 0 && std::isfinite(pixelScale) ? pixelScale : 1;
    const QRectF frame = fittedFrame(rect);
    MadePage made;
    made.frame = frame;
    Page &page = made.page;
    // The shot size is in points. For example, 2000×1000 pixels at scale 2 gives 1000×500. The
    // last argument is rect width over frame width, and max(…, 1.0) keeps a zero-width frame from
    // dividing by zero.
    page.markup = Markup::single(rect, QSizeF(image.width() / scale, image.height() / scale),
                                 rect.width() / std::max(frame.width(), 1.0));
    // The image is filed under the id of the single shot that Markup::single made.
    page.images.insert(page.markup.shots.first().id, ShotImage{image, scale});
    page.created = QDateTime::currentDateTime();
    return made;
}

void CanvasController::insertPages(int at, const QList<Page> &added)
{
    // The position is clamped, so with 3 pages an index of 10 becomes 3 and the pages are
    // appended.
    at = std::clamp(at, 0, int(pages.size()));
    for (int i = 0; i < added.size(); ++i)
        pages.insert(at + i, added[i]);
    // The open page keeps pointing at the same page. For example, with page 2 open, inserting 2
    // pages at 0 makes it 4. With no open page (-1) it stays -1.
    if (currentPage >= at)
        currentPage += int(added.size());
    // Picks in the rail go with the rows; the done marks live in the pages themselves.
}

// Loads page index into the live state, resets per-page selection and drag state, refreshes, then
// sets the view from the given frame, the stored view, or a fit, in that order.
void CanvasController::showPage(int index, const std::optional<QRectF> &frame, bool pagesOnly)
{
    if (index < 0 || index >= pages.size())
        return;
    currentPage = index;
    const Page &page = pages[index];
    markup = page.markup;
    images = page.images;
    history = page.history;
    stamps = page.stamps;
    // Selection, the picked shot, the crop handle and any drag all name items of the page that was
    // open before, so they are cleared.
    selection.clear();
    selectedShot.reset();
    lastCropHandle.reset();
    drag = Drag{};
    // The loaded markup counts as pictured, so markPictureStale ignores it until it is edited.
    pictured = markup;
    // A page of many marks is drawn once, with their outline colours (see the constructor).
    if (markup.items.size() >= MarkSheet::threshold())
        makeSamplersNow();
    // The flag is true only during this one refresh and is cleared straight after it.
    layOutTextsLater = true;
    refresh(true);
    layOutTextsLater = false;
    QList<QRectF> frames;
    for (const Item &item : std::as_const(markup.items)) {
        const QRectF r = itemBounds(item);
        if (!r.isNull())
            frames << r;
    }
    // The document view is widened to hold the bounds of the non-null item frames together with
    // the shots.
    docView->include(Trim::contentBounds(frames, markup.shotsBounds(), 0));
    buildSamplers();
    refreshRail(pagesOnly);
    warmDisplayImages();
    pictureStale = false;
    // A page that has never been pictured gets a thumbnail 0.35 s later.
    if (!pages[index].pictured)
        scheduleThumbnail(false, 0, 0.35);
    const Page &shown = pages[index];
    // A given frame wins: the shot rect is shown inside it, after moving it from host coordinates
    // into the scroll view's by subtracting the scroll view's position. With no shots the view is
    // left as it is.
    if (frame) {
        if (!markup.shots.isEmpty())
            scrollView->showDocumentRect(markup.shotRect(), frame->translated(-QPointF(scrollView->pos())));
    } else if (shown.view) {
        const QRectF before = shown.viewArea.value_or(visibleArea());
        scrollView->setView(shown.view->zoom, shown.view->origin);
        if (shown.viewArea)
            visibleAreaChanged(before, visibleArea());
    } else {
        // A page with neither a frame nor a stored view is zoomed to fit.
        zoomToFit();
    }
    focusDocument();
    updateToolbar();
    readEarlierAhead();
}

void CanvasController::setPageHistory(int index, const std::optional<QString> &id, const std::optional<QDateTime> &created)
{
    if (index < 0 || index >= pages.size())
        return;
    // Two empty ids compare equal, so clearing an already-empty id changes nothing.
    const bool changed = pages[index].historyID != id;
    pages[index].historyID = id;
    // The creation date is overwritten only when one is given.
    if (created)
        pages[index].created = *created;
    // The page's entry is no longer an earlier capture of the rail.
    if (changed)
        refreshRail(false);
}

// Produces one SessionPage per page, in rail order. The open page is taken from the live state,
// because its Page entry is updated only by saveCurrentPage.
QList<SessionPage> CanvasController::pagesForSaving() const
{
    QList<SessionPage> out;
    out.reserve(pages.size());
    // False when no page is open, so every page is then saved from its stored entry.
    const bool live = currentPage >= 0 && currentPage < pages.size();
    for (int i = 0; i < pages.size(); ++i) {
        const Page &page = pages[i];
        // A page without a picture is saved with a null QImage.
        SessionPage saved{page.historyID, page.markup, page.images, page.picture.value_or(QImage()), page.created,
                          page.asAdded};
        // A page left while its picture was being drawn: the writer draws it.
        if (page.drawing)
            saved.drawPicture = page.drawing;
        if (live && i == currentPage) {
            saved.markup = markup;
            // Comments that are empty or only whitespace are dropped from the saved copy; the live
            // markup keeps them.
            saved.markup.items.removeIf(
                [](const Item &item) { return item.kind == ItemKind::text && item.string.trimmed().isEmpty(); });
            saved.images = images;
            // Its picture is not drawn yet: a close or a quit draws it where it writes the page.
            if (pictureStale || !page.picture)
                saved.drawPicture = pictureDrawing();
        }
        out << saved;
    }
    return out;
}

// ---- pages coming in ----

void CanvasController::addShotPage(const QImage &image, double pixelScale, const QRectF &rect)
{
    // Only forwards to addShot.
    addShot(image, pixelScale, rect);
}

void CanvasController::addShot(const QImage &image, double pixelScale, const QRectF &rect)
{
    // The open page is saved first, because showPage below overwrites the live markup with the new
    // page.
    saveCurrentPage();
    railFocused = false;
    rail->clearPicks();
    rail->show();
    layout();
    const MadePage made = makePage(image, pixelScale, rect);
    // The new page goes in front, and the open page's index moves up by one.
    insertPages(0, {made.page});
    showPage(0, made.frame, true);
    // The thumbnail is requested right after the page is shown, 0.05 s later.
    scheduleThumbnail(true, 0, 0.05);
    openNoteForNewShot();
    setEditingPlaceholder(QStringLiteral("Enter text"));
}

void CanvasController::addPictures(const QList<Importer::Picture> &pictures, bool open)
{
    // Logged before the empty check, so an empty import is logged as 0 pictures.
    activityLog(QStringLiteral("import: %1 picture(s) added as pages").arg(pictures.size()));
    if (pictures.isEmpty())
        return;
    saveCurrentPage();
    railFocused = false;
    rail->clearPicks();
    rail->show();
    layout();
    QList<Page> added;
    std::optional<QRectF> firstFrame;
    for (const Importer::Picture &picture : pictures) {
        // A non-positive scale becomes 1. NaN is not caught here, but makePage catches it.
        const double scale = picture.pixelScale > 0 ? picture.pixelScale : 1;
        MadePage made =
            makePage(picture.image, scale, QRectF(0, 0, picture.image.width() / scale, picture.image.height() / scale));
        // A copy of the markup as imported is kept with the page.
        made.page.asAdded = made.page.markup;
        // A small picture that comes with the import is used as it is; otherwise one is scaled
        // down to Importer::smallWidth.
        made.page.picture = picture.small ? *picture.small : Importer::downscaled(picture.image, Importer::smallWidth);
        if (!firstFrame)
            firstFrame = made.frame;
        added << made.page;
    }
    // When opened, the pictures go in front and the first of them is shown, as with a capture.
    if (open) {
        insertPages(0, added);
        showPage(0, firstFrame, true);
        scheduleThumbnail(true, 0, 0.05);
        openNoteForNewShot();
        setEditingPlaceholder(QStringLiteral("Enter text"));
        return;
    }
    // Otherwise they are appended at the end, which leaves the open page's index unchanged; the
    // rail and display images are refreshed without switching page.
    insertPages(int(pages.size()), added);
    refreshRail(true);
    warmDisplayImages();
    zoomToFit();
    scheduleThumbnail(true, 0, 0.05);
}

// Opens an earlier capture as a page. It returns false when a page with that id is already open or
// the capture has not been read.
bool CanvasController::openRecent(const QString &id)
{
    for (const Page &page : std::as_const(pages)) {
        if (page.historyID == id)
            return false;
    }
    const std::optional<Recents::Loaded> loaded = takeEarlierRead(id);
    if (!loaded)
        return false;
    saveCurrentPage();
    Page page;
    page.markup = loaded->markup;
    page.images = loaded->images;
    page.historyID = id;
    // With no creation date the page counts as created at the epoch, so the loop below places it
    // after every dated page.
    page.created = Recents::created(id).value_or(QDateTime::fromMSecsSinceEpoch(0));
    // A picture already in memory is reused, and any rail copy on the shelf is filed under that
    // picture's cache key.
    if (recentPictures.contains(id)) {
        page.picture = recentPictures.value(id);
        if (const QImage small = RailPictureShelf::take(id, railPictureWidth()); !small.isNull())
            m_railCopies.insert(page.picture->cacheKey(), small);
    } else {
        page.picture = Recents::smallPicture(id);
    }
    int at = int(pages.size());
    // The page goes before the first page created earlier than it. For example, with pages created
    // at 5, 3 and 1 and a new page at 2, it lands at index 2. If no page is older it is appended.
    for (int i = 0; i < pages.size(); ++i) {
        if (pages[i].created < page.created) {
            at = i;
            break;
        }
    }
    insertPages(at, {page});
    showPage(at, std::nullopt, false);
    return true;
}

void CanvasController::selectPage(int index)
{
    if (index < 0 || index >= pages.size())
        return;
    // A press on the open page only ends editing and clears the selection, without reloading the
    // page or its view.
    if (index == currentPage) {
        endEditing();
        selection.clear();
        selectedShot.reset();
        refresh(false);
        focusDocument();
    } else {
        saveCurrentPage();
        showPage(index, std::nullopt, true);
    }
    // Set in both branches, so keys after a pick act on the rail.
    railFocused = true;
}

// Cancels any pending thumbnail, draws the open page's picture at once, and refreshes the rail
// only when the rail is shown.
void CanvasController::updateThumbnailNow()
{
    if (thumbnailWork)
        scheduler()->cancel(thumbnailWork);
    thumbnailWork = 0;
    thumbnailDue.reset();
    makePagePicture();
    if (!rail->isHidden())
        refreshRail(true);
}

// Rebuilds the page list from a saved session. The entry whose id matches is filled with the page
// currently first in the list, keeping its live state; every other entry is built from its saved
// data.
void CanvasController::restorePages(const QList<SavedPage> &saved, const QString &id)
{
    int p = -1;
    for (int i = 0; i < saved.size(); ++i) {
        if (saved[i].id == id) {
            p = i;
            break;
        }
    }
    // With no matching id, or no page to keep, the list stays as it is.
    if (p < 0 || pages.isEmpty())
        return;
    QList<Page> list;
    for (int i = 0; i < saved.size(); ++i) {
        if (i == p) {
            list << pages.first();
            continue;
        }
        Page page;
        page.markup = saved[i].markup;
        page.images = saved[i].images;
        page.historyID = saved[i].id;
        // A null saved picture leaves the page with no picture, so a thumbnail is due for it
        // later.
        if (!saved[i].picture.isNull())
            page.picture = saved[i].picture;
        // A missing creation date falls back to now, unlike openRecent, which uses the epoch.
        page.created = Recents::created(saved[i].id).value_or(QDateTime::currentDateTime());
        list << page;
    }
    pages = list;
    // The kept page now sits at p, so the open-page index follows it.
    currentPage = p;
    refreshRail(false);
    warmDisplayImages();
    zoomToFit();
    scheduleThumbnail(true, 0, 0.05);
}
