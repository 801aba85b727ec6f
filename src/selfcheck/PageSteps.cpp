/*
 * Small helpers the page and rail stages share: switching pages, sending keys straight to the
 * canvas, and reading the rail's thumbnails and the pages' dates back from the canvas controller.
 * whileSettled moves the rail's thumbnails to their resting place and opacity around a call and
 * then restores the ones still alive. writeSettledPicture uses it to write the host's picture with
 * the rail at rest.
 */
#include "PageSteps.h"

#include "Autopilot.h"
#include "Lookups.h"
#include "ScriptedInput.h"

#include "canvas/CanvasController.h"
#include "rail/PageRail.h"
#include "rail/RailThumb.h"

#include <QKeyEvent>
#include <QPointer>

#include <algorithm>

namespace Autopilot::PageSteps {

void show(CanvasController *controller, int index)
{
    // Returning early also skips the save, so asking for the page already shown calls nothing.
    if (controller->currentPage == index)
        return;
    controller->saveCurrentPage();
    controller->showPage(index);
}

bool key(CanvasController *controller, int code, const QString &characters, quint64 flags)
{
    const auto event = keyEvent(code, characters, flags);
    const bool taken = controller->keyDown(event.get());
    // An arrow that reached an earlier capture still being read opens it once read; the checks
    // look at once.
    controller->openEarlierNow();
    return taken;
}

double aspect(const std::optional<QImage> &picture)
{
    if (!picture || picture->isNull())
        return 0;
    // A height of 0 or 1 divides by 1, so a 10×0 picture gives 10 rather than dividing by zero.
    return double(picture->width()) / (picture->height() < 2 ? 1.0 : double(picture->height()));
}

QList<RailThumb *> pageThumbs(const CanvasController *controller)
{
    QList<RailThumb *> thumbs;
    if (!controller->rail)
        return thumbs;
    for (RailThumb *thumb : controller->rail->order())
        if (thumb && thumb->row.isPage())
            thumbs.append(thumb);
    // Stable, so thumbnails with the same page index keep their rail order.
    std::stable_sort(thumbs.begin(), thumbs.end(),
                     [](const RailThumb *a, const RailThumb *b) { return a->row.page < b->row.page; });
    return thumbs;
}

QList<int> ringed(const CanvasController *controller)
{
    QList<int> indexes;
    if (!controller->rail)
        return indexes;
    const QList<RailThumb *> order = controller->rail->order();
    // Indexes count every entry of the order, nulls included, so they match positions in
    // rail->order().
    for (int i = 0; i < order.size(); ++i)
        if (order.at(i) && order.at(i)->isSelected)
            indexes.append(i);
    return indexes;
}

int marked(const CanvasController *controller)
{
    if (!controller->rail)
        return 0;
    const QList<RailThumb *> order = controller->rail->order();
    return int(std::count_if(order.begin(), order.end(), [](const RailThumb *thumb) {
        // A thumbnail that is both picked and current counts once.
        return thumb && (thumb->isSelected || thumb->look.isCurrent);
    }));
}

QList<QDateTime> pageDates(const CanvasController *controller)
{
    QList<QDateTime> dates;
    for (const CanvasController::Page &page : controller->pages)
        dates.append(page.created);
    return dates;
}

bool newestFirst(const QList<QDateTime> &dates)
{
    // A sorted copy is compared with the input, so an empty or one-date list passes and equal
    // dates pass in any order.
    QList<QDateTime> sorted = dates;
    sortDates(sorted);
    return sorted == dates;
}

bool hasWindow(const QWidget *host)
{
    // A null host, or a host that is its own window, gives false.
    return host && host->window() && host->window() != host;
}

QRectF frameIn(const QWidget *widget, const QWidget *host)
{
    if (!widget || !host)
        return {};
    const QPointF topLeft = host->mapFromGlobal(widget->mapToGlobal(QPointF(0, 0)));
    return QRectF(topLeft, QSizeF(widget->size()));
}

void whileSettled(const CanvasController *controller, const std::function<void()> &what)
{
    struct Shown
    {
        // Guarded, so a thumbnail deleted during what is skipped when the old state is put back.
        QPointer<RailThumb> thumb;
        QPointF offset;
        double opacity;
    };
    QList<Shown> moving;
    if (controller->rail)
        for (RailThumb *thumb : controller->rail->findChildren<RailThumb *>())
            if (thumb && (thumb->shownOffset() != QPointF() || thumb->opacity() != (thumb->leaving() ? 0 : 1))) {
                moving.append({thumb, thumb->shownOffset(), thumb->opacity()});
                thumb->setShownOffset(QPointF());
                thumb->setOpacity(thumb->leaving() ? 0 : 1);
            }
    what();
    for (const Shown &shown : std::as_const(moving)) {
        if (!shown.thumb)
            continue;
        shown.thumb->setShownOffset(shown.offset);
        shown.thumb->setOpacity(shown.opacity);
    }
}

void writeSettledPicture(const CanvasController *controller, QWidget *host, const QString &name)
{
    whileSettled(controller, [&] { writePicture(host, name); });
}

QRectF shotInHost(const CanvasController *controller)
{
    if (controller->markup.shots.isEmpty())
        return {};
    // Mapped into host coordinates with toHost; an empty rectangle when the page has no shots.
    return controller->toHost(controller->markup.shots.first().rect);
}

} // namespace Autopilot::PageSteps
