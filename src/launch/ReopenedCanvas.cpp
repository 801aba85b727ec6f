/*
 * Reads a history entry and its canvas group, off the main thread if wanted, and opens the canvas
 * on the overlay. A group read ahead waits in a single slot until the next open() of that entry
 * takes it. read() also asks Recents::created for the entry and each page beforehand, so their
 * dates are ready.
 */
#include "launch/ReopenedCanvas.h"

#include "canvas/CanvasController.h"
#include "capture/CaptureSession.h"
#include "capture/OverlayView.h"
#include "history/Recents.h"

namespace ReopenedCanvas {
namespace {
std::optional<std::pair<QString, Recents::GroupPages>> &keptGroup()
{
    // One slot only: each keepGroup replaces whatever group was kept before.
    static std::optional<std::pair<QString, Recents::GroupPages>> kept;
    return kept;
}

// The group kept for that entry, taken; else the group read now.
Recents::GroupPages groupOf(const QString &id, const Markup &markup, const ShotImages &images)
{
    // The slot is emptied whatever id is asked, so a group kept for another entry is dropped, not
    // saved for later.
    std::optional<std::pair<QString, Recents::GroupPages>> kept = std::exchange(keptGroup(), std::nullopt);
    if (kept && kept->first == id)
        return std::move(kept->second);
    return Recents::groupPages(id, markup, images);
}
} // namespace

std::optional<Read> read(const QString &id)
{
    std::optional<Recents::Loaded> loaded = Recents::load(id);
    // An entry with no shots or no images counts as unreadable, so readNewest moves on past it.
    if (!loaded || loaded->markup.shots.isEmpty() || loaded->images.isEmpty())
        return std::nullopt;
    Read out{std::move(*loaded), {}, id, {}};
    out.group = Recents::groupPages(id, out.entry.markup, out.entry.images);
    // The pages' dates are kept for the canvas, which asks for them as it takes the pages.
    Recents::created(id);
    for (const SavedPage &page : std::as_const(out.group.pages))
        Recents::created(page.id);
    return out;
}

std::optional<Read> readNewest(const QStringList &ids)
{
    QStringList skipped;
    for (const QString &id : ids) {
        // With ids [a, b, c], a unreadable and b readable, this returns b with skipped [a].
        if (std::optional<Read> out = read(id)) {
            out->skipped = skipped;
            return out;
        }
        skipped << id;
    }
    return std::nullopt;
}

void keepGroup(const QString &id, Recents::GroupPages group)
{
    keptGroup() = std::pair(id, std::move(group));
}

void open(CaptureSession &session, OverlayView *view, const Markup &markup, const ShotImages &images,
          const std::optional<QString> &historyId)
{
    if (!view)
        return;
    view->openPicturesCanvas(markup, images);
    auto *canvas = dynamic_cast<CanvasController *>(view->canvas());
    // Without a history id or a CanvasController the canvas stays open, with no page history or
    // group.
    if (!historyId || !canvas)
        return;
    canvas->setPageHistory(0, historyId, Recents::created(*historyId));
    const Recents::GroupPages group = groupOf(*historyId, markup, images);
    if (group.group)
        session.setHistoryGroup(*group.group);
    // A group of one page is this entry alone: nothing to restore.
    if (group.pages.size() >= 2)
        canvas->restorePages(group.pages, *historyId);
}

} // namespace ReopenedCanvas
