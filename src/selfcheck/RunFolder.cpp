/*
 * Decides whether a self-check run may use a folder for its pictures and history, making the
 * folder when it is absent and leaving a marker file in any folder it makes or finds empty.
 * prepare accepts a new folder, or one whose history subfolder is absent or empty. An existing
 * history is accepted only where the marker file is present, and a history that is a symbolic link
 * is refused.
 */
#include "RunFolder.h"

#include "platform/FileWrites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace RunFolder {
namespace {
bool isEmptyFolder(const QString &path)
{
    return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void mark(const QString &folder)
{
    FileWrites::replaceAtomically(folder + QLatin1Char('/') + QLatin1String(markName),
                                  "Made by a Quillet self-check run; its history subfolder is deleted by the next run.\n");
}
} // namespace

bool prepare(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists()) {
        // A failure (a file in the way, no permission) is ignored: pictures are then missing.
        if (QDir().mkpath(folder))
            mark(folder);
        return true;
    }
    // An existing empty folder is marked as well, so that a later run accepts the history this run
    // leaves in it.
    if (info.isDir() && !info.isSymLink() && isEmptyFolder(folder))
        mark(folder);
    const QString history = folder + QStringLiteral("/history");
    const QFileInfo historyInfo(history);
    if (historyInfo.isSymLink())
        return false;
    if (!historyInfo.exists() || (historyInfo.isDir() && isEmptyFolder(history)))
        return true;
    return QFileInfo(folder + QLatin1Char('/') + QLatin1String(markName)).isFile();
}

} // namespace RunFolder
