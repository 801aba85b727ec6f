#include "rail/PageRail.h"

#include "rail/RailScratch.h"
#include "app/ActivityLog.h"
#include "app/Toast.h"
#include "platform/SystemBeep.h"
#include "rail/PendingDrop.h"
#include "platform/AskedWork.h"
#include "platform/DeferredSelection.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

namespace {

// Thumbnails may leave the application but not drop into its own windows: while a drag from the
// rail runs, every drag event it would bring to one of our widgets is refused before the widget
// sees it.
class RefuseOwnDrops : public QObject
{
public:
    explicit RefuseOwnDrops(QObject *source) : m_source(source) { qApp->installEventFilter(this); }
    ~RefuseOwnDrops() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            if (drop->source() != m_source)
                return false;
            drop->setDropAction(Qt::IgnoreAction);
            drop->ignore();
            return true;
        }
        default:
            return false;
        }
    }

private:
    QObject *m_source;
};

// Until the files are written, other programs' requests for the drag's data wait for them, and a
// quit waits for them too.
struct Waiting
{
    // Let go after the requests, whose answers count as the work until they are given.
    AskedWork::Token work = AskedWork::begin(QStringLiteral("the pictures being dragged out of the rail"));
    DeferredSelection::Hold requests = DeferredSelection::hold(DeferredSelection::Selection::drag);
};

// The file list of a drag. The files are still being written when the drag begins; another
// program that takes the drop and asks for the list is answered once they are on disk (its
// requests wait, the main thread does not; see startDragFiles).
class DragFiles : public PendingDrop
{
public:
    DragFiles(RailDragOut::Pending pending, std::function<void(Outcome)> told)
        : PendingDrop(std::move(told), std::make_shared<Waiting>()), m_pending(std::move(pending))
    {
        m_pending.done.then(this, [this] {
            written();
            if (m_pending.written().isEmpty())
                noFiles();
        });
    }

    QStringList formats() const override
    {
        if (m_pending.done.isFinished() && m_pending.written().isEmpty())
            return {};
        return {QStringLiteral("text/uri-list")};
    }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (mimeType != QLatin1String("text/uri-list") || !m_pending.done.isFinished())
            return {};
        const QStringList paths = m_pending.written();
        if (paths.isEmpty())
            return {};
        const_cast<DragFiles *>(this)->delivered();
        if (type.id() == QMetaType::QVariantList || type.id() == QMetaType::QUrl) {
            QVariantList urls;
            for (const QString &p : paths)
                urls.append(QUrl::fromLocalFile(p));
            return urls;
        }
        QByteArray list;
        for (const QString &p : paths)
            list += QUrl::fromLocalFile(p).toEncoded() + "\r\n";
        return list;
    }

private:
    RailDragOut::Pending m_pending;
};

} // namespace

QString PageRail::uniqueFileURL(const QString &path, const QSet<QString> &taken)
{
    const auto free = [&](const QString &p) { return !taken.contains(p) && !QFileInfo::exists(p); };
    if (free(path))
        return path;
    const QFileInfo info(path);
    const QDir dir = info.dir();
    const QString base = info.completeBaseName();
    for (int n = 2;; ++n) {
        const QString candidate = dir.filePath(base + QLatin1Char(' ') + QString::number(n) + QStringLiteral(".png"));
        if (free(candidate))
            return candidate;
    }
}

QList<RailThumb *> PageRail::dragThumbs(RailThumb *thumb) const
{
    if (m_picked.size() > 1 && m_picked.contains(thumb->key)) {
        QList<RailThumb *> out;
        for (RailThumb *t : m_order) {
            if (m_picked.contains(t->key))
                out.append(t);
        }
        return out;
    }
    return {thumb};
}

QStringList PageRail::writeDragFiles(RailThumb *thumb)
{
    std::optional<RailDragOut::Pending> pending = startDragFiles(thumb);
    if (!pending)
        return {};
    pending->done.waitForFinished();
    return pending->written();
}

