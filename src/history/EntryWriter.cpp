#include "EntryWriter.h"

#include "HistoryFiles.h"
#include "app/PngWriter.h"
#include "app/ActivityLog.h"
#include "document/MarkupJson.h"
#include "platform/FileWrites.h"
#include "platform/PrivateFiles.h"
#include "Recents.h"
#include "RecentsState.h"
#include "SerialQueue.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/WorkerPriority.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <mutex>
#include <condition_variable>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {
using namespace Recents::detail;

const QString thumbFile = QStringLiteral("thumb.png");
const QString railFile = QStringLiteral("rail.png");

constexpr qint64 sweepEveryMs = 10000;

QString megabytes(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }

// The bytes of an encoding, refused once someone waits behind the lowered task that encodes: the
// encoder then gives up at once instead of finishing a picture at the lowered priority. (The PNG
// library says "libpng error: Write Error" on standard error as it gives up, past the toolkit's
// messages: no handler of ours can leave that line out.)
class StoppableBuffer : public QBuffer
{
public:
    using QBuffer::QBuffer;

protected:
    qint64 writeData(const char *data, qint64 length) override
    {
        if (SerialQueue::stopAsked())
            return -1;
        return QBuffer::writeData(data, length);
    }
};

// The PNG bytes of a picture; empty when it cannot be encoded or the encoding was stopped.
QByteArray pngData(const QImage &picture)
{
    if (!SerialQueue::runsLowered())
        return HistoryFiles::pngData(picture);
    QByteArray bytes;
    StoppableBuffer buffer(&bytes);
    return buffer.open(QIODevice::WriteOnly) && PngWriter::write(picture, &buffer) ? bytes : QByteArray();
}

