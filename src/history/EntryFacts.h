#pragma once
#include "RecentsSaved.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>

namespace Recents::detail {

// The small values of an entry's canvas.json that listing, sorting and grouping need, without
// its marks: a page document runs to 16 MB, and decoding one takes a good part of a second.
struct EntryFacts {
    QDateTime created;
    std::optional<QString> group;
    std::optional<qint64> order;
    double pixelScale = 1;
    std::optional<QHash<QString, double>> scales;
    std::optional<QUuid> firstShot; // none: the page has no shot
    // The shot files the page names: one per key of "scales", else the older entries' one
    // "shot.png" (when it has a shot).
    QStringList shotFiles() const;

    static EntryFacts of(const Saved &saved);
};

// The file identity of an entry's canvas.json: device, inode, modification time and size. A save
// swaps a new file into place, so every save changes it. Empty when there is no such file.
struct FileIdentity {
    QString text;
    bool operator==(const FileIdentity &) const = default;
};

// Reads the facts from the two ends of the document's text: `head` is its beginning, `tail` its
// end (each the whole text when the file is short). They are found without
// decoding the marks in the two layouts written: the small values first and the marks last (each
// page's shots before its marks), and the keys in alphabetical order, where the shots, the
// "order", "pixelScale" and "scales" come after the marks, at the end. None for a text in neither
// layout (or one the two ends do not hold): the caller decodes the whole document then.
std::optional<EntryFacts> scanFacts(const QByteArray &head, const QByteArray &tail);

// The facts of a whole document's text and the text of its "markup" value, found as scanFacts
// finds them; none for a text in another layout.
std::optional<std::pair<EntryFacts, QByteArray>> scanWhole(const QByteArray &text);

// The entry's facts: kept per entry and file identity, read from the file's two ends, else (a
// document in another layout) from the whole document. None when its canvas.json is missing, none
// and reported once when it cannot be read. Any thread.
std::optional<EntryFacts> entryFacts(const QString &id);

// How many bytes of each end scanFacts is given.
constexpr qsizetype factsWindow = 64 * 1024;

} // namespace Recents::detail
