/*
 * Turns a page's markup and shot pictures into an EntryWriter, and runs those writers on the
 * shared queue, alone, several together, or as an ordered group. writerFor crops each shot to the
 * pixels under its rect and drops shots without a usable picture. Every save first takes a number
 * from numberSave. A queued save whose number is no longer its entry's latest skips writing, and
 * saveDone clears the record once the latest one finishes. Group writes ask GroupOrder for each
 * page's order number, so entries that are only renumbered get a step as well. prune removes
 * entries past keptEntries, sparing one group.
 */
#include "EntryWriter.h"
#include "GroupOrder.h"
#include "platform/WorkerPriority.h"
#include "capture/OverlayLayout.h"
#include "HistoryFiles.h"
#include "platform/FileWrites.h"
#include "platform/PrivateFiles.h"
#include "Recents.h"
#include "RecentsState.h"
#include "EntryFacts.h"
#include "platform/Preferences.h"

#include <QFileInfo>

#include <cmath>

namespace Recents {
using namespace detail;

namespace {
// The pixels of the picture under the shot's rect: the rect relative to the shot's origin, in
// pixels, widened to whole pixels the way the overlay counts the pixels of a choice (a point that
// came from a pixel edge and back may miss it by a hair), and clipped to the picture. None when
// nothing is left or the shot's numbers are unusable.
std::optional<QRect> cropFor(const Shot &shot, double scale, QSize picture)
{
    // The normalized rect is taken relative to the origin and then scaled. For example, rect
    // (110,60,40,20) with origin (100,50) at scale 2 gives px (20,20,80,40).
    const QRectF rect = shot.rect.normalized().translated(-shot.origin);
    const QRectF px(rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale);
    // The scaled numbers are checked, not the point ones, because a large scale can overflow them.
    // The !(w > 0) form also rejects NaN.
    if (!std::isfinite(px.left()) || !std::isfinite(px.top()) || !std::isfinite(px.right())
        || !std::isfinite(px.bottom()) || !(px.width() > 0) || !(px.height() > 0))
        return std::nullopt;
    // Clipped while still in points, so no out-of-range number becomes an int.
    const QRectF inside = rect.intersected(OverlayLayout::pictureBounds(picture, scale));
    if (inside.isEmpty())
        return std::nullopt;
    // Intersecting with the picture's own rect keeps the crop within its pixels, whatever the
    // widening yields.
    const QRect crop = OverlayLayout::pixelsUnder(inside, scale).intersected(QRect(QPoint(0, 0), picture));
    if (crop.isEmpty())
        return std::nullopt;
    return crop;
}

// The scale is divided by when the crop is turned back into points, so it must be finite and above
// zero.
bool usableScale(double scale) { return std::isfinite(scale) && scale > 0; }

// Every save writes the whole page: one still waiting in the queue when a later save of the same
// entry is asked for is left out, and the later one writes what it would have.
quint64 numberSave(const QString &name)
{
    // savesAsked is one counter for all entries, so each number is unique. latestSave keeps, per
    // name, the number of its newest save. For example, if saves 5 and 7 of one entry are both
    // queued, save 5 finds 7 recorded and skips.
    State &s = state();
    std::lock_guard guard(s.lock);
    s.latestSave.insert(name, ++s.savesAsked);
    return s.savesAsked;
}
// A name with no record also counts as superseded, because value() then gives 0.
bool superseded(const QString &name, quint64 number)
{
    State &s = state();
    std::lock_guard guard(s.lock);
    return s.latestSave.value(name) != number;
}
// The record is removed only if it is still this save's number, so an older save finishing does
// not erase a newer one still waiting.
void saveDone(const QString &name, quint64 number)
{
    State &s = state();
    std::lock_guard guard(s.lock);
    if (s.latestSave.value(name) == number)
        s.latestSave.remove(name);
}

// What a save writes: none when nothing is to be saved.
std::optional<EntryWriter> writerFor(const Markup &markup, const ShotImages &images, const QImage &picture,
                                     const std::optional<QString> &id, const std::optional<QString> &group,
                                     std::optional<qint64> order, const std::optional<QDateTime> &created,
                                     const std::function<QImage()> &drawPicture = {})
{
    // An id that is not an entry name is refused before any path is built from it.
    if (id && !isEntryName(*id))
        return std::nullopt;
    // While history.paused is true, no new entry is made, but existing entries are still
    // rewritten.
    if (!id && Preferences::shared().boolValue(QStringLiteral("history.paused")).value_or(false))
        return std::nullopt;

    // Each shot with a picture is cropped to its rect and described as its crop.
    QList<Shot> shots = markup.shots;
    // Keyed by the shot's id text. This map also marks which shots got a file, which the removeIf
    // below relies on.
    QHash<QString, double> scales;
    QList<EntryWriter::ShotFile> files;
    for (Shot &shot : shots) {
        const auto it = images.constFind(shot.id);
        // A shot with no picture, a null picture or an unusable scale gets no file, and is dropped
        // below.
        if (it == images.constEnd() || it->image.isNull() || !usableScale(it->pixelScale))
            continue;
        const double s = it->pixelScale;
        const auto crop = cropFor(shot, s, it->image.size());
        if (!crop)
            continue;
        // The crop offset is turned back into points. Continuing the example, crop (20,20,80,40)
        // at scale 2 moves the origin (100,50) to (110,60) with size (40,20), and the rect becomes
        // exactly the area the file covers.
        shot.origin = QPointF(shot.origin.x() + crop->x() / s, shot.origin.y() + crop->y() / s);
        shot.imageSize = QSizeF(crop->width() / s, crop->height() / s);
        shot.rect = QRectF(shot.origin, shot.imageSize);
        const QString key = uuidText(shot.id);
        files.append({QStringLiteral("shot-") + key + QStringLiteral(".png"), it->image, *crop});
        scales.insert(key, s);
    }
    // If no shot has a file, there is nothing to save.
    shots.removeIf([&](const Shot &shot) { return !scales.contains(uuidText(shot.id)); });
    if (shots.isEmpty())
        return std::nullopt;

    const QString name = id ? *id : newName();
    // A rewritten entry keeps its saved creation date. Otherwise the caller's date is used, and
    // failing that, now.
    std::optional<QDateTime> date = id ? savedCreated(*id) : std::nullopt;
    if (!date)
        date = created;
    if (!date)
        date = QDateTime::currentDateTime();

    EntryWriter work;
    work.document.markup = Markup(shots, markup.unit, markup.items);
    // The first kept shot's scale is written as the document-wide one. load() falls back to it for
    // a shot missing from scales.
    work.document.pixelScale = scales.value(uuidText(shots.first().id));
    work.document.scales = scales;
    work.document.created = *date;
    work.document.group = group;
    work.document.order = order;
    work.name = name;
    work.historyFolder = folder();
    work.shots = files;
    work.picture = picture;
    work.drawPicture = drawPicture;
    work.group = group;
    // The date is recorded under the name before the queue writes anything.
    cache(&State::createdCache, name, *date);
    return work;
}
} // namespace

std::optional<QString> save(const Markup &markup, const ShotImages &images, const QImage &picture,
                            const std::optional<QString> &id, const std::optional<QString> &group,
                            std::optional<qint64> order, const std::optional<QDateTime> &created,
                            bool wait, std::function<void(const QString &, const QString &)> failed,
                            std::function<QImage()> drawPicture, bool lowered)
{
    const std::optional<EntryWriter> work = writerFor(markup, images, picture, id, group, order, created, drawPicture);
    if (!work)
        return std::nullopt;
    // Cropping, encoding and writing run on the queue; the pictures are shared, not copied.
    const auto run = [work = *work, failed](bool *stopped) {
        QString why;
        const bool written = work.run(&why, stopped);
        // A run that was stopped reports no failure.
        if (!written && failed && !(stopped && *stopped))
            failed(work.name, why);
        return written;
    };
    // Numbered on both paths, so any save of this entry already waiting in the queue becomes
    // superseded.
    const quint64 number = numberSave(work->name);
    if (!wait) {
        const auto task = [run, name = work->name, number] {
            // Nothing is written; the later save writes the whole page instead.
            if (superseded(name, number))
                return true;
            bool stopped = false;
            run(&stopped);
            // A stopped run keeps its number as the latest, so a retried task does not count as
            // superseded.
            if (stopped)
                return false;
            saveDone(name, number);
            return true;
        };
        if (lowered)
            queue().asyncLowered(task);
        else
            queue().async(task);
        // The name is returned before the write happens. A failure later reaches only the failed
        // callback.
        return work->name;
    }
    bool written = false;
    // A waiting save passes no stop flag and runs inside the queue's sync call.
    queue().sync([&] { written = run(nullptr); });
    saveDone(work->name, number);
    return written ? std::optional<QString>(work->name) : std::nullopt;
}

// The answers are in page order: the entry name for each page written, and none for a page with
// nothing to save or a failed write.
QList<std::optional<QString>> saveAndWait(const QList<PageSave> &pages, SerialQueue::Wait wait)
{
    QList<std::optional<QString>> answers(pages.size());
    QList<EntryWriter> writers;
    // Maps each writer back to its page index, since pages without a writer are skipped.
    QList<qsizetype> of; // the page of each writer
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const PageSave &p = pages[i];
        if (std::optional<EntryWriter> work =
                writerFor(p.markup, p.images, p.picture, p.id, p.group, p.order, p.created, p.drawPicture)) {
            writers << *work;
            of << i;
        }
    }
    if (writers.isEmpty())
        return answers;
    QList<quint64> numbers;
    for (const EntryWriter &w : std::as_const(writers))
        numbers << numberSave(w.name);
    QList<QString> whys;
    QList<bool> written;
    // All writers run in one queue task. The written and whys lists are indexed like writers.
    queue().sync([&] { written = EntryWriter::runTogether(writers, &whys); }, wait);
    // Records are cleared whether or not the write succeeded.
    for (qsizetype w = 0; w < writers.size(); ++w)
        saveDone(writers[w].name, numbers[w]);
    for (qsizetype w = 0; w < writers.size(); ++w) {
        const PageSave &p = pages[of[w]];
        if (written[w])
            answers[of[w]] = writers[w].name;
        else if (p.failed)
            p.failed(writers[w].name, whys[w]);
    }
    return answers;
}

