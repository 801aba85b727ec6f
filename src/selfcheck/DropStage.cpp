/*
 * Stages a drop of several files at once and checks what the canvas makes of it. dropStage writes
 * five files, puts their URLs on the drop pasteboard, and reads them back through dropReader. It
 * then opens the first picture as a canvas and adds the rest as waiting pages. Each later check
 * builds on the steps before it: page 2 is opened, looked at and marked, two pictures are dropped
 * again on top, and the page then at index 2 is ticked done. It ends with the sidebar checks and
 * hides the window.
 */
#include "DropStage.h"

#include "Autopilot.h"
#include "platform/FileWrites.h"
#include "CanvasChecks.h"
#include "Detail.h"
#include "Pasteboards.h"
#include "PageSteps.h"
#include "PicturesCanvas.h"
#include "ScriptedInput.h"
#include "SidebarChecks.h"

#include "canvas/CanvasController.h"
#include "canvas/CanvasScrollView.h"
#include "capture/OverlayView.h"
#include "capture/OverlayWindow.h"
#include "export/SamplePicture.h"
#include "rail/PageRail.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>

namespace Autopilot {
namespace {

// The five files of the drop, in order: photos 1 and 2, a text file, photos 3 and 4. A photo
// that cannot be drawn or encoded is left out.
QList<QUrl> writeDropFiles(const QString &folder)
{
    QDir().mkpath(folder);
    QList<QUrl> urls;
    // Each file's URL is appended when it is written, so the URL list keeps the order of the write
    // calls below.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        const QString path = QDir(folder).filePath(name);
        FileWrites::replaceAtomically(path, bytes);
        urls.append(QUrl::fromLocalFile(path));
    };
    auto photo = [&](int n) {
        // Widths grow by 200 per photo, so photo 1 is 1400 by 900 and photo 4 is 2000 by 900, the
        // widths the read check in dropStage expects.
        const QImage picture = samplePicture(1400 + 200 * (n - 1), 900, n);
        QByteArray png;
        QBuffer buffer(&png);
        // If drawing, opening the buffer or encoding the PNG fails, the lambda returns before
        // write, so no URL is added for that photo.
        if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
            return;
        write(QStringLiteral("photo-%1.png").arg(n), png);
    };
    photo(1);
    photo(2);
    // The text file sits between photos 2 and 3, so the reader must step over it and keep the
    // photos in order; it is the one failure the read check counts.
    write(QStringLiteral("notes.txt"), QByteArrayLiteral("not a picture"));
    photo(3);
    photo(4);
    return urls;
}

// Whether each page belongs in the history: it has a history id, was not added as an opened
// picture, or was marked since it was added. The current page is read live.
QList<bool> forHistory(const CanvasController *canvas)
{
    QList<bool> flags;
    for (int i = 0; i < canvas->pages.size(); ++i) {
        const CanvasController::Page &page = canvas->pages.at(i);
        // The open page's markup lives in canvas->markup until saveCurrentPage copies it into the
        // page, so the stored copy may be stale for that index.
        const Markup &markup = i == canvas->currentPage ? canvas->markup : page.markup;
        // A page with no asAdded always counts; one with asAdded counts only if it has a history
        // id or its markup now differs from it.
        flags.append(page.historyID.has_value() || !page.asAdded || !(markup == *page.asAdded));
    }
    return flags;
}

QList<bool> doneMarks(const CanvasController *canvas)
{
    QList<bool> marks;
    for (const CanvasController::Page &page : canvas->pages)
        marks.append(page.done);
    return marks;
}

int shotsOn(const CanvasController *canvas, int i)
{
    // The same live-versus-stored rule as forHistory applies: the open page's shots are read from
    // canvas->markup.
    return int(i == canvas->currentPage ? canvas->markup.shots.size() : canvas->pages.at(i).markup.shots.size());
}

void goToPage(CanvasController *canvas, int index)
{
    // An out-of-range or already-open index does nothing; otherwise the page being left is saved
    // before the switch, so its edits stay in pages.
    if (canvas->pages.size() <= index || canvas->currentPage == index)
        return;
    canvas->saveCurrentPage();
    canvas->showPage(index);
}

bool shotInView(const CanvasController *canvas)
{
    // This is false when the canvas has no scroll view; otherwise the whole shot rectangle must
    // lie inside the visible area.
    return canvas->scrollView && canvas->scrollView->visibleRect().contains(canvas->markup.shotRect());
}

int railCount(const CanvasController *canvas)
{
    return canvas->rail ? canvas->rail->count() : 0;
}

// The canvas of the first picture, as a capture of it would be.
StagedOverlay firstPictureCanvas(const Importer::Picture &first, QSize screen)
{
    // The pixel size is divided by pixelScale before fitting, so a 1400-pixel picture at scale 2
    // is fitted as 700 wide.
    const Markup markup = fittedPicture(QSizeF(first.image.size()) / first.pixelScale, screen);
    // The picture is tied to the fitted markup's first shot by that shot's id, together with its
    // image and scale.
    return openPicturesCanvas(markup, {{markup.shots.first().id, ShotImage{first.image, first.pixelScale}}},
                              first.image, first.pixelScale, screen);
}

void pageChecks(CanvasController *canvas)
{
    const int pages = int(canvas->pages.size());
    bool oneShotEach = true;
    // Every page, the open one included, must hold exactly one shot.
    for (int i = 0; i < pages; ++i)
        oneShotEach = oneShotEach && shotsOn(canvas, i) == 1;
    const bool railShown = canvas->rail && !canvas->rail->isHidden();
    check(QStringLiteral("pictures dropped together are a page each, the first one open"),
          pages == 4 && canvas->currentPage == 0 && railShown && railCount(canvas) == 4 && oneShotEach, [&] {
              return QStringLiteral("%1 %2 %3").arg(pages).arg(canvas->currentPage).arg(railCount(canvas));
          });
    // This starts false when there is one page or none, so the check cannot pass without waiting
    // pages.
    bool small = pages > 1;
    for (int i = 1; i < pages; ++i) {
        const std::optional<QImage> &picture = canvas->pages.at(i).picture;
        // Each page after the first must hold a thumbnail between 1 and 720 pixels wide, smaller
        // than any dropped photo.
        small = small && picture && picture->width() >= 1 && picture->width() <= 720;
    }
    check(QStringLiteral("each waits in the rail with a small picture of itself"), small);
    const QRectF inHost = canvas->toHost(canvas->markup.shotRect());
    // In host coordinates, the shot's left edge must be at 184 or more, to the right of the rail.
    check(QStringLiteral("the open picture is clear of the rail"), shotInView(canvas) && inHost.left() >= 184,
          [=] { return Detail::text(inHost); });
}

void drawOnCurrentPage(CanvasController *canvas)
{
    const QRectF shot = canvas->markup.shotRect();
    // Drags a box from (80, 60) to (320, 220), measured from the shot's top-left corner; text is
    // typed only if that drag left a comment open for editing.
    drag(canvas, shot.topLeft() + QPointF(80, 60), shot.topLeft() + QPointF(320, 220));
    if (canvas->editing)
        canvas->editing->insertPlainText(QStringLiteral("look here"));
    canvas->endEditing();
    // Ending the edit and then saving puts the drawing into the page's stored markup.
    canvas->saveCurrentPage();
}

} // namespace

