#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

// File operations the history is built from (besides those of FileWrites). Each returns false on failure and then, when given,
// sets *error to the system's reason.
namespace HistoryFiles {

// A second name for an existing file (a copy where links are not possible).
bool linkOrCopy(const QString &from, const QString &to, QString *error = nullptr);
// Swaps two paths in one step. Sets *unsupported when the file system cannot do it.
bool exchange(const QString &a, const QString &b, bool *unsupported, QString *error = nullptr);
// Puts the folder `work` in the place of the folder `entry` in one step (the old entry then is at
// `work`), or makes it the entry when there is none. Where the file system cannot swap folders,
// the old entry steps aside under a hidden name first, and goes once the new one is in place.
bool replace(const QString &work, const QString &entry, QString *error = nullptr);
// Renames from to to; fails when to exists (unless it is an empty folder).
bool rename(const QString &from, const QString &to, QString *error = nullptr);
// Deletes a file, or a folder with everything in it (links are removed, never followed).
bool removeTree(const QString &path);
// Takes the path away at once by renaming it to a hidden name beside it, then deletes it; when
// it cannot be renamed, deletes it where it is.
bool removeAtOnce(const QString &path);
// Hidden names of work folders: "." + kind + "-" + the process that writes it (its id and start
// time) + "-" + base + "-" + a random suffix of eight hexadecimal digits.
QString workName(const QString &kind, const QString &base);
// A work folder's name taken apart: its kind and base, and whether it names its process and that
// process still runs. None for a name that is not a work folder's.
struct WorkFolder {
    QString kind;
    QString base;
    bool owned = false; // an earlier build named none
    bool running = false;
};
std::optional<WorkFolder> workFolder(const QString &name);
// Deletes the work folders in the folder that no running process writes (every one with all),
// except that an entry set aside whose place is still free is put back. A folder that does not
// name its process (an earlier build's) is taken for written while it is younger than a minute.
void sweepWorkFolders(const QString &folder, bool all = false);
// The entry folders in folder: its sub-folders that are not hidden work folders.
QStringList entryFolders(const QString &folder);
// Moves the sub-folders left in from (a folder being deleted) back into to, each under its own
// name where that is free, then deletes from when it is empty.
void putBack(const QString &from, const QString &to);
// The PNG form of a picture; empty when it cannot be encoded.
QByteArray pngData(const QImage &picture);

} // namespace HistoryFiles
