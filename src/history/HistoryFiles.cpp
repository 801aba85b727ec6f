/*
 * Provides the file operations behind history entry folders on Linux: linking or copying files,
 * swapping a work folder with an entry, removing trees, and naming and sweeping hidden work
 * folders. A work folder's name holds its kind, the writing process's id and start time, the entry
 * name and a random suffix. workFolder reads these back, and sweepWorkFolders uses them to tell
 * folders a live process is still writing from leftovers. replace swaps with exchange, or renames
 * the old entry aside under a "previous" name, which a later sweep restores if a crash left it
 * there. Failures go out as strerror text through *error.
 */
#include "HistoryFiles.h"

#include "app/PngWriter.h"
#include "platform/FileWrites.h"
#include "platform/PrivateFiles.h"
#include "platform/RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace HistoryFiles {
namespace {
// Sets *error (when given) from an errno value and returns false, so callers can end with return
// failed(error, errno).
bool failed(QString *error, int code)
{
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(code));
    return false;
}

QByteArray native(const QString &path) { return QFile::encodeName(path); }

const QStringList workKinds = {QStringLiteral("staging"), QStringLiteral("removing"),
                               QStringLiteral("previous")};
const QString previousKind = QStringLiteral("previous");
} // namespace

// A hard link shares the bytes without copying them. When the link fails for any reason, the file
// is read whole, up to the picture cap and refusing symbolic links, and written as a new private
// file.
bool linkOrCopy(const QString &from, const QString &to, QString *error)
{
    if (::link(native(from).constData(), native(to).constData()) == 0)
        return true;
    const RegularFile::Contents source = RegularFile::read(from, RegularFile::pictureCap, RegularFile::Links::refuse);
    if (!source.ok()) {
        if (error)
            *error = source.error;
        return false;
    }
    return PrivateFiles::writeNew(to, source.data, error);
}

// RENAME_EXCHANGE swaps both names in one step, so after success the old entry sits under the work
// name. Only EINVAL, ENOSYS and EOPNOTSUPP mark the swap as unsupported. Any other errno is a real
// failure, and callers must not fall back on it.
bool exchange(const QString &a, const QString &b, bool *unsupported, QString *error)
{
    *unsupported = false;
    if (::renameat2(AT_FDCWD, native(a).constData(), AT_FDCWD, native(b).constData(),
                    RENAME_EXCHANGE)
        == 0)
        return true;
    const int code = errno;
    *unsupported = code == EINVAL || code == ENOSYS || code == EOPNOTSUPP;
    return failed(error, code);
}

bool replace(const QString &work, const QString &entry, QString *error)
{
    const QFileInfo existing(entry);
    // A dangling symbolic link reports exists() as false, so isSymLink keeps it from being taken
    // as a free name.
    if (!existing.exists() && !existing.isSymLink())
        return rename(work, entry, error);
    bool unsupported = false;
    if (exchange(work, entry, &unsupported, error))
        return true;
    if (!unsupported)
        return false;
    // A crash in between leaves the old entry aside, and the next sweep puts it back
    // (sweepWorkFolders).
    const QString aside = existing.dir().filePath(workName(previousKind, existing.fileName()));
    if (!rename(entry, aside, error))
        return false;
    // If moving the work folder in fails, the old entry is renamed back so the entry name is not
    // left empty.
    if (!rename(work, entry, error)) {
        rename(aside, entry);
        return false;
    }
    removeTree(aside);
    return true;
}

bool rename(const QString &from, const QString &to, QString *error)
{
    if (::rename(native(from).constData(), native(to).constData()) == 0)
        return true;
    return failed(error, errno);
}

// A symbolic link, even one to a folder, is removed as a link and not followed. A path that is
// already gone counts as removed.
bool removeTree(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    if (!info.exists() && !info.isSymLink())
        return true;
    return QFile::remove(path);
}

// The entry leaves its name in a single rename, and slow deletion happens under a hidden
// "removing" name. A crash midway therefore leaves only a work folder for the sweep. If the rename
// fails, the tree is deleted in place.
bool removeAtOnce(const QString &path)
{
    const QFileInfo info(path);
    const QString hidden = info.dir().filePath(workName(QStringLiteral("removing"), info.fileName()));
    if (rename(path, hidden))
        return removeTree(hidden);
    return removeTree(path);
}

