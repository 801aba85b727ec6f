#include "EntryWriter.h"

#include "HistoryFiles.h"
#include "app/ActivityLog.h"
#include "platform/FileWrites.h"
#include "platform/PrivateFiles.h"
#include "Recents.h"
#include "RecentsState.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/WorkerPriority.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {
using namespace Recents::detail;

const QString thumbFile = QStringLiteral("thumb.png");
const QString railFile = QStringLiteral("rail.png");

QString megabytes(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }

// Pictures are written only as files the reader takes back (the history reads them within
// RegularFile's picture caps): a larger shot would leave the page without its picture.
bool writePng(const QString &path, const QImage &picture, QString *error)
{
    const QByteArray png = HistoryFiles::pngData(picture);
    if (png.isEmpty())
        return true; // a picture that cannot be encoded is left out
    if (png.size() > RegularFile::pictureCap) {
        if (error)
            *error = QStringLiteral("a picture of it takes more than the %1 MB a picture in the history can take")
                         .arg(megabytes(RegularFile::pictureCap));
        return false;
    }
    return PrivateFiles::writeNew(path, png, error);
}

bool fitsAShot(QSize pixels, QString *error)
{
    if (qint64(pixels.width()) * pixels.height() <= RegularFile::picturePixelCap)
        return true;
    if (error)
        *error = QStringLiteral("one of its shots has more than the %1 million pixels a picture in the history can have")
                     .arg(RegularFile::picturePixelCap / 1000000);
    return false;
}

// Gives the work folder the entry's existing copy of a file, when there is one.
bool carryOver(const QString &entry, const QString &work, const QString &name, QString *error)
{
    const QString from = entry + QLatin1Char('/') + name;
    if (!QFileInfo(from).isFile())
        return true;
    return HistoryFiles::linkOrCopy(from, work + QLatin1Char('/') + name, error);
}
} // namespace

bool EntryWriter::run(QString *why) const
{
    // Encoding a large shot takes seconds of a processor: the history's thread yields to the
    // main thread meanwhile.
    WorkerPriority::lowerThisThread();
    QString error;
    const auto fail = [&](const QString &reason, const QString &detail = QString()) {
        report(QStringLiteral("could not save %1: %2%3").arg(name, reason, detail));
        if (why)
            *why = reason;
        return false;
    };
    const auto json = document.encode(&error);
    const QString entry = historyFolder + QLatin1Char('/') + name;
    if (!json)
        return fail(error);
    // The reader takes no canvas.json past this cap (readSaved): a larger one would lose the
    // whole page, so the entry stays as it was and the canvas keeps the edit.
    if (json->size() > RegularFile::documentCap)
        return fail(QStringLiteral("its marks and comments take more than the %1 MB a page can hold")
                        .arg(megabytes(RegularFile::documentCap)),
                    QStringLiteral(" (%1 bytes; the cap is %2)").arg(json->size()).arg(RegularFile::documentCap));
    static bool swept = false;
    if (!PrivateFiles::makeFolder(historyFolder))
        return fail(QStringLiteral("the history folder (%1) cannot be made")
                        .arg(ActivityLog::fileWords(historyFolder + QLatin1Char('/'))));
    if (!swept) {
        swept = true;
        HistoryFiles::sweepWorkFolders(historyFolder);
    }
    const QString work =
        historyFolder + QLatin1Char('/') + HistoryFiles::workName(QStringLiteral("staging"), name);
    if (::mkdir(QFile::encodeName(work).constData(), 0700) != 0)
        return fail(QStringLiteral("the work folder cannot be made (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    QList<QPair<QString, QRect>> written;
    const bool ok = stage(work, entry, &written, &error)
        && PrivateFiles::writeNew(work + QLatin1Char('/') + canvasFile, *json, &error)
        && commit(work, entry, &error);
    HistoryFiles::removeTree(work); // after a swap it holds the old entry
    if (!ok)
        return fail(error);
    FileWrites::syncFolder(historyFolder);
    {
        // Only now is the crop on disk; a failed save leaves the earlier record in force.
        State &s = state();
        std::lock_guard guard(s.lock);
        for (const auto &[path, crop] : written)
            s.writtenRects.insert(path, crop);
    }
    prune(group);
    return true;
}

bool EntryWriter::stage(const QString &work, const QString &entry,
                        QList<QPair<QString, QRect>> *written, QString *error) const
{
    for (const ShotFile &shot : shots) {
        const QString path = entry + QLatin1Char('/') + shot.name;
        if (cached(&State::writtenRects, path) == shot.crop && QFileInfo(path).isFile()) {
            if (!HistoryFiles::linkOrCopy(path, work + QLatin1Char('/') + shot.name, error))
                return false;
            continue;
        }
        if (!fitsAShot(shot.crop.size(), error))
            return false;
        // An uncropped shot is written from its own pixels: a copy of a large picture would
        // double what it holds while the PNG is made.
        const QImage saved = shot.crop == shot.picture.rect() ? shot.picture : shot.picture.copy(shot.crop);
        if (!writePng(work + QLatin1Char('/') + shot.name, saved, error))
            return false;
        written->append({path, shot.crop});
    }
    if (picture.isNull())
        return carryOver(entry, work, thumbFile, error) && carryOver(entry, work, railFile, error);
    return writePng(work + QLatin1Char('/') + thumbFile, Recents::thumbnail(picture), error)
        && writePng(work + QLatin1Char('/') + railFile, Recents::railPicture(picture), error);
}

bool EntryWriter::commit(const QString &work, const QString &entry, QString *error) const
{
    FileWrites::syncFolder(work);
    const QFileInfo existing(entry);
    if (!existing.exists() && !existing.isSymLink())
        return HistoryFiles::rename(work, entry, error);
    bool unsupported = false;
    if (HistoryFiles::exchange(work, entry, &unsupported, error))
        return true;
    if (!unsupported)
        return false;

    // No folder swap on this file system: the old entry steps aside under a hidden name, the
    // new one takes its place, then the old one goes. A crash in between leaves the old entry
    // aside, and the next save puts it back (HistoryFiles::sweepWorkFolders).
    const QString aside = historyFolder + QLatin1Char('/') + HistoryFiles::workName(QStringLiteral("previous"), name);
    if (!HistoryFiles::rename(entry, aside, error))
        return false;
    if (!HistoryFiles::rename(work, entry, error)) {
        HistoryFiles::rename(aside, entry);
        return false;
    }
    HistoryFiles::removeTree(aside);
    return true;
}
