/*
 * Replaces the contents of an install folder with those of a gzipped tar archive, using the
 * system's tar. install writes the archive into the folder, lists it and checks every member name,
 * unpacks it into a staging folder, then moves the current entries into a previous folder and the
 * staged ones in their place. On a failed move it moves back what it had moved. Names starting
 * with ".update-" belong to these working files: they are never moved and an archive may not
 * contain them. cleanUp runs before and after, so leftovers from an earlier run are removed.
 */
#include "UpdateInstaller.h"

#include "platform/FileWrites.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace UpdateInstaller {
namespace {
const QString stagingName = QStringLiteral(".update-new");
const QString previousName = QStringLiteral(".update-old");
const QString archiveName = QStringLiteral(".update-archive.tar.gz");

// Waits up to 10 s for tar to start and 5 min for it to finish; a crash or non-zero exit becomes
// an error carrying tar's standard error on one line. Standard output is read only after tar has
// finished.
bool runTar(const QStringList &args, QByteArray *out, QString *error)
{
    QProcess tar;
    tar.start(QStringLiteral("tar"), args);
    if (!tar.waitForStarted(10000)) {
        *error = QStringLiteral("tar could not be started");
        return false;
    }
    tar.closeWriteChannel();
    if (!tar.waitForFinished(300000) || tar.exitStatus() != QProcess::NormalExit
        || tar.exitCode() != 0) {
        *error = QStringLiteral("tar failed: ")
                 + QString::fromLocal8Bit(tar.readAllStandardError()).simplified();
        return false;
    }
    if (out)
        *out = tar.readAllStandardOutput();
    return true;
}

// Every member must stay inside the folder it is unpacked into.
bool checkMembers(const QByteArray &listing, QString *error)
{
    // The listing has one member per line; a member is refused if it is absolute or has ".."
    // anywhere in its path, for example "a/../../b".
    bool hasMarker = false;
    for (const QByteArray &line : listing.split('\n')) {
        if (line.isEmpty())
            continue;
        const QString name = QString::fromUtf8(line);
        if (name.startsWith(QLatin1Char('/'))
            || name.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
            *error = QStringLiteral("the archive names a file outside its folder: ") + name;
            return false;
        }
        // A listing may prefix members with "./": for "./bin/app" the top name is "bin", not ".".
        QString top = name.section(QLatin1Char('/'), 0, 0, QString::SectionSkipEmpty);
        if (top == QLatin1String(".") )
            top = name.section(QLatin1Char('/'), 1, 1, QString::SectionSkipEmpty);
        if (top.startsWith(QLatin1String(".update-"))) {
            *error = QStringLiteral("the archive holds a reserved name: ") + top;
            return false;
        }
        hasMarker = hasMarker || top == markerName;
    }
    if (!hasMarker) {
        *error = QStringLiteral("the archive is not an install folder (no %1)").arg(markerName);
        return false;
    }
    return true;
}

QStringList entries(const QDir &dir)
{
    // Hidden and system entries are included so that dot files move too; the reserved working
    // names are dropped so they stay where they are.
    QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                      | QDir::NoDotAndDotDot);
    names.removeIf([](const QString &n) { return n.startsWith(QLatin1String(".update-")); });
    return names;
}

// Stops at the first rename that fails; `moved` then holds exactly the names that did move, which
// is what the rollback moves back.
bool moveAll(const QDir &from, const QDir &to, const QStringList &names, QStringList *moved)
{
    for (const QString &name : names) {
        if (!QDir().rename(from.filePath(name), to.filePath(name)))
            return false;
        moved->append(name);
    }
    return true;
}

void cleanUp(const QDir &folder)
{
    QDir(folder.filePath(stagingName)).removeRecursively();
    QDir(folder.filePath(previousName)).removeRecursively();
    QFile::remove(folder.filePath(archiveName));
}
} // namespace

QString defaultInstallFolder()
{
    // For an executable in "<root>/bin" the result is "<root>"; otherwise it is the executable's
    // own folder.
    QDir dir(QCoreApplication::applicationDirPath());
    if (dir.dirName() == QLatin1String("bin"))
        dir.cdUp();
    return dir.absolutePath();
}

bool canReplace(const QString &folder)
{
    // Only a writable directory that already holds markerName counts as an install folder.
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable()
           && QFileInfo::exists(QDir(folder).filePath(markerName));
}

bool install(const QByteArray &archive, const QString &folderPath, QString *error)
{
    // `error` may be null; messages then go into a local string that is discarded.
    QString ignored;
    if (!error)
        error = &ignored;
    if (!canReplace(folderPath)) {
        *error = QStringLiteral("the install folder is not ours to replace: ") + folderPath;
        return false;
    }
    const QDir folder(folderPath);
    cleanUp(folder);
    const QString archivePath = folder.filePath(archiveName);
    QString why;
    if (!FileWrites::replaceAtomically(archivePath, archive, &why)) {
        *error = QStringLiteral("could not write ") + archivePath + QStringLiteral(": ") + why;
        cleanUp(folder);
        return false;
    }

    QByteArray listing;
    const QDir staging(folder.filePath(stagingName));
    // The && chain stops at the first failure, so nothing is unpacked unless the listing passed
    // checkMembers. Extraction uses --no-same-owner so the files are owned by the current user
    // rather than by the owners recorded in the archive.
    const bool unpacked = runTar({QStringLiteral("-tzf"), archivePath}, &listing, error)
                          && checkMembers(listing, error) && folder.mkdir(stagingName)
                          && runTar({QStringLiteral("-xzf"), archivePath, QStringLiteral("-C"),
                                     staging.path(), QStringLiteral("--no-same-owner")},
                                    nullptr, error);
    if (!unpacked) {
        cleanUp(folder);
        return false;
    }

    const QDir previous(folder.filePath(previousName));
    folder.mkdir(previousName);
    QStringList movedOut;
    QStringList movedIn;
    if (!moveAll(folder, previous, entries(folder), &movedOut)
        || !moveAll(staging, folder, entries(staging), &movedIn)) {
        *error = QStringLiteral("could not swap the files of ") + folderPath;
        // The rollback runs in reverse order: staged entries leave the folder first, so the old
        // entries can return under their own names without clashing.
        QStringList back;
        moveAll(folder, staging, movedIn, &back);
        back.clear();
        moveAll(previous, folder, movedOut, &back);
        cleanUp(folder);
        return false;
    }
    cleanUp(folder);
    return true;
}

} // namespace UpdateInstaller