namespace {
// A process's start, in clock ticks after boot (the 22nd field of /proc/PID/stat); none when it
// cannot be read (no such process).
std::optional<qulonglong> startOf(const QByteArray &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    // The command name, in parentheses, may hold spaces: the fields are counted after it.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // Skipping ") " puts field 3 at index 0. For "42 (a b) S 1 …", index 0 is "S", and the start
    // time is at index 19.
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    constexpr int startField = 22 - 3; // fields 1 and 2 are the id and the name
    bool ok = false;
    const qulonglong start = fields.size() > startField ? fields[startField].toULongLong(&ok) : 0;
    return ok ? std::optional(start) : std::nullopt;
}

// This process as work folders name it: "<pid>.<start>".
const QString &thisProcess()
{
    // Computed once. The start is 0 when /proc cannot be read.
    static const QString mark = [] {
        const QByteArray pid = QByteArray::number(qlonglong(::getpid()));
        return QString::fromLatin1(pid) + QLatin1Char('.') + QString::number(startOf(pid).value_or(0));
    }();
    return mark;
}

// Whether the process a work folder names still runs: the same id, started at the same time.
bool running(const QString &pid, const QString &start)
{
    const std::optional<qulonglong> now = startOf(pid.toLatin1());
    if (!now)
        return false;
    // A start of "0" means the writer could not read its own start, so only the id is checked. A
    // reused id with another start time counts as not running.
    return start == QLatin1String("0") || QString::number(*now) == start;
}

const QRegularExpression &ownedName()
{
    // The base is greedy and may hold dashes, so the suffix is the last eight hex digits. For
    // example, "1234.5678-entry-1a2b3c4d" gives id 1234, start 5678 and base "entry".
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+)\\.([0-9]+)-(.+)-[0-9a-f]{8}$"));
    return pattern;
}
const QRegularExpression &unownedName()
{
    static const QRegularExpression pattern(QStringLiteral("^(.+)-[0-9a-f]{8}$"));
    return pattern;
}
} // namespace

QString workName(const QString &kind, const QString &base)
{
    return QLatin1Char('.') + kind + QLatin1Char('-') + thisProcess() + QLatin1Char('-') + base + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::Id128).left(8);
}

std::optional<WorkFolder> workFolder(const QString &name)
{
    for (const QString &kind : workKinds) {
        const QString prefix = QLatin1Char('.') + kind + QLatin1Char('-');
        if (!name.startsWith(prefix))
            continue;
        const QString rest = name.mid(prefix.size());
        // The owned pattern is tried first because every owned name also matches the unowned one,
        // with the process mark inside its base.
        if (const QRegularExpressionMatch owned = ownedName().match(rest); owned.hasMatch())
            return WorkFolder{kind, owned.captured(3), true, running(owned.captured(1), owned.captured(2))};
        if (const QRegularExpressionMatch unowned = unownedName().match(rest); unowned.hasMatch())
            return WorkFolder{kind, unowned.captured(1), false, false};
        return std::nullopt;
    }
    return std::nullopt;
}

void sweepWorkFolders(const QString &folder, bool all)
{
    const QFileInfoList items =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &item : items) {
        const std::optional<WorkFolder> work = workFolder(item.fileName());
        // A folder counts as still being written when its owning process runs, or, if it has no
        // owner, when it was modified within the last 60 seconds.
        const bool written = work && (work->owned ? work->running
                                                  : item.lastModified().toUTC() >= QDateTime::currentDateTimeUtc().addSecs(-60));
        if (!work || (!all && written))
            continue;
        // An entry set aside by a save that never finished goes back where it was.
        const QString original = QDir(folder).filePath(work->base);
        // A "previous" folder is restored only when the entry name is free. When the entry exists,
        // the swap finished, and the folder is removed.
        if (!all && work->kind == previousKind && !QFileInfo::exists(original) && rename(item.filePath(), original))
            continue;
        removeTree(item.filePath());
    }
}

QStringList entryFolders(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Names starting with a dot belong to work folders and are never entries.
    names.removeIf([](const QString &name) { return name.startsWith(QLatin1Char('.')); });
    return names;
}

void putBack(const QString &from, const QString &to)
{
    if (!QFileInfo::exists(to) && rename(from, to))
        return;
    PrivateFiles::makeFolder(to);
    // When the target exists, only subfolders it lacks are moved across. rmdir then removes the
    // source only if it ended up empty.
    for (const QString &name : QDir(from).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(name);
        if (!QFileInfo::exists(target))
            rename(QDir(from).filePath(name), target);
    }
    QDir().rmdir(from);
}

QByteArray pngData(const QImage &picture)
{
    return PngWriter::encode(picture);
}

} // namespace HistoryFiles
