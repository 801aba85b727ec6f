#pragma once
#include <QByteArray>
#include <QString>

#include <functional>

// Writing files so that a reader never sees half of one and nothing is overwritten unasked.
// Each returns false (or an empty path) on failure and then, when given, sets *error to the
// system's reason.
//
// Every file the application writes goes through here: each write is checked to its last byte,
// flushed to the disk and closed with its result checked (a full disk often shows only there),
// and a file replaced stays as it was until the new one is whole. Qt's QSaveFile is not used: in
// Qt 6.4 its commit() can answer true when the last buffered write failed for want of space,
// leaving an empty file in place of the old one.
namespace FileWrites {

// Files made for others to open (exports) are 0644 before the umask; the application's own
// files use PrivateFiles, which passes ownerOnly.
constexpr int sharedMode = 0644;
constexpr int ownerOnly = 0600;

// Creates the file (it must not exist), writes the bytes and flushes them to the disk.
bool writeSynced(const QString &path, const QByteArray &bytes, QString *error = nullptr, int mode = sharedMode);
// Writes the bytes to a temporary name beside path, then renames it into place (replacing what
// was there).
bool replaceAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                       int mode = sharedMode);
// The file a write of path should replace: path itself, or, when path is a symbolic link, the
// file the link leads to (through every link), so that a link a user keeps there (a dotfile
// manager's) stays a link. A dangling link leads to where its target would be.
QString linkTarget(const QString &path);
// Flushes a folder's list of names to the disk.
void syncFolder(const QString &path);
// Writes the bytes whole under a hidden temporary name in folder, then gives the file the first
// name of nameFor(1), nameFor(2), ... that nobody holds, in one step that never replaces a file
// (a name taken meanwhile by someone else moves on to the next number). Returns the new file's
// path; empty on failure, with the temporary file gone.
QString writeNew(const QString &folder, const std::function<QString(int n)> &nameFor, const QByteArray &bytes,
                 QString *error = nullptr);

} // namespace FileWrites