namespace {
// One page of a group's write as the queue takes it up.
struct GroupItem {
    std::optional<EntryWriter> writer;
    // For a written page this is the writer's name; for a kept page, its existing id; otherwise
    // none.
    std::optional<QString> id; // its entry, existing or to be
    // Zero when the page has no writer.
    quint64 number = 0; // of the save, with a writer
    std::function<void(const QString &id, const QString &reason)> failed;
};

// Writes the group's pages, on the queue (with helpers: the threads waited for); whether each
// page's writer wrote it. Superseded writers are left out (their entries keep their places).
QList<bool> writeGroup(const QString &group, QList<GroupItem> items, const QString &historyFolder, int helpers,
                       bool *stopped = nullptr)
{
    QList<GroupOrder::Page> pages;
    for (GroupItem &item : items) {
        // An entry's order counts only if it already belongs to this group. Otherwise the page has
        // no stored place.
        std::optional<qint64> stored;
        if (item.id) {
            const std::optional<EntryFacts> facts = entryFacts(*item.id);
            if (facts && facts->group == group)
                stored = facts->order;
        }
        // A superseded writer is dropped, but its page stays in the list without a write, so the
        // planned order keeps it in place.
        if (item.writer && superseded(item.writer->name, item.number))
            item.writer.reset();
        pages << GroupOrder::Page{stored, item.writer.has_value()};
    }
    const GroupOrder::Plan plan = GroupOrder::plan(pages);
    QList<EntryStep> steps;
    QList<qsizetype> of; // the page of each step
    for (const qsizetype i : plan.sequence) {
        GroupItem &item = items[i];
        // A page with neither a new writer nor an existing entry gets no step.
        if (!item.id)
            continue;
        const qint64 order = plan.numbers[i];
        if (item.writer)
            item.writer->document.order = order;
        // The page's entry is renumbered when its stored order differs from the planned one. For
        // example, stored 3 and planned 2 gives a step even without a writer.
        const bool moves = pages[i].stored && *pages[i].stored != order;
        if (!item.writer && !moves)
            continue;
        steps << EntryStep{item.writer, *item.id, historyFolder, group, order, moves};
        of << i;
    }
    QList<QString> whys;
    const QList<bool> stepsWritten = EntryWriter::runSteps(steps, &whys, helpers, stopped);
    // When stopped, every page reports false and saveDone is skipped, so the numbers stay latest.
    if (stopped && *stopped)
        return QList<bool>(items.size(), false);
    QList<bool> written(items.size(), false);
    for (qsizetype s = 0; s < steps.size(); ++s) {
        GroupItem &item = items[of[s]];
        // Steps that only renumber an entry report neither success nor failure.
        if (!item.writer)
            continue;
        written[of[s]] = stepsWritten[s];
        if (!stepsWritten[s] && item.failed)
            item.failed(item.writer->name, whys[s]);
    }
    // Cleared for every writer kept, including ones whose write failed.
    for (const GroupItem &item : std::as_const(items))
        if (item.writer)
            saveDone(item.writer->name, item.number);
    return written;
}
} // namespace

