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
#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>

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
    return write(why, nullptr);
}

QList<bool> EntryWriter::runTogether(const QList<EntryWriter> &writers, QList<QString> *whys)
{
    const qsizetype count = writers.size();
    QList<bool> written(count, false);
    *whys = QList<QString>(count);
    if (count == 0)
        return written;
    // Threads made by the first caller, the main thread waiting for a quit's saves: they keep its
    // priority; unused ones go after the pool's usual 30 s.
    static QThreadPool *helpers = WorkerPriority::processPool("history writes waited for", 3);

    // The pictures being encoded at once: a writer waits until those in hand leave room for its
    // own, or until none are left (a larger one then goes alone).
    constexpr qint64 pixelBudget = 64'000'000;
    std::mutex budgetLock;
    std::condition_variable budgetFreed;
    qint64 inHand = 0;
    std::mutex oneAtATime;
    std::atomic<qsizetype> next{0};
    bool *answers = written.data();
    QString *reasons = whys->data();
    const auto work = [&] {
        for (qsizetype i = next++; i < count; i = next++) {
            const qint64 pixels = writers[i].pixels();
            {
                std::unique_lock hold(budgetLock);
                budgetFreed.wait(hold, [&] { return inHand == 0 || inHand + pixels <= pixelBudget; });
                inHand += pixels;
            }
            answers[i] = writers[i].write(&reasons[i], &oneAtATime);
            {
                std::lock_guard hold(budgetLock);
                inHand -= pixels;
            }
            budgetFreed.notify_all();
        }
    };
    // The history folder is made and swept before any work folder is.
    writers.first().readyFolder();
    const int started = int(std::min<qsizetype>(count - 1, helpers->maxThreadCount()));
    QSemaphore done;
    for (int h = 0; h < started; ++h)
        helpers->start([&] {
            work();
            done.release();
        });
    work();
    done.acquire(started);
    return written;
}

bool EntryWriter::readyFolder() const
{
    static std::mutex once;
    static bool swept = false;
    std::lock_guard hold(once);
    if (!PrivateFiles::makeFolder(historyFolder))
        return false;
    if (!swept) {
        swept = true;
        HistoryFiles::sweepWorkFolders(historyFolder);
    }
    return true;
}

qint64 EntryWriter::pixels() const
{
    qint64 sum = qint64(picture.width()) * picture.height();
    for (const ShotFile &shot : shots)
        sum += qint64(shot.crop.width()) * shot.crop.height();
    return sum;
}

bool EntryWriter::write(QString *why, std::mutex *oneAtATime) const
{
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
    if (!readyFolder())
        return fail(QStringLiteral("the history folder (%1) cannot be made")
                        .arg(ActivityLog::fileWords(historyFolder + QLatin1Char('/'))));
    const QString work =
        historyFolder + QLatin1Char('/') + HistoryFiles::workName(QStringLiteral("staging"), name);
    if (::mkdir(QFile::encodeName(work).constData(), 0700) != 0)
        return fail(QStringLiteral("the work folder cannot be made (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    QList<QPair<QString, QRect>> written;
    bool ok = stage(work, entry, &written, &error)
        && PrivateFiles::writeNew(work + QLatin1Char('/') + canvasFile, *json, &error);
    // The waits for the disk stay outside the turns, so that writers side by side share them.
    if (ok)
        FileWrites::syncFolder(work);
    const auto inTurn = [oneAtATime](const auto &step) {
        std::unique_lock<std::mutex> turn;
        if (oneAtATime)
            turn = std::unique_lock(*oneAtATime);
        return step();
    };
    ok = ok && inTurn([&] { return commit(work, entry, &error); });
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
    inTurn([&] {
        prune(group);
        return true;
    });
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
