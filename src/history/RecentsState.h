#pragma once
#include "RecentsSaved.h"

#include <QDateTime>
#include <QHash>
#include <QRect>
#include <QSet>
#include <QString>
#include <QUuid>

#include <mutex>
#include <optional>

// Process-wide state of the history, shared by its parts. Every field is used under the lock.
namespace Recents::detail {

// What load() last read for an entry, and the entry's version then.
struct ReadPage {
    Markup markup;
    std::optional<QString> group;
    std::optional<qint64> order;
    QString version;
};

struct State {
    std::mutex lock;
    QString folderOverride;
    QSet<QString> handedOutNames; // names newName() gave out
    QHash<QString, QDateTime> createdCache; // entry id -> when the page was captured
    QHash<QString, QUuid> firstShotCache; // entry id -> its first shot's id
    QHash<QString, QRect> writtenRects; // shot picture path -> the crop it holds on disk
    // entry id -> the number of the latest save asked for of it, while one is to be done
    QHash<QString, quint64> latestSave;
    quint64 savesAsked = 0;
    QHash<QString, QString> trashed; // entry id -> where its folder went
    QSet<QString> reported; // problems already in the activity log
    QHash<QString, ReadPage> readPages; // entry id -> what load() last read
    QList<QString> readOrder; // the ids of readPages, the oldest read first
    // The documents decoded last, with the text they were decoded from: a reopen reads its
    // entry's document for the page, its group and its date, and decoding a page of tens of
    // thousands of marks takes half a second each time (reading and comparing its text, a few
    // milliseconds).
    QList<std::pair<QString, std::pair<QByteArray, Saved>>> decoded; // (id, (text, document)), newest last
    // Marks that made a page past the document cap, with the bytes of their text (EntryWriter).
    QList<std::pair<Markup, qint64>> refusedMarks;
};

// Pages read are remembered for this many entries, the latest reads.
constexpr qsizetype keptReads = 64;
// Decoded documents kept.
constexpr qsizetype keptDecoded = 4;

State &state();

// A value of one of the state's maps, read and written under the lock.
template <typename V>
std::optional<V> cached(QHash<QString, V> State::*map, const QString &key)
{
    State &s = state();
    std::lock_guard guard(s.lock);
    const auto it = (s.*map).constFind(key);
    return it == (s.*map).constEnd() ? std::nullopt : std::optional<V>(*it);
}
template <typename V>
void cache(QHash<QString, V> State::*map, const QString &key, const V &value)
{
    State &s = state();
    std::lock_guard guard(s.lock);
    (s.*map).insert(key, value);
}

// Writes "history: " and the message to the activity log the first time key is reported.
void reportOnce(const QString &key, const QString &message);
// Writes "history: " and the message to the activity log.
void report(const QString &message);
// Reports what is wrong with an entry: one line for each version of the entry, whatever else its
// readers find wrong with it after that (a damaged page would otherwise be told once for its
// document or shots, once more for not opening, and once for each small picture).
void reportDamage(const QString &id, const QString &message);

// Whether the text can name an entry: one folder name inside the history folder.
bool isEntryName(const QString &id);
// The folder of the entry with that id (no check).
QString entryFolder(const QString &id);
// The entry's page document; none when it is missing (no entry, nothing said), none and reported
// once when it cannot be read. The last few decoded are kept, and used again while their files
// hold the same text.
std::optional<Saved> readSaved(const QString &id);

// Keeps what load() read for the entry (the latest keptReads entries).
void rememberRead(const QString &id, const ReadPage &page);
// The entry, read at version `before`, was given a new order and nothing else: what was read is
// what it holds still.
void keepReadPage(const QString &id, const QString &before, qint64 order);

// The creation date of a saved entry: the cached one, else the one in its canvas.json (read from
// its start, EntryFacts). Nothing is stored.
std::optional<QDateTime> savedCreated(const QString &id);

// Deletes the newest-30 overflow after a save, keeping every entry of the group.
void prune(const std::optional<QString> &group);

constexpr int keptEntries = 30;
inline const QString canvasFile = QStringLiteral("canvas.json");

// The largest rail.png written (railPicture) and read back (smallPicture): one the reader finds
// larger is damaged.
constexpr int railMaxWidth = 720;
constexpr int railMaxHeight = 16384;

} // namespace Recents::detail