QList<std::optional<QString>> saveGroup(const QString &group, const QList<GroupPage> &pages,
                                        std::optional<SerialQueue::Wait> wait)
{
    QList<std::optional<QString>> answers(pages.size());
    QList<GroupItem> items;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const PageSave &p = pages[i].page;
        GroupItem item;
        item.failed = p.failed;
        if (pages[i].write) {
            // The order is left empty here; writeGroup fills it in from the plan.
            item.writer = writerFor(p.markup, p.images, p.picture, p.id, group, std::nullopt, p.created, p.drawPicture);
            if (item.writer) {
                item.id = item.writer->name;
                item.number = numberSave(item.writer->name);
                // Without waiting, the caller gets the name at once, before it is written.
                if (!wait)
                    answers[i] = item.id;
            }
        } else if (p.id && isEntryName(*p.id)) {
            item.id = p.id;
        }
        items << item;
    }
    const QString historyFolder = folder();
    if (!wait) {
        // The group's task is lowered only if every page being written asked for it.
        bool lowered = true;
        for (const GroupPage &p : pages)
            lowered = lowered && (!p.write || p.page.lowered);
        if (lowered) {
            queue().asyncLowered([group, items, historyFolder] {
                bool stopped = false;
                // Asynchronous group writes use no helper threads; the waiting path below uses
                // three.
                writeGroup(group, items, historyFolder, 0, &stopped);
                return !stopped;
            });
        } else {
            queue().async([group, items, historyFolder] { writeGroup(group, items, historyFolder, 0); });
        }
        return answers;
    }
    QList<bool> written;
    queue().sync([&] { written = writeGroup(group, items, historyFolder, 3); }, *wait);
    for (qsizetype i = 0; i < items.size(); ++i)
        if (written[i])
            answers[i] = items[i].id;
    return answers;
}

void saveRailPicture(const QImage &picture, const QString &id)
{
    if (!isEntryName(id))
        return;
    const QString entry = entryFolder(id);
    queue().async([picture, entry, id] {
        // The entry may have been removed before the task runs; then nothing is written.
        if (!QFileInfo(entry).isDir())
            return;
        // An empty encoding is reported as "no picture" rather than as a write error.
        const QByteArray png = HistoryFiles::pngData(picture);
        QString error;
        if (png.isEmpty() || !PrivateFiles::write(entry + QStringLiteral("/rail.png"), png, &error))
            report(QStringLiteral("could not write the rail picture of %1: %2")
                       .arg(id, png.isEmpty() ? QStringLiteral("no picture") : error));
    });
}

namespace detail {
void prune(const std::optional<QString> &group)
{
    const QList<Entry> entries = list();
    // Entries from index keptEntries of list() onward are removed, except those in the given
    // group.
    for (qsizetype i = keptEntries; i < entries.size(); ++i) {
        const Entry &entry = entries.at(i);
        if (group) {
            const auto facts = entryFacts(entry.id);
            if (facts && facts->group == group)
                continue;
        }
        HistoryFiles::removeAtOnce(entry.folder);
    }
}
} // namespace detail

} // namespace Recents
