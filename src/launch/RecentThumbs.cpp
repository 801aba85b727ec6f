#include "RecentThumbs.h"

#include "platform/RegularFile.h"
#include "platform/WorkerPriority.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QWidget>

#include <memory>

namespace RecentThumbs {
namespace {
// An entry's picture as last read, and the icon last fitted from it.
struct Thumb
{
    QString version; // of the entry when read; empty before the first read
    bool read = false;
    QImage picture; // null when the entry has none that reads
    QIcon fitted;
    QSize fittedFor; // the pixels fitted is made for
};
using ThumbPtr = std::shared_ptr<Thumb>;

QHash<QString, ThumbPtr> &kept()
{
    static QHash<QString, ThumbPtr> thumbs;
    return thumbs;
}

// The entry's thumb.png; a null image when unreadable. Any thread.
QImage thumbPicture(const QString &folder)
{
    const QImage picture = RegularFile::readImage(QDir(folder).filePath(QStringLiteral("thumb.png")),
                                                  RegularFile::Links::refuse);
    return picture.height() > 0 ? picture : QImage();
}

// Draws the entry's picture fitted into the pixels asked for (blank until it is read).
class ThumbEngine : public QIconEngine
{
public:
    explicit ThumbEngine(ThumbPtr thumb) : m_thumb(std::move(thumb)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap shown = scaledPixmap(rect.size() * scale, mode, state, scale);
        if (!shown.isNull())
            painter->drawPixmap(rect, shown);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        if (size.isEmpty())
            return {};
        Thumb &t = *m_thumb;
        if (t.picture.isNull()) {
            QPixmap blank(size);
            blank.fill(Qt::transparent);
            return blank;
        }
        if (t.fitted.isNull() || t.fittedFor != size) {
            const QImage fit = t.picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            t.fitted = QIcon(QPixmap::fromImage(fit));
            t.fittedFor = size;
        }
        // The icon of one picture draws it greyed for a disabled row.
        return t.fitted.pixmap(t.fitted.actualSize(size), 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        return pixmap(size, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const QImage &picture = m_thumb->picture;
        return picture.isNull() ? size : picture.size().scaled(size, Qt::KeepAspectRatio);
    }
    QIconEngine *clone() const override { return new ThumbEngine(m_thumb); }
    bool isNull() override { return m_thumb->read && m_thumb->picture.isNull(); }

private:
    ThumbPtr m_thumb;
};

struct Ask
{
    QString id;
    QString folder;
    QString knownVersion; // empty when nothing was read yet
};

// Main thread: a picture read for an entry (nothing when the history no longer lists it).
void land(const QString &id, const QString &version, const QImage &picture, const QPointer<QWidget> &shown)
{
    const ThumbPtr thumb = kept().value(id);
    if (!thumb)
        return;
    thumb->version = version;
    thumb->read = true;
    thumb->picture = picture;
    thumb->fitted = QIcon();
    if (shown && shown->isVisible())
        shown->update();
}
} // namespace

QList<QIcon> icons(const QList<Recents::Entry> &entries, QWidget *shown)
{
    QHash<QString, ThumbPtr> &thumbs = kept();
    QSet<QString> listed;
    QList<QIcon> out;
    // The worker is handed no icon (they are made and let go on the main thread).
    QList<Ask> asks;
    for (const Recents::Entry &entry : entries) {
        listed.insert(entry.id);
        ThumbPtr &thumb = thumbs[entry.id];
        if (!thumb)
            thumb = std::make_shared<Thumb>();
        // An entry known to have no picture keeps a row without one, as it had.
        out << (thumb->read && thumb->picture.isNull() ? QIcon() : QIcon(new ThumbEngine(thumb)));
        asks.append(Ask{entry.id, entry.folder, thumb->read ? thumb->version : QString()});
    }
    thumbs.removeIf([&listed](const auto &it) { return !listed.contains(it.key()); });
    if (asks.isEmpty())
        return out;
    readers()->start([asks, shown = QPointer<QWidget>(shown)] {
        for (const Ask &ask : asks) {
            const QString version = Recents::version(ask.id);
            if (!ask.knownVersion.isEmpty() && version == ask.knownVersion)
                continue;
            const QImage picture = thumbPicture(ask.folder);
            QCoreApplication *app = QCoreApplication::instance();
            if (!app)
                return;
            QMetaObject::invokeMethod(
                app, [id = ask.id, version, picture, shown] { land(id, version, picture, shown); },
                Qt::QueuedConnection);
        }
    });
    return out;
}

QThreadPool *readers()
{
    static QThreadPool *pool = WorkerPriority::processPool("recent thumbnails", 1, WorkerPriority::AtExit::drop);
    return pool;
}

void waitForReads()
{
    readers()->waitForDone();
    QCoreApplication::sendPostedEvents();
}

} // namespace RecentThumbs