std::optional<RailDragOut::Pending> PageRail::startDragFiles(RailThumb *thumb)
{
    if (!fileFor || !thumb)
        return std::nullopt;
    QList<RailDragOut::File> files;
    for (RailThumb *t : dragThumbs(thumb)) {
        if (std::optional<RailDragOut::File> file = fileFor(t->row))
            files.append(std::move(*file));
    }
    if (files.isEmpty())
        return std::nullopt;
    const QString folder = RailScratch::newDragFolder();
    if (folder.isEmpty())
        return std::nullopt;
    m_dragSource.files = files;
    RailDragOut::Pending pending = m_dragSource.startWriting(folder);
    if (pending.paths.isEmpty())
        return std::nullopt;
    return pending;
}

void PageRail::dragOut(RailThumb *thumb)
{
    const QList<RailThumb *> thumbs = dragThumbs(thumb);
    const std::optional<RailDragOut::Pending> pending = startDragFiles(thumb);
    if (!pending)
        return;
    QPointer<PageRail> self(this);
    // A drop is told once the receiver has read the files' list, never by waiting for them here.
    auto *mime = new DragFiles(*pending, [self, pending = *pending](PendingDrop::Outcome outcome) {
        switch (outcome) {
        case PendingDrop::Outcome::delivered:
            if (self && self->onDropped)
                self->onDropped(int(pending.written().size()));
            if (const std::optional<QString> problem = pending.problem())
                toast(*problem, 3.2);
            return;
        case PendingDrop::Outcome::notWritten:
            toast(pending.problem().value_or(QStringLiteral("The picture could not be written")), 3.2);
            return;
        case PendingDrop::Outcome::notTaken:
            activityLog(QStringLiteral("rail: the drop's receiver gave up before the dragged files were written"));
            AskedWork::lost(QStringLiteral("the pictures being dragged out of the rail"));
            SystemBeep::play();
            toast(PendingDrop::notTakenText(pending.paths.size()), 3.2);
            return;
        }
    });
    QPointer<DragFiles> data(mime);

    // One picture of the dragged thumbnails as they lie in the rail, around the pressed one.
    // Far-away thumbnails of a long pick are left out of the picture, which stays a handful of
    // thumbnails around the pressed one.
    const QRectF near = thumb->cardFrame().adjusted(-400, -400, 400, 400);
    QList<RailThumb *> shown;
    QRectF bounds;
    for (RailThumb *t : thumbs) {
        if (!near.contains(t->cardFrame()))
            continue;
        shown.append(t);
        bounds |= t->cardFrame();
    }
    const double dpr = devicePixelRatioF();
    QPixmap pixmap((bounds.size() * dpr).toSize());
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setOpacity(0.85);
        for (RailThumb *t : shown)
            RailDragOut::drawDragImage(p, t->cardFrame().translated(-bounds.topLeft()), t->look.picture);
    }

    m_dragSource.onEnd = [data](bool dropped) {
        if (dropped && data)
            data->dropped();
    };
    const std::function<void(bool)> onEnd = m_dragSource.onEnd;

    auto *drag = new QDrag(thumb);
    drag->setMimeData(mime);
    drag->setPixmap(pixmap);
    drag->setHotSpot((thumb->cardFrame().center() - bounds.topLeft()).toPoint());
    Qt::DropAction result;
    {
        RefuseOwnDrops refuse(thumb);
        result = drag->exec(Qt::CopyAction, Qt::CopyAction);
    }
    // A drop's receiver reads the list after the drop, maybe after the canvas (and this rail) has
    // closed: the drag outlives the thumbnail, and the system's drag and drop deletes it once the
    // receiver is done. A drag that dropped nothing goes now.
    if (result == Qt::CopyAction)
        drag->setParent(nullptr);
    else
        drag->deleteLater();
    onEnd(result == Qt::CopyAction);
}
