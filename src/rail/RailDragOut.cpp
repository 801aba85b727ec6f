/*
 * Writes the pictures of dragged thumbnails to disk as PNG files. `startWriting` asks each `File`
 * for its data on the calling thread and settles every path there. It then maps `writeTo` over the
 * jobs on a pool of its own, and each worker fills its own slot of a shared results list.
 * `Pending::written` and `Pending::problem` read that list only after `done` has finished.
 * `writePromise` writes one file chosen by index, and `drawDragImage` paints the drag image of a
 * thumbnail.
 */
#include "rail/RailDragOut.h"

#include "app/PngWriter.h"
#include "capture/CaptureSession.h"
#include "platform/FileWrites.h"
#include "platform/WorkerPriority.h"
#include "rail/PageRail.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <numeric>

namespace {

// The workers that draw and write dragged files: apart from Qt's global pool, which also paints
// for the main thread, as a page may take seconds to draw. A quit waits for the files as long as
// their drag is there to take them (PendingDrop); the process's exit never waits for the workers.
QThreadPool *railFileWriters()
{
    // A function-local static, so the pool is made on the first call and every later drag shares
    // it.
    static QThreadPool *pool = WorkerPriority::processPool("app.quillet.rail-drag-files", 2, WorkerPriority::AtExit::drop);
    return pool;
}

std::optional<QByteArray> encode(const RailDragOut::Data &data)
{
    // Empty bytes count as no data, which `writeTo` reports as the unknown error.
    if (const auto *bytes = std::get_if<QByteArray>(&data))
        return bytes->isEmpty() ? std::nullopt : std::optional<QByteArray>(*bytes);
    QImage picture;
    if (const auto *drawing = std::get_if<RailDragOut::Drawing>(&data)) {
        // Called only for drawing data, and before the drawing runs, even when the drawing
        // function is empty.
        CaptureSession::passExportGate();
        if (*drawing)
            picture = (*drawing)().value_or(QImage());
    } else {
        picture = std::get<QImage>(data);
    }
    // A null picture, or an encoder that returns no bytes, also ends as no data.
    const QByteArray png = picture.isNull() ? QByteArray() : PngWriter::encode(picture);
    return png.isEmpty() ? std::nullopt : std::optional<QByteArray>(png);
}

RailDragOut::Written writeTo(const RailDragOut::Data &data, const QString &path)
{
    RailDragOut::Written out;
    const std::optional<QByteArray> png = encode(data);
    if (!png) {
        // `unknown` keeps this error text out of the message built by `problem()`.
        out.error = QStringLiteral("fileWriteUnknown");
        out.unknown = true;
        return out;
    }
    QString error;
    if (!FileWrites::replaceAtomically(path, *png, &error)) {
        // Falls back to a message naming the path when `replaceAtomically` gives no reason.
        out.error = error.isEmpty() ? QStringLiteral("could not write ") + path : error;
        return out;
    }
    out.path = path;
    return out;
}

} // namespace

QImage RailDragOut::picture(const Data &data)
{
    // Unlike the writers, this decodes or runs the drawing on the calling thread.
    if (const auto *bytes = std::get_if<QByteArray>(&data))
        return QImage::fromData(*bytes, "PNG");
    if (const auto *drawing = std::get_if<Drawing>(&data))
        return *drawing ? (*drawing)().value_or(QImage()) : QImage();
    return std::get<QImage>(data);
}

QString RailDragOut::promisedName(const QVariantMap &info)
{
    const QVariant name = info.value(QStringLiteral("name"));
    // Any value that is not a string, such as a number, falls back to the default name.
    if (name.typeId() == QMetaType::QString)
        return name.toString();
    return QStringLiteral("Quillet.png");
}

RailDragOut::Written RailDragOut::writeData(const Data &data, const QString &name, const QString &folder)
{
    // If `Quillet.png` exists in the folder, the file becomes `Quillet 2.png`, then `Quillet
    // 3.png`, and so on.
    return writeTo(data, PageRail::uniqueFileURL(QDir(folder).filePath(name)));
}

