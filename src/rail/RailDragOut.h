#pragma once
#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QPainter;

// The rail's drag source: the files of the thumbnails being dragged out and what happens when the
// drag ends. X11 has no file promises, so a drag writes its files when it starts, each drag into a
// fresh folder of its own, and offers them as a list of file URLs.
class RailDragOut
{
public:
    // A picture drawn where the file is written, off the main thread (a page of many marks takes
    // seconds to draw); none when there is nothing to draw.
    using Drawing = std::function<std::optional<QImage>()>;
    // PNG bytes as they are, a picture to encode as PNG, or one to draw and encode (both off the
    // main thread).
    using Data = std::variant<QByteArray, QImage, Drawing>;
    // The picture the data holds, decoded or drawn on the calling thread; null when there is none.
    static QImage picture(const Data &data);

    struct File {
        QString name; // the file name offered to the receiver
        // Called on the main thread; none when the file cannot be made.
        std::function<std::optional<Data>()> make;
    };

    // Replaced by every drag; a later drag never touches what an earlier one wrote.
    QList<File> files;
    std::function<void(bool dropped)> onEnd;

    // The name a promise is written under: its "name" when that is text, else "Quillet.png".
    static QString promisedName(const QVariantMap &info);

    // The outcome of writing one promised file: its path, or an error. `unknown` marks the
    // file-write-unknown error (no such file in the list, or it could not be made).
    struct Written {
        QString path;
        QString error;
        bool unknown = false;
        bool ok() const { return error.isEmpty(); }
    };
    // Writes the file that the promise's "index" names into `folder` under a name no existing file
    // there has (see PageRail::uniqueFileURL), atomically. The file is made on the calling thread.
    static Written writePromise(const QList<File> &files, const QVariantMap &info, const QString &folder);
    // Writes already made data; safe on any thread.
    static Written writeData(const Data &data, const QString &name, const QString &folder);

    // Files on their way to disk: their paths are settled at once, the writing runs in the
    // background.
    struct Pending {
        QStringList paths; // in list order, for the files that could be made
        QFuture<void> done;
        std::shared_ptr<QList<Written>> results;
        // Once `done` has finished (nothing before; never waited for): the paths of the files
        // written, in list order.
        QStringList written() const;
        // Once `done` has finished (nothing before): what the user is told when a file could not
        // be written (how many, and the first reason), none when every one was.
        std::optional<QString> problem() const;
    };
    // Asks every file for its data on this thread, then draws, encodes and writes them in parallel
    // into `folder`; returns without waiting. Files that give no data are left out at once; a
    // drawing that gives no picture is a file not written.
    Pending startWriting(const QString &folder) const;

    // The drag image of one thumbnail: a white rounded card of radius 11 with the picture
    // covering it, centred.
    static void drawDragImage(QPainter &painter, const QRectF &rect, const QImage &picture);
};