// The reader is static and returned by reference, so a caller can swap in another one; it starts
// as Importer::pictures.
std::function<Importer::Loaded(const QMimeData *)> &dropReader()
{
    static std::function<Importer::Loaded(const QMimeData *)> read = Importer::pictures;
    return read;
}

void dropStage(const Handover &handover)
{
    const QList<QUrl> urls = writeDropFiles(QDir(handover.folder).filePath(QStringLiteral("dropped")));
    const auto board = Pasteboards::named(Pasteboards::drop);
    // The board is cleared before and after, so the reader sees only these URLs and nothing is
    // left on the board.
    board->clear();
    auto *data = new QMimeData;
    data->setUrls(urls);
    board->setMimeData(data);
    // The URLs are read back from the board rather than from data, as a real drop would be.
    const Importer::Loaded loaded = dropReader()(board->mimeData());
    board->clear();

    QList<int> widths;
    for (const Importer::Picture &picture : loaded.pictures)
        widths.append(picture.image.width());
    check(QStringLiteral("every image file dropped together is read, in order, and other files are counted"),
          widths == QList<int>{1400, 1600, 1800, 2000} && loaded.failed == 1,
          [&] { return Detail::text(widths) + QLatin1Char(' ') + Detail::text(loaded.failed); });
    check(QStringLiteral("the toast says how many came in"),
          Importer::addedMessage(int(loaded.pictures.size()), loaded.failed)
              == QStringLiteral("Added 4 pictures; 1 file is not a picture Quillet™ can read"));
    // The steps below rely on exactly four pictures, so they stop when any other number came in.
    if (loaded.pictures.size() != 4)
        return;

    const StagedOverlay staged = firstPictureCanvas(loaded.pictures.first(), handover.screen);
    CanvasController *canvas = canvasOf(staged.view);
    if (!canvas) {
        check(QStringLiteral("canvas for dropped pictures"), false);
        return;
    }
    // The other three pictures become waiting pages, which gives pageChecks its four pages with
    // page 0 open.
    canvas->addPictures(loaded.pictures.mid(1), false);
    pageChecks(canvas);

    goToPage(canvas, 2);
    const QImage rendered = exportPicture(canvas);
    check(QStringLiteral("a picture that waited opens whole, at full size"),
          canvas->currentPage == 2 && !rendered.isNull() && rendered.width() >= 1800,
          [&] { return QStringLiteral("%1 %2").arg(canvas->currentPage).arg(rendered.width()); });

    // Visits page 1 and comes back to page 2, so both pages have been opened without being
    // changed.
    goToPage(canvas, 1);
    goToPage(canvas, 2);
    canvas->saveCurrentPage();
    {
        const QList<bool> flags = forHistory(canvas);
        // Only page 0, the canvas opened as a capture would be, may be for history; every added
        // page that was only looked at must not be.
        bool onlyFirst = !flags.isEmpty() && flags.first();
        for (qsizetype i = 1; i < flags.size(); ++i)
            onlyFirst = onlyFirst && !flags.at(i);
        check(QStringLiteral("pictures only looked at are not for history"), onlyFirst);
    }

    drawOnCurrentPage(canvas);
    // Only page 2 was drawn on, so it joins page 0.
    check(QStringLiteral("a marked picture is"), forHistory(canvas) == QList<bool>{true, false, true, false},
          [&] { return Detail::text(forHistory(canvas)); });

    // Dropping the first two pictures again puts them at indexes 0 and 1; the old flags {true,
    // false, true, false} shift up by two, and the two new pages read false.
    canvas->addPictures(loaded.pictures.mid(0, 2), true);
    {
        const int pages = int(canvas->pages.size());
        // These are read before saveCurrentPage, so they show the state right after the drop.
        const int current = canvas->currentPage;
        const bool inView = shotInView(canvas);
        const int rail = railCount(canvas);
        canvas->saveCurrentPage();
        check(QStringLiteral("pictures dropped on an open canvas go above the others, the first of them open"),
              pages == 6 && current == 0 && rail == 6 && inView
                  && forHistory(canvas) == QList<bool>{false, false, true, false, true, false},
              [=] { return QStringLiteral("%1 %2").arg(pages).arg(current); });
    }
    PageSteps::writeSettledPicture(canvas, staged.view, QStringLiteral("7b-dropped"));

    if (canvas->pages.size() > 2)
        goToPage(canvas, 2);
    // Index 2 now holds the page that was first; ticking it must leave it open and every other
    // page unticked.
    const bool answered = canvas->markCurrentPageDone();
    check(QStringLiteral("a shot that goes out is ticked and stays open"),
          answered && canvas->currentPage == 2 && canvas->pages.size() == 6
              && doneMarks(canvas) == QList<bool>{false, false, true, false, false, false},
          [&] {
              return Detail::text(answered) + QLatin1Char(' ') + Detail::text(canvas->currentPage) + QLatin1Char(' ')
                     + Detail::text(doneMarks(canvas));
          });
    canvas->saveCurrentPage();
    // The flags match those from before the tick, so being done does not by itself put a page in
    // history.
    check(QStringLiteral("sending a picture out does not mark it"),
          forHistory(canvas) == QList<bool>{false, false, true, false, true, false},
          [&] { return Detail::text(forHistory(canvas)); });
    PageSteps::writeSettledPicture(canvas, staged.view, QStringLiteral("7c-done"));

    sidebarChecks(canvas, staged.view);
    staged.window->orderOut();
}

} // namespace Autopilot