RailDragOut::Written RailDragOut::writePromise(const QList<File> &files, const QVariantMap &info,
                                               const QString &folder)
{
    const QVariant index = info.value(QStringLiteral("index"));
    // Only integer variants are accepted; a string such as "0" gives -1 and the unknown error.
    const bool isInt = index.typeId() == QMetaType::Int || index.typeId() == QMetaType::LongLong;
    const qsizetype at = isInt ? index.toLongLong() : -1;
    std::optional<Data> data;
    // An index out of range, or a file with no `make`, leaves `data` empty.
    if (at >= 0 && at < files.size() && files.at(at).make)
        data = files.at(at).make();
    if (!data) {
        Written none;
        none.error = QStringLiteral("fileWriteUnknown");
        none.unknown = true;
        return none;
    }
    return writeData(*data, promisedName(info), folder);
}

QStringList RailDragOut::Pending::written() const
{
    QStringList out;
    // Returns nothing until the work has finished, because the workers may still be filling their
    // slots.
    if (!results || !done.isFinished())
        return out;
    for (const Written &w : std::as_const(*results)) {
        if (w.ok())
            out.append(w.path);
    }
    return out;
}

std::optional<QString> RailDragOut::Pending::problem() const
{
    if (!results || !done.isFinished())
        return std::nullopt;
    qsizetype failed = 0;
    QString reason;
    for (const Written &w : std::as_const(*results)) {
        if (w.ok())
            continue;
        ++failed;
        // The reason reported is the first failure that is not an unknown one.
        if (reason.isEmpty() && !w.unknown)
            reason = w.error;
    }
    if (failed == 0)
        return std::nullopt;
    // For example, 3 results with 1 failure of reason R give "1 of the 3 pictures could not be
    // written: R".
    const QString what = results->size() == 1 ? QStringLiteral("The picture could not be written")
        : QStringLiteral("%1 of the %2 pictures could not be written").arg(failed).arg(results->size());
    return reason.isEmpty() ? what : what + QStringLiteral(": ") + reason;
}

RailDragOut::Pending RailDragOut::startWriting(const QString &folder) const
{
    struct Job {
        Data data;
        QString path;
    };
    auto jobs = std::make_shared<QList<Job>>();
    QSet<QString> taken;
    Pending pending;
    for (const File &f : files) {
        // Files without data are dropped here, so `paths`, `jobs` and `results` share indexes with
        // one another but not with `files`.
        std::optional<Data> data = f.make ? f.make() : std::nullopt;
        if (!data)
            continue;
        // Names are settled here, one after another, so that parallel writers never race for one.
        const QString name = f.name.isEmpty() ? QStringLiteral("Quillet.png") : QFileInfo(f.name).fileName();
        const QString path = PageRail::uniqueFileURL(QDir(folder).filePath(name), taken);
        // None of these files is on disk yet, so `taken` is what keeps two files named "Page.png"
        // in one drag apart: they become "Page.png" and "Page 2.png".
        taken.insert(path);
        jobs->append({std::move(*data), path});
        pending.paths.append(path);
    }
    pending.results = std::make_shared<QList<Written>>(jobs->size());
    // The map works on the list in place, so the list lives as long as the work (the functor
    // holds it).
    auto indexes = std::make_shared<QList<int>>(jobs->size());
    std::iota(indexes->begin(), indexes->end(), 0);
    const auto results = pending.results;
    Written *out = results->data(); // detached here, once, so workers only write their own slot
    // The functor holds `jobs` and `results` by shared pointer, so both outlive this call for as
    // long as the map runs.
    pending.done = QtConcurrent::map(railFileWriters(), *indexes, [indexes, jobs, results, out](int i) {
        out[i] = writeTo(jobs->at(i).data, jobs->at(i).path);
    });
    return pending;
}

void RailDragOut::drawDragImage(QPainter &painter, const QRectF &rect, const QImage &picture)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(rect, 11, 11);
    painter.fillPath(card, Qt::white);
    painter.setClipPath(card);
    // Skips a null or empty picture, which would otherwise divide by zero below.
    if (!picture.isNull() && picture.width() >= 1 && picture.height() >= 1) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scales the picture to cover the card. For a 100×150 card and a 200×200 picture, s =
        // max(0.5, 0.75) = 0.75, which gives a 150×150 image centred on the card with 25 clipped
        // from each side.
        const double s = std::max(rect.width() / picture.width(), rect.height() / picture.height());
        const QSizeF size(s * picture.width(), s * picture.height());
        painter.drawImage(QRectF(rect.center() - QPointF(size.width() / 2, size.height() / 2), size), picture);
    }
    painter.restore();
}