// Pictures are written only as files the reader takes back (the history reads them within
// RegularFile's picture caps): a larger shot would leave the page without its picture.
bool writePng(const QString &path, const QImage &picture, QString *error)
{
    const QByteArray png = pngData(picture);
    if (SerialQueue::stopAsked())
        return false;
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

// Marks whose text was found to make a page past the document cap, with the size of that text:
// the latest few, compared by value (a page's copies share their marks, so that is cheap).
constexpr qsizetype keptRefusals = 4;
std::optional<qint64> refusedMarksBytes(const Markup &markup)
{
    State &s = state();
    std::lock_guard guard(s.lock);
    for (const auto &[marks, bytes] : std::as_const(s.refusedMarks))
        if (marks == markup)
            return bytes;
    return std::nullopt;
}
void rememberRefused(const Markup &markup, qint64 bytes)
{
    State &s = state();
    std::lock_guard guard(s.lock);
    s.refusedMarks.removeIf([&](const auto &kept) { return kept.first == markup; });
    s.refusedMarks.append({markup, bytes});
    while (s.refusedMarks.size() > keptRefusals)
        s.refusedMarks.removeFirst();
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

std::function<void()> EntryWriter::afterSwap;

namespace {
std::atomic<int> encodings{0};
}

int EntryWriter::marksEncoded() { return encodings.load(); }

bool EntryWriter::fail(QString *why, const QString &reason, const QString &detail) const
{
    report(QStringLiteral("could not save %1: %2%3").arg(name, reason, detail));
    if (why)
        *why = reason;
    return false;
}

bool EntryWriter::run(QString *why, bool *stopped) const
{
    const std::optional<Staged> staged = stageAll(why, !SerialQueue::runsLowered());
    if (!staged) {
        if (stopped)
            *stopped = SerialQueue::stopAsked();
        return false;
    }
    if (!swapIn(*staged, why))
        return false;
    prune(group);
    return true;
}

QList<bool> EntryWriter::runTogether(const QList<EntryWriter> &writers, QList<QString> *whys)
{
    QList<EntryStep> steps;
    for (const EntryWriter &writer : writers)
        steps << EntryStep{writer, writer.name, writer.historyFolder, writer.group, writer.document.order, false};
    return runSteps(steps, whys, 3);
}

bool EntryWriter::readyFolder() const
{
    static std::mutex lock;
    static QElapsedTimer sinceSwept; // not started until the first sweep
    std::lock_guard hold(lock);
    if (!PrivateFiles::makeFolder(historyFolder))
        return false;
    // Work folders no running copy writes are swept at the first save, and again at saves later
    // on: a copy that was writing as this one started may have been killed since.
    if (!sinceSwept.isValid() || sinceSwept.hasExpired(sweepEveryMs)) {
        sinceSwept.start();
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

std::optional<EntryWriter::Staged> EntryWriter::stageAll(QString *why, bool beside) const
{
    QString error;
    const auto failed = [&](const QString &reason, const QString &detail = QString()) -> std::optional<Staged> {
        fail(why, reason, detail);
        return std::nullopt;
    };
    // The reader takes no canvas.json past this cap (readSaved): a larger one would lose the
    // whole page, so the entry stays as it was and the canvas keeps the edit. Marks found past it
    // once are not encoded again: they take seconds, and a refused page is asked to be kept
    // again at every close and quit.
    // Asked to stop (someone waits behind this lowered write): nothing is said, the work folder
    // goes, and the write is run again.
    const auto stopHere = [](const QString &work = QString()) {
        if (!SerialQueue::stopAsked())
            return false;
        if (!work.isEmpty())
            HistoryFiles::removeTree(work);
        return true;
    };
    std::optional<QByteArray> json;
    qint64 bytes = 0;
    if (const std::optional<qint64> marks = refusedMarksBytes(document.markup)) {
        const std::optional<QByteArray> around = document.encodeWith(QByteArray(), &error);
        if (!around)
            return failed(error);
        bytes = around->size() + *marks;
    }
    if (bytes <= RegularFile::documentCap) {
        const std::optional<QByteArray> marks = MarkupJson::encode(document.markup, &error);
        ++encodings;
        json = marks ? document.encodeWith(*marks, &error) : std::nullopt;
        if (!json)
            return failed(error);
        bytes = json->size();
        if (bytes > RegularFile::documentCap)
            rememberRefused(document.markup, marks->size());
    }
    if (stopHere())
        return std::nullopt;
    if (bytes > RegularFile::documentCap)
        return failed(QStringLiteral("its marks and comments take more than the %1 MB a page can hold")
                        .arg(megabytes(RegularFile::documentCap)),
                    QStringLiteral(" (%1 bytes; the cap is %2)").arg(bytes).arg(RegularFile::documentCap));
    if (!readyFolder())
        return failed(QStringLiteral("the history folder (%1) cannot be made")
                             .arg(ActivityLog::fileWords(historyFolder + QLatin1Char('/'))));
    Staged staged;
    staged.work = historyFolder + QLatin1Char('/') + HistoryFiles::workName(QStringLiteral("staging"), name);
    if (::mkdir(QFile::encodeName(staged.work).constData(), 0700) != 0)
        return failed(QStringLiteral("the work folder cannot be made (%1)")
                             .arg(QString::fromLocal8Bit(std::strerror(errno))));
    const QString entry = historyFolder + QLatin1Char('/') + name;
    const bool made = stage(staged.work, entry, &staged.written, &error, beside);
    if (stopHere(staged.work))
        return std::nullopt;
    if (!made || !PrivateFiles::writeNew(staged.work + QLatin1Char('/') + canvasFile, *json, &error)) {
        HistoryFiles::removeTree(staged.work);
        return failed(error);
    }
    // The waits for the disk stay outside the swaps, so that writers side by side share them.
    FileWrites::syncFolder(staged.work);
    return staged;
}

bool EntryWriter::swapInto(const QString &historyFolder, const QString &id, const Staged &staged, QString *error)
{
    const bool ok = HistoryFiles::replace(staged.work, historyFolder + QLatin1Char('/') + id, error);
    HistoryFiles::removeTree(staged.work); // after a swap it holds the old entry
    if (!ok)
        return false;
    FileWrites::syncFolder(historyFolder);
    if (afterSwap)
        afterSwap();
    return true;
}

bool EntryWriter::swapIn(const Staged &staged, QString *why) const
{
    QString error;
    if (!swapInto(historyFolder, name, staged, &error))
        return fail(why, error);
    // Only now is the crop on disk; a failed save leaves the earlier record in force.
    State &s = state();
    std::lock_guard guard(s.lock);
    for (const auto &[path, crop] : staged.written)
        s.writtenRects.insert(path, crop);
    return true;
}

bool EntryWriter::stage(const QString &work, const QString &entry,
                        QList<QPair<QString, QRect>> *written, QString *error, bool beside) const
{
    // The page's picture (a page of a large shot takes as long to draw as its shot takes to
    // encode) is drawn beside the shots' encoding, by a helper of the same priority, when a write
    // at normal priority has both to do: the entry is on disk sooner after a save on a busy
    // machine. The helper is waited for on every road out.
    struct Beside
    {
        QSemaphore done;
        QImage page;
    };
    std::shared_ptr<Beside> drawn;
    const auto waitDrawn = qScopeGuard([&drawn] {
        if (drawn)
            drawn->done.acquire();
    });
    if (beside && drawPicture && !shots.isEmpty()) {
        static QThreadPool *helpers = WorkerPriority::processPool("history page pictures", 2);
        drawn = std::make_shared<Beside>();
        helpers->start([drawn, draw = drawPicture] {
            drawn->page = draw();
            drawn->done.release();
        });
    }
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
    if (SerialQueue::stopAsked())
        return false;
    QImage page;
    if (drawn) {
        drawn->done.acquire();
        page = std::move(drawn->page);
        drawn.reset();
    } else if (drawPicture) {
        page = drawPicture();
    }
    if (page.isNull())
        page = picture;
    if (page.isNull())
        return carryOver(entry, work, thumbFile, error) && carryOver(entry, work, railFile, error);
    return !SerialQueue::stopAsked() && writePng(work + QLatin1Char('/') + thumbFile, Recents::thumbnail(page), error)
        && !SerialQueue::stopAsked() && writePng(work + QLatin1Char('/') + railFile, Recents::railPicture(page), error);
}
