/*
 * Holds the history's process-wide State and the helpers built on it. These cover logging that
 * reports each problem once, validating entry names, reading an entry's canvas.json through a
 * small cache of decoded documents, and a bounded, oldest-first record of the pages load() read.
 * Every access to State takes its mutex, and the lock is released before slow work such as logging
 * or decoding.
 */
#include "RecentsState.h"

#include "Recents.h"
#include "EntryFacts.h"
#include "app/ActivityLog.h"

#include "platform/RegularFile.h"

namespace Recents::detail {

State &state()
{
    static State *s = new State; // never destroyed: queued work may still use it at exit
    return *s;
}

// The key is recorded under the lock, but the message is written after releasing it, so logging
// never runs while the lock is held.
void reportOnce(const QString &key, const QString &message)
{
    {
        State &s = state();
        std::lock_guard guard(s.lock);
        if (s.reported.contains(key))
            return;
        s.reported.insert(key);
    }
    report(message);
}

void report(const QString &message) { activityLog(QStringLiteral("history: ") + message); }

void reportDamage(const QString &id, const QString &message)
{
    // Including the entry's version in the key means a rewritten entry can be reported again.
    reportOnce(QStringLiteral("damaged:") + id + QLatin1Char('@') + version(id), message);
}

bool isEntryName(const QString &id)
{
    // These rules make entryFolder always resolve to one direct child of the history folder.
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..")
        && !id.contains(QLatin1Char('/')) && !id.contains(QChar(0));
}

QString entryFolder(const QString &id) { return folder() + QLatin1Char('/') + id; }

std::optional<Saved> readSaved(const QString &id)
{
    if (!isEntryName(id))
        return std::nullopt;
    const RegularFile::Contents file = RegularFile::read(entryFolder(id) + QLatin1Char('/') + canvasFile,
                                                         RegularFile::documentCap, RegularFile::Links::refuse);
    if (!file.ok()) {
        // A folder without its document is no entry (yet, or any more): a save puts a new
        // entry's folder in place whole, and asks after it before that; nothing is damaged.
        if (file.status == RegularFile::Status::missing)
            return std::nullopt;
        reportDamage(id, QStringLiteral("entry %1 has no readable canvas.json (%2)").arg(id, file.error));
        return std::nullopt;
    }
    {
        State &s = state();
        std::lock_guard guard(s.lock);
        // A hit needs both the same id and byte-identical file text, so a rewritten document is
        // decoded anew.
        for (const auto &[entry, read] : std::as_const(s.decoded))
            if (entry == id && read.first == file.data)
                return read.second;
    }
    // Decoding runs outside the lock. Two threads may decode the same entry, but removeIf keeps
    // only one cached copy per id.
    QString error;
    auto saved = Saved::decode(file.data, &error);
    if (!saved) {
        reportDamage(id, QStringLiteral("entry %1 is unreadable: %2").arg(id, error));
        return saved;
    }
    State &s = state();
    std::lock_guard guard(s.lock);
    s.decoded.removeIf([&](const auto &kept) { return kept.first == id; });
    s.decoded.append({id, {file.data, *saved}});
    // Drops the oldest entries first, keeping the newest keptDecoded.
    while (s.decoded.size() > keptDecoded)
        s.decoded.removeFirst();
    return saved;
}

void rememberRead(const QString &id, const ReadPage &page)
{
    State &s = state();
    std::lock_guard guard(s.lock);
    // A re-read moves the id to the end, so eviction below removes the least recently read page.
    if (s.readPages.contains(id))
        s.readOrder.removeOne(id);
    s.readPages.insert(id, page);
    s.readOrder.append(id);
    while (s.readOrder.size() > keptReads)
        s.readPages.remove(s.readOrder.takeFirst());
}

void keepReadPage(const QString &id, const QString &before, qint64 order)
{
    const QString now = version(id);
    State &s = state();
    std::lock_guard guard(s.lock);
    const auto it = s.readPages.find(id);
    // A version other than `before` means the entry changed in some other way meanwhile, so the
    // remembered read is left untouched.
    if (it == s.readPages.end() || it->version != before)
        return;
    it->version = now;
    it->order = order;
}

std::optional<QDateTime> savedCreated(const QString &id)
{
    // A page's date never changes, and no two entries of a run have the same name.
    if (const auto date = cached(&State::createdCache, id))
        return date;
    if (const std::optional<EntryFacts> facts = entryFacts(id))
        return facts->created;
    return std::nullopt;
}

} // namespace Recents::detail
