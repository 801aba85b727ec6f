#pragma once
#include "RecentsSaved.h"
#include "SavedPage.h"
#include "SerialQueue.h"
#include "capture/ShotImage.h"
#include "document/Markup.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

// The capture history on disk: one folder (an entry) per saved canvas page in the history
// folder, named by its id, holding "canvas.json", one "shot-<UUID>.png" per shot, "thumb.png"
// and "rail.png". Every write, deletion and move of history files runs on one serial queue;
// reads run on the caller's thread and see either the old or the new entry, never a mix: an
// entry is put together in a hidden work folder and swapped into place whole.
//
// Readers never fail: what cannot be read counts as absent. An entry that cannot be read, and a
// save that cannot be written, are reported once to the activity log.
namespace Recents {

// One entry as the listing finds it.
struct Entry {
    QString id; // the folder's name
    QDateTime date; // when its canvas.json was last written
    QString folder; // the entry folder's path
};

// A page read back: the document (shots without a picture left out) and the shot pictures.
struct Loaded {
    Markup markup;
    ShotImages images;
};

// An entry's canvas group and the ids of the group's entries in page order.
struct GroupLookup {
    std::optional<QString> group;
    QStringList ids;
};

// --- The folder and the queue

// The history folder: the override when one is set, else $XDG_DATA_HOME/Vellum/History.
// Nothing is created.
QString folder();
// Replaces the whole history folder path (the self-check keeps a history of its own); an empty
// text removes the override.
void setFolderOverride(const QString &path);
QString folderOverride();

// The serial queue "app.vellum.history" on which every history file is written, deleted and
// moved. A caller that must know all handed-over work is on disk runs an empty task with sync().
SerialQueue &queue();

// Every entry (a direct sub-folder, not a link, that holds a canvas.json), newest first; equal
// dates by id, the greater first. A folder that cannot be listed gives an empty list.
QList<Entry> list();
// Whether the history holds an entry (as list() would list it) other than those named in
// `except`: the first such folder found answers, not every entry.
bool anyEntry(const QSet<QString> &except = {});

// --- Saving

// A new entry name: the local time as "yyyyMMdd-HHmmss", "-" and four upper-case hexadecimal
// digits from a random UUID, drawn again until no folder has that name and this process has not
// handed it out before.
QString newName();

// The thumbnail (108 px high, at most 216 px wide, the picture centred on white) and the rail
// picture (the picture itself up to 720 px wide, else scaled to 720 px wide; a picture that would
// be higher than 16384 px scaled to that height). Null images when no bitmap can be made.
QImage thumbnail(const QImage &picture);
QImage railPicture(const QImage &picture);

// Saves one page as the entry id (a new entry when id is none) and returns the entry's id, or
// none when nothing is saved: a new page while "history.paused" is on, a page none of whose shots
// has a picture under its rect, or (with wait) a save that could not be written. The work on
// the files runs on the queue; wait makes the call return after it is done. picture is the
// rendered page (a null image for none), from which thumb.png and rail.png are made; drawPicture
// (when given) draws the page's picture in its place on the queue's thread. failed (when
// given) is called with the entry's id and the reason when the entry could not be written: on the
// queue's thread, before the call returns with wait. A save not waited for that has not begun when
// a later save of the same entry is asked for is left out (failed is not called): the later one
// writes the whole page. lowered (not waited for): the write runs lowered while nobody waits behind
// it (an autosave of a canvas still open: SerialQueue::asyncLowered).
std::optional<QString> save(const Markup &markup, const ShotImages &images, const QImage &picture,
                            const std::optional<QString> &id, const std::optional<QString> &group,
                            std::optional<qint64> order, const std::optional<QDateTime> &created,
                            bool wait, std::function<void(const QString &id, const QString &reason)> failed = {},
                            std::function<QImage()> drawPicture = {}, bool lowered = false);

// One page of saveAndWait, with save's arguments.
struct PageSave {
    Markup markup;
    ShotImages images;
    QImage picture;
    std::optional<QString> id;
    std::optional<QString> group;
    std::optional<qint64> order;
    std::optional<QDateTime> created;
    std::function<void(const QString &id, const QString &reason)> failed;
    std::function<QImage()> drawPicture = nullptr;
    bool lowered = false; // see save
};
// Saves the pages as save with wait does, one answer each, and returns once all are on disk.
// Their pictures are encoded side by side, on the waiting thread and on threads of its priority
// (a quit waits for them); the entries take their places one at a time. On the main thread it
// waits as `wait` says (SerialQueue::Wait).
QList<std::optional<QString>> saveAndWait(const QList<PageSave> &pages,
                                          SerialQueue::Wait wait = SerialQueue::Wait::blocking);

// One page of saveGroup: save's arguments (but the order), and whether its content is written.
struct GroupPage {
    PageSave page;
    bool write = true;
};
// Saves the pages of a canvas group: every page of the canvas in page order, those to write as
// save does, the others (each with its entry's id) left as their entries hold them. The store
// chooses each page's "order" in the group (GroupOrder): an entry keeps the order it has while
// that still sorts in page order, and the group reads in page order (but for pages not yet
// written) after each entry swapped in, so that a kill at any moment leaves it so. An entry
// whose page is not written, and one whose page cannot be written, is given its new order by
// itself when it needs one. With `wait` the call returns once all is on disk, the writes made as
// saveAndWait makes them; without, the work goes to the queue (lowered when every page to write
// says so), where a page asked for again later is written only then. The entry id of each page to write (with wait: each page written),
// none for the others.
QList<std::optional<QString>> saveGroup(const QString &group, const QList<GroupPage> &pages,
                                        std::optional<SerialQueue::Wait> wait);

// Writes the picture as the entry's rail.png, on the queue, only while the entry exists.
void saveRailPicture(const QImage &picture, const QString &id);

// --- Reading

// The entry's page, or none when its canvas.json cannot be read or none of its shots has a
// picture that loads. Every stored mark is read, but for marks that cannot be drawn (coordinates
// not finite or out of any canvas's reach), which are left out with one line in the log. What was
// read is kept for unchangedSinceLoad().
std::optional<Loaded> load(const QString &id);
// Whether a page still is what load() last read for the entry: the same document (blank comments
// left out or not), with the group the entry has, and the order it has unless none is given (a
// group's order is the store's: saveGroup), and the entry not written or removed since. Such a
// page need not be written again: the entry on disk holds it already.
bool unchangedSinceLoad(const QString &id, const Markup &markup, const std::optional<QString> &group,
                        std::optional<qint64> order);
// Whether the entry can be opened: its canvas.json reads and at least one of its shot files is a
// regular file within the picture cap (problems reported once).
bool isReadable(const QString &id);
// A mark of the entry's present version: it changes whenever the entry is saved again (a save
// swaps a new folder into place) or removed. Empty when the entry has no canvas.json. Any thread.
QString version(const QString &id);
// The entry's small picture: its rail.png, else its thumb.png, each refused (and reported once)
// when it is not a regular file or is larger than it is written; null when neither reads. Any
// thread.
QImage smallPicture(const QString &id);
// The entry's group and its pages' ids ordered by "order" (when all have one), else by creation
// date, newest first; just [id] when the entry has no group, cannot be read or is not found.
GroupLookup group(const QString &id);
// The pages of the entry's canvas group for a canvas reopened at that entry, whose page (markup
// and images, as read) it shows already: its group, and, when the group has two or more entries,
// one page per entry in page order, the reopened one with the given markup and images and no
// picture, each other one as loaded with its small picture (entries that cannot be loaded are
// left out). An entry without a group gives no group and no pages.
struct GroupPages {
    std::optional<QString> group;
    QList<SavedPage> pages;
};
GroupPages groupPages(const QString &id, const Markup &markup, const ShotImages &images);
// The entry's creation date (kept once found).
std::optional<QDateTime> created(const QString &id);
// Every entry with its creation date (the canvas.json date where none can be read), newest first.
QList<std::pair<Entry, QDateTime>> datedEntries();
// The id of the entry's first shot (kept once found).
std::optional<QUuid> firstShotID(const QString &id);

// --- Removal

// Deletes the entry, on the queue.
void remove(const QString &id);
// Deletes the whole history folder, on the queue after every save handed over before it; returns
// when it is done. When the history folder is a link, the entries in the folder it points to are
// deleted (the link and that folder stay). What cannot be deleted stays in the history folder and
// is reported; true when no entry folder is left, and *notRemoved (when given) is how many are.
bool removeAll(int *notRemoved = nullptr);
// At start, on the queue: deletes the work folders earlier runs left behind (a clearing or a
// save that did not finish); what still cannot be deleted goes back into the history folder.
void sweepLeftovers();
// Run on the queue: moves the entry folder to the Trash (with a folder override, to a "Trash"
// folder beside it) so that restore() can bring it back; deletes it when it cannot be moved.
void trash(const QString &id, const QString &entryFolder);
// Run on the queue: moves the trashed folder of the id back to entryFolder unless something is
// there now, then calls completion on the main thread.
void restore(const QString &id, const QString &entryFolder, std::function<void()> completion);

} // namespace Recents
