// What the canvas hands the page rail: the rows in display order, the earlier captures with their
// pictures, the files dragged out of it, and the rail's callbacks.
#include "canvas/CanvasController.h"

#include "canvas/CanvasScrollView.h"
#include "canvas/DisplayImages.h"
#include "canvas/PagePictureFrame.h"
#include "canvas/RailPictureShelf.h"
#include "canvas/ShotItems.h"
#include "canvas/SmoothShrink.h"

#include "app/SelfCheckFlag.h"
#include "capture/SlowSign.h"
#include "export/AskedDrawing.h"
#include "platform/WorkerPriority.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QScopeGuard>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {
constexpr int recentsShown = 20;
// How many rows on in the arrow keys' direction earlier captures are read ahead.
constexpr int earlierAhead = 3;
// How long the arrow keys wait for a read a worker has begun before reading the entry themselves.
constexpr int earlierWaitMs = 15;
// How long they wait at most for a read at their own priority that has begun.
constexpr int earlierFullWaitMs = 5000;

// A page's exported picture for a file: exact, halved with half (never below 1), recorded at the
// scale the export gives it. Encoding is left to the caller.
std::optional<QImage> filePicture(QImage picture, double scale, bool half)
{
    if (picture.isNull())
        return std::nullopt;
    const double recorded = half ? std::max(scale * 0.5, 1.0) : scale;
    const int perMetre = qRound(recorded * 72 / 0.0254);
    picture.setDotsPerMeterX(perMetre);
    picture.setDotsPerMeterY(perMetre);
    return picture;
}

std::optional<QImage> storedPagePicture(const Markup &markup, const ShotImages &images, bool half)
{
    const ExportScene scene = ExportScene::fromPage(markup, images);
    return filePicture(scene.render(half, std::nullopt, PagePictureFrame::margin), scene.exactScale(false), half);
}

// A page's drawing for a dragged card that says how far it has got above the pointer, where the
// drag is, while it runs (the canvas may close at the drop meanwhile). The sign ends with the
// drawing, or with the drawing let go unrun. Main thread.
RailDragOut::Drawing signedDrawing(std::function<std::optional<QImage>()> draw)
{
    struct Sign
    {
        std::shared_ptr<SlowSign> sign = AskedDrawing::startSign();
        ~Sign() { AskedDrawing::finish(sign); }
    };
    return [draw = std::move(draw), held = std::make_shared<Sign>()] {
        const auto ends = qScopeGuard([&held] { AskedDrawing::finish(held->sign); });
        const AskedDrawing told(held->sign);
        return draw();
    };
}

// Calls a member of the canvas in a later turn of the main thread's event loop, if it still lives
// then. Any thread; self is made on the main thread.
void later(const QPointer<CanvasController> &self, void (CanvasController::*member)())
{
    QMetaObject::invokeMethod(
        qApp,
        [self, member] {
            if (self)
                (self.data()->*member)();
        },
        Qt::QueuedConnection);
}
} // namespace

// ---- the rows ----

QList<PageRail::Row> CanvasController::railRows() const
{
    QList<PageRail::Row> rows;
    qsizetype next = 0;
    for (int i = 0; i < pages.size(); ++i) {
        while (next < recentShown.size() && recentShown[next].date > pages[i].created)
            rows << PageRail::Row::ofRecent(recentShown[next++].id);
        rows << PageRail::Row::ofPage(i);
    }
    for (; next < recentShown.size(); ++next)
        rows << PageRail::Row::ofRecent(recentShown[next].id);
    return rows;
}

// The earlier captures of a canvas's first rail rebuild, which comes before its first frame, are
// listed once that frame is out: the listing reads the history and puts a thumbnail per entry in
// the rail, which the opening would wait for. Until then the rail is there (the canvas is laid out
// with it) with the pages alone. Any later rebuild lists them at once, and so does the first one
// while the self-check runs: its stages look at the canvas in the same turn as it opens.
QList<PageRail::Recent> CanvasController::recentsToShow()
{
    if (m_recentsListing == RecentsListing::opening && !SelfCheckFlag::isSet()) {
        m_recentsListing = RecentsListing::waiting;
        m_recentsComing = Recents::anyEntry(excludedRecents());
        return recentShown;
    }
    m_recentsListing = RecentsListing::listed;
    m_recentsComing = false;
    QList<PageRail::Recent> shown = recentsForRail();
    later(this, &CanvasController::pictureNextRecent);
    return shown;
}

// The pictures of the earlier captures to list whose copies are not kept (the first canvas of a
// run, entries saved again since) are read and shrunk on a worker first, and the rows come once
// they are there: each card shows its picture from the start.
void CanvasController::listWaitingRecents()
{
    if (m_recentsListing != RecentsListing::waiting || m_recentsReading)
        return;
    m_recentsReading = true;
    struct Read {
        QString id;
        QString version;
        QImage picture;
        QImage small;
    };
    QPointer<CanvasController> self(this);
    const QSet<QString> excluded = excludedRecents();
    const int width = railPictureWidth();
    const QHash<QString, QString> kept = RailPictureShelf::keptVersions(width);
    WorkerPriority::pool()->start(
        [self, excluded, width, kept] {
            WorkerPriority::lowerThisThread();
            QList<Read> reads;
            int listed = 0;
            for (const auto &[entry, created] : Recents::datedEntries()) {
                if (listed >= recentsShown)
                    break;
                if (excluded.contains(entry.id))
                    continue;
                ++listed;
                const QString version = Recents::version(entry.id);
                if (!version.isEmpty() && kept.value(entry.id) == version)
                    continue;
                const QImage picture = Recents::smallPicture(entry.id);
                if (!picture.isNull())
                    reads << Read{entry.id, version, picture, RailPictureShelf::shrunk(picture, width)};
            }
            QMetaObject::invokeMethod(qApp, [self, reads, width] {
                if (!self)
                    return;
                self->m_recentsReading = false;
                for (const Read &read : reads) {
                    if (!self->recentPictures.contains(read.id))
                        self->recentPictures.insert(read.id, read.picture);
                    const QImage shown =
                        RailPictureShelf::keep(read.id, read.version, read.small, read.picture.width() <= width);
                    self->showRecentPicture(read.id, shown);
                }
                if (self->m_recentsListing == RecentsListing::waiting)
                    self->refreshRail(false);
            });
        },
        -1);
}

void CanvasController::refreshRecentDates()
{
    if (m_datesListing || m_recentsListing != RecentsListing::listed)
        return;
    m_datesListing = true;
    QPointer<CanvasController> self(this);
    WorkerPriority::pool()->start(
        [self] {
            WorkerPriority::lowerThisThread();
            QStringList ids;
            for (const auto &[entry, created] : Recents::datedEntries())
                ids << entry.id;
            QMetaObject::invokeMethod(qApp, [self, ids] {
                if (!self)
                    return;
                self->m_datesListing = false;
                if (self->rail->isHidden())
                    return;
                const QSet<QString> excluded = self->excludedRecents();
                QStringList shown;
                for (const QString &id : ids) {
                    if (shown.size() < recentsShown && !excluded.contains(id))
                        shown << id;
                }
                // The pages only: the rail's badges are worked out anew from the present time.
                self->refreshRail(shown == self->recentShownIDs());
            });
        },
        -1);
}

QSet<QString> CanvasController::excludedRecents() const
{
    QSet<QString> excluded = forgotten;
    for (const Page &page : std::as_const(pages)) {
        if (page.historyID)
            excluded.insert(*page.historyID);
    }
    return excluded;
}

void CanvasController::railPicturesCame()
{
    if (m_railPicturesDue)
        return;
    m_railPicturesDue = true;
    QPointer<CanvasController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            self->m_railPicturesDue = false;
            if (!self->rail->isHidden())
                self->refreshRail(true);
        },
        Qt::QueuedConnection);
}

// Reads the entry's small picture off the main thread (or takes the one this canvas read) and
// hands the rail a copy `width` pixels wide, shrunk there too; a picture that cannot be read is
// tried again by the next rebuild.
void CanvasController::readRecentPicture(const QString &id, int width)
{
    if (m_railReads.contains(id))
        return;
    m_railReads.insert(id);
    QPointer<CanvasController> self(this);
    const QImage had = recentPictures.value(id);
    // On the lowered pool: Qt's global pool paints for the main thread, which waits for it.
    WorkerPriority::pool()->start(
        [self, id, width, had] {
            WorkerPriority::lowerThisThread();
            const QString version = Recents::version(id);
            const QImage picture = had.isNull() ? Recents::smallPicture(id) : had;
            const QImage small = RailPictureShelf::shrunk(picture, width);
            QMetaObject::invokeMethod(qApp, [self, id, version, had, picture, small, width] {
                if (!self)
                    return;
                self->m_railReads.remove(id);
                if (picture.isNull())
                    return;
                // A picture made meanwhile stays.
                if (had.isNull() && self->recentPictures.contains(id))
                    return;
                self->recentPictures.insert(id, picture);
                self->showRecentPicture(id, RailPictureShelf::keep(id, version, small, picture.width() <= width));
            });
        },
        -1);
}

void CanvasController::showRecentPicture(const QString &id, const QImage &picture)
{
    bool changed = false;
    for (PageRail::Recent &r : recentShown) {
        if (r.id == id && !RailThumb::samePicture(r.picture, picture)) {
            r.picture = picture;
            changed = true;
        }
    }
    if (changed)
        railPicturesCame();
}

// The thumbnails grew past the copy the rail has of an earlier capture's picture: a larger copy,
// made off the main thread from the picture read (or from a read).
void CanvasController::enlargeRecentPicture(const QString &id)
{
    readRecentPicture(id, railPictureWidth());
}

int CanvasController::railPictureWidth() const
{
    return RailPictureShelf::widthFor(rail->shape.thumb, rail->devicePixelRatioF());
}

QImage CanvasController::railStandIn(int index)
{
    if (index < 0 || index >= pages.size())
        return {};
    const bool current = index == currentPage;
    const Markup &m = current ? markup : pages[index].markup;
    const ShotImages &pictures = current ? images : pages[index].images;
    // The picture takes in the shots and whatever marks stick out of them.
    QRectF bounds;
    for (const Shot &shot : m.shots) {
        if (pictures.contains(shot.id))
            bounds |= shot.rect;
    }
    if (bounds.isEmpty())
        return {};
    if (current) {
        for (const Item &item : m.items)
            bounds |= itemBounds(item);
    }
    const int width = railPictureWidth();
    const double scale = width / bounds.width();
    const QSize size(width, std::max(1, qRound(bounds.height() * scale)));
    QImage standIn(size, QImage::Format_ARGB32_Premultiplied);
    standIn.fill(Qt::white);
    QPainter p(&standIn);
    p.scale(scale, scale);
    p.translate(-bounds.topLeft());
    for (const Shot &shot : m.shots) {
        const auto picture = pictures.constFind(shot.id);
        if (picture == pictures.cend() || picture->image.isNull())
            continue;
        // Every so many pixels of the picture: the cost follows the card's size.
        const QSize shown = (shot.frame().size() * scale).toSize().expandedTo(QSize(1, 1));
        p.save();
        p.setClipRect(shot.rect);
        p.drawImage(shot.frame(), SmoothShrink::sampled(picture->image, shown));
        p.restore();
    }
    return standIn;
}

QList<PageRail::Recent> CanvasController::recentsForRail()
{
    const QSet<QString> excluded = excludedRecents();
    QList<PageRail::Recent> out;
    QPointer<CanvasController> self(this);
    const int width = railPictureWidth();
    QStringList listed;
    for (const auto &[entry, created] : Recents::datedEntries()) {
        if (out.size() >= recentsShown)
            break;
        if (excluded.contains(entry.id))
            continue;
        listed << entry.id;
        const std::optional<QUuid> first = Recents::firstShotID(entry.id);
        const QString key = first ? first->toString(QUuid::WithoutBraces) : entry.id;
        // The rail shows a copy of the picture at its own size: kept from an earlier canvas, or
        // made on a worker from the picture read. Until it comes the card shows what it showed
        // (the copy from before the entry was saved again, or a narrower one), else a clear
        // picture of the picture's shape: it neither flashes nor changes its height.
        QImage shown = RailPictureShelf::take(entry.id, width);
        if (shown.isNull()) {
            // A picture read before the entry was saved again is read again.
            if (!RailPictureShelf::current(entry.id))
                recentPictures.remove(entry.id);
            readRecentPicture(entry.id, width);
            shown = RailPictureShelf::last(entry.id);
            if (shown.isNull())
                shown = RailPictureShelf::standIn(entry.id, width);
        }
        out << PageRail::Recent{entry.id, key, shown, created};
    }
    RailPictureShelf::keepOnly(listed);
    return out;
}

// ---- rail pictures made for earlier captures ----

void CanvasController::pictureNextRecent()
{
    if (rail->isHidden())
        return;
    QString id;
    for (const PageRail::Recent &r : std::as_const(recentShown)) {
        if (picturing.contains(r.id))
            continue;
        if (QFileInfo::exists(QDir(QDir(Recents::folder()).filePath(r.id)).filePath(QStringLiteral("rail.png"))))
            continue;
        id = r.id;
        break;
    }
    if (id.isEmpty())
        return;
    picturing.insert(id);
    QPointer<CanvasController> self(this);
    const int width = railPictureWidth();
    // Read, drawn and shrunk on a worker: a page of many marks takes seconds to draw.
    WorkerPriority::pool()->start(
        [self, id, width] {
            WorkerPriority::lowerThisThread();
            const QString version = Recents::version(id);
            QImage picture;
            if (const std::optional<Recents::Loaded> loaded = Recents::load(id)) {
                const ExportScene::Samplers samplers = ExportScene::makeSamplers(loaded->markup, loaded->images);
                const ExportScene scene = ExportScene::fromPage(loaded->markup, loaded->images, samplers);
                picture = Recents::railPicture(scene.render(false, PagePictureFrame::box, PagePictureFrame::margin));
            }
            const QImage small = RailPictureShelf::shrunk(picture, width);
            QMetaObject::invokeMethod(qApp, [self, id, version, picture, small, width] {
                if (self)
                    self->finishRecentPicture(id, version, picture, small, width);
            });
        },
        -1);
}

void CanvasController::finishRecentPicture(const QString &id, const QString &version, const QImage &picture,
                                           const QImage &small, int width)
{
    if (!picture.isNull()) {
        Recents::saveRailPicture(picture, id);
        recentPictures.insert(id, picture);
        showRecentPicture(id, RailPictureShelf::keep(id, version, small, picture.width() <= width));
    }
    pictureNextRecent();
}

// ---- earlier captures read ahead of the arrow keys ----

// One earlier capture being read. Whoever comes first reads it: a worker, or the main thread when
// it needs the page before any worker has begun. The capture the next arrow reaches is read at the
// main thread's own priority, so the main thread waits for that read, which has a head start, and
// never decodes the same entry a second time beside it; a read further on runs on a lowered
// worker, and is waited for only briefly (see takeEarlierRead). The version is the entry's as the
// read began, so that an entry saved again since is read anew.
struct CanvasController::EarlierRead
{
    enum class State { waiting, reading, done };
    std::mutex lock;
    std::condition_variable finished;
    State state = State::waiting;
    bool atFullPriority = false; // the reader runs at the main thread's priority
    QString version;
    std::optional<Recents::Loaded> loaded;
    QHash<QUuid, QImage> standIns; // small copies of the large pictures, made by the reader
    std::function<void()> whenDone;
    // Where zoom to fit would put the page as the canvas stood when the read was asked for, and
    // the canvas's device pixels per view pixel (none known: 0).
    QRectF fitRoom;
    double devicePixelRatio = 0;

    // Claims the read; false when someone else has.
    bool claim(bool fullPriority)
    {
        std::lock_guard hold(lock);
        if (state != State::waiting)
            return false;
        state = State::reading;
        atFullPriority = fullPriority;
        return true;
    }
    void read(const QString &id)
    {
        QString before = Recents::version(id);
        std::optional<Recents::Loaded> page = Recents::load(id);
        // The page's first paint draws a large picture from a smaller copy until the copy of the
        // size shown is made. The copy is made here, beside the decoding, so that the main thread
        // never reads the large picture for it: at the size the page will be shown at (zoomed to
        // fit, its shots alone deciding) it is that copy, and the first paint draws it as it
        // stands; at any other size it stands in for it.
        QHash<QUuid, QImage> small;
        if (page) {
            for (auto it = page->images.cbegin(); it != page->images.cend(); ++it) {
                const QImage &picture = it->image;
                QSize size = shownSize(*page, it.key(), picture.size());
                if (size == picture.size())
                    size = DisplayImages::smallSize(picture.size());
                if (size != picture.size() && !size.isEmpty())
                    small.insert(it.key(), SmoothShrink::shrunk(picture, size));
            }
        }
        std::function<void()> tell;
        {
            std::lock_guard hold(lock);
            version = std::move(before);
            loaded = std::move(page);
            standIns = std::move(small);
            state = State::done;
            finished.notify_all();
            tell = std::move(whenDone);
        }
        if (tell)
            tell();
    }
    // The size in device pixels a shot's picture takes when the page is zoomed to fit its shots;
    // the picture's own size when it is not shown smaller, or when that is not known.
    QSize shownSize(const Recents::Loaded &page, const QUuid &shot, QSize picture) const
    {
        const QRectF content = page.markup.shotsBounds();
        if (!(devicePixelRatio > 0) || fitRoom.isEmpty() || !(content.width() > 0) || !(content.height() > 0)
            || picture.isEmpty())
            return picture;
        for (const Shot &s : page.markup.shots) {
            if (s.id != shot)
                continue;
            const double m = std::clamp(CanvasController::fitMagnification(fitRoom, content),
                                        CanvasScrollView::minMagnification, CanvasScrollView::maxMagnification);
            return ShotPictureItem::shownSize(picture, m * devicePixelRatio * s.frame().width() / picture.width());
        }
        return picture;
    }
    bool isDone()
    {
        std::lock_guard hold(lock);
        return state == State::done;
    }
    // Calls tell once the read is done, on the thread that did it (at once when it is done).
    void onDone(std::function<void()> tell)
    {
        {
            std::lock_guard hold(lock);
            if (state != State::done) {
                whenDone = std::move(tell);
                return;
            }
        }
        tell();
    }
    // Waits for the read at most that long; true once it is done.
    bool waitFor(int ms)
    {
        std::unique_lock hold(lock);
        return finished.wait_for(hold, std::chrono::milliseconds(ms), [&] { return state == State::done; });
    }
    bool readAtFullPriority()
    {
        std::lock_guard hold(lock);
        return atFullPriority;
    }
};

namespace {
// One thread at the main thread's priority for the capture the next arrow reaches.
QThreadPool *nextReadPool()
{
    static QThreadPool *pool = WorkerPriority::processPool("app.quillet.next-earlier", 1, WorkerPriority::AtExit::drop);
    return pool;
}
} // namespace

void CanvasController::readEarlierAhead()
{
    QStringList wanted;
    const QList<PageRail::Row> rows = railRows();
    // From the last capture the keys have asked for and are still coming, else from the page.
    const qsizetype at = m_opening.isEmpty() ? rows.indexOf(PageRail::Row::ofPage(currentPage))
                                             : rows.indexOf(PageRail::Row::ofRecent(m_opening.last()));
    if (at >= 0) {
        for (qsizetype i = at + m_railDirection, k = 0; k < earlierAhead && i >= 0 && i < rows.size();
             i += m_railDirection, ++k) {
            if (rows[i].isRecent())
                wanted << rows[i].recent;
        }
    }
    // A read no longer wanted is dropped; a worker that has not begun it finds it gone.
    m_earlierReads.removeIf(
        [&](const auto &read) { return !wanted.contains(read.key()) && !m_opening.contains(read.key()); });
    for (qsizetype k = 0; k < wanted.size(); ++k)
        startEarlierRead(wanted[k], k == 0);
}

std::shared_ptr<CanvasController::EarlierRead> CanvasController::startEarlierRead(const QString &id, bool next)
{
    auto read = m_earlierReads.value(id);
    if (read && !next)
        return read;
    if (!read) {
        read = std::make_shared<EarlierRead>();
        if (host && scrollView) {
            read->fitRoom = fitRoom();
            read->devicePixelRatio = scrollView->viewport()->devicePixelRatioF();
        }
        m_earlierReads.insert(id, read);
    }
    std::weak_ptr<EarlierRead> weak = read;
    // The next one is offered to the full-priority thread too, should a lowered worker not have
    // begun it yet: whichever claims it first reads it.
    const auto job = [weak, id, next] {
        if (!next)
            WorkerPriority::lowerThisThread();
        const std::shared_ptr<EarlierRead> read = weak.lock();
        if (read && read->claim(next))
            read->read(id);
    };
    if (next)
        nextReadPool()->start(job);
    else
        WorkerPriority::pool()->start(job);
    return read;
}

bool CanvasController::earlierReadDone(const QString &id) const
{
    const std::shared_ptr<EarlierRead> read = m_earlierReads.value(id);
    return read && read->isDone();
}

// ---- earlier captures opened by the arrow keys or a click ----

// A capture whose read is done opens at once; one still being read is noted, and opens when its
// read is done (openEarlierRead): the main thread never waits for a picture to be decoded. Keys
// pressed (or cards clicked) meanwhile go on from the last capture noted.
void CanvasController::openEarlierByKey(const QString &id)
{
    if (const qsizetype at = m_opening.indexOf(id); at >= 0) {
        // Back onto one still coming: those after it are not wanted any more.
        m_opening.resize(at + 1);
        return;
    }
    if (m_opening.isEmpty() && earlierReadDone(id)) {
        openRecent(id);
        return;
    }
    if (m_opening.isEmpty())
        m_openingFrom = pageID(currentPage);
    m_opening << id;
    QPointer<CanvasController> self(this);
    startEarlierRead(id, true)->onDone([self] { later(self, &CanvasController::openEarlierRead); });
    readEarlierAhead();
}

void CanvasController::openEarlierNow()
{
    while (!m_opening.isEmpty())
        openRecent(m_opening.takeFirst());
}

void CanvasController::openEarlierRead()
{
    if (m_opening.isEmpty())
        return;
    // The user went to another page meanwhile (a click, a new shot): what the keys asked for is
    // given up.
    if (pageID(currentPage) != m_openingFrom) {
        m_opening.clear();
        return;
    }
    if (!earlierReadDone(m_opening.first()))
        return;
    if (onEarlierOpening)
        onEarlierOpening();
    QElapsedTimer took;
    took.start();
    openRecent(m_opening.takeFirst());
    m_openingFrom = pageID(currentPage);
    if (onEarlierOpened)
        onEarlierOpened(double(took.nsecsElapsed()) / 1e6);
    // One capture per turn of the event loop; the next follows when it is read.
    if (!m_opening.isEmpty() && earlierReadDone(m_opening.first()))
        later(this, &CanvasController::openEarlierRead);
}

std::optional<Recents::Loaded> CanvasController::takeEarlierRead(const QString &id)
{
    const std::shared_ptr<EarlierRead> read = m_earlierReads.take(id);
    if (!read)
        return Recents::load(id);
    if (read->claim(true)) {
        read->read(id);
    } else if (read->readAtFullPriority()) {
        // Read at this thread's own priority, and begun before: reading it here would only take
        // longer. (A stuck read is not waited for beyond a few seconds.)
        if (!read->waitFor(earlierFullWaitMs))
            return Recents::load(id);
    } else if (!read->waitFor(earlierWaitMs)) {
        // A lowered worker is part way through it and may be kept waiting by busier threads: the
        // main thread would wait at its priority. It reads the entry itself instead.
        return Recents::load(id);
    }
    if (read->version.isEmpty() || read->version != Recents::version(id))
        return Recents::load(id);
    for (auto it = read->standIns.cbegin(); it != read->standIns.cend(); ++it)
        m_readStandIns.insert(it.key(), it.value());
    return std::move(read->loaded);
}

void CanvasController::unforgetRecent(const QString &id)
{
    forgotten.remove(id);
    refreshRail(false);
}

// ---- files dragged out of the rail ----

std::optional<RailDragOut::File> CanvasController::fileFor(const PageRail::Row &row)
{
    QPointer<CanvasController> self(this);
    if (row.isPage()) {
        if (row.page < 0 || row.page >= pages.size())
            return std::nullopt;
        const int index = row.page;
        const QString name = ExportScene::fileName(pages[index].created);
        // Every picture is drawn where its file is written, off the main thread; the current page
        // is taken as it stands when the drag begins.
        return RailDragOut::File{name, [self, index]() -> std::optional<RailDragOut::Data> {
                                     if (!self || index >= self->pages.size())
                                         return std::nullopt;
                                     const bool half = ExportScene::halfSizePreferred();
                                     if (index != self->currentPage) {
                                         const Page &page = self->pages[index];
                                         return signedDrawing(
                                             [markup = page.markup, images = page.images, half] {
                                                 return storedPagePicture(markup, images, half);
                                             });
                                     }
                                     self->endEditing();
                                     PageExport taken = self->exportCurrentPage(half);
                                     if (!taken.render)
                                         return std::nullopt;
                                     return signedDrawing([render = std::move(taken.render), half] {
                                         const RenderedPage page = render();
                                         return filePicture(page.picture, page.scale, half);
                                     });
                                 }};
    }
    QDateTime date;
    for (const PageRail::Recent &r : std::as_const(recentShown)) {
        if (r.id == row.recent)
            date = r.date;
    }
    if (!date.isValid())
        date = Recents::created(row.recent).value_or(QDateTime::currentDateTime());
    const QString id = row.recent;
    return RailDragOut::File{ExportScene::fileName(date), [id]() -> std::optional<RailDragOut::Data> {
                                 const bool half = ExportScene::halfSizePreferred();
                                 return RailDragOut::Drawing([id, half]() -> std::optional<QImage> {
                                     const std::optional<Recents::Loaded> loaded = Recents::load(id);
                                     if (!loaded)
                                         return std::nullopt;
                                     return storedPagePicture(loaded->markup, loaded->images, half);
                                 });
                             }};
}

void CanvasController::wirePageRail()
{
    QPointer<CanvasController> self(this);
    rail->onSelect = [self](int page) {
        if (self)
            self->selectPage(page);
    };
    // A click opens an earlier capture as the arrow keys do: once it is read off the main thread.
    rail->onOpenRecent = [self](const QString &id) {
        if (self)
            self->openEarlierByKey(id);
    };
    rail->onDelete = [self](const QList<PageRail::Row> &rows) {
        if (self)
            self->removePages(rows);
    };
    rail->onSmallPicture = [self](const QString &id) {
        if (self)
            self->enlargeRecentPicture(id);
    };
    rail->fileFor = [self](const PageRail::Row &row) -> std::optional<RailDragOut::File> {
        if (!self)
            return std::nullopt;
        return self->fileFor(row);
    };
}

// ---- read-outs ----

QStringList CanvasController::recentShownIDs() const
{
    QStringList ids;
    for (const PageRail::Recent &r : recentShown)
        ids << r.id;
    return ids;
}

QStringList CanvasController::earlierReadIDs(bool done) const
{
    QStringList ids;
    for (const PageRail::Row &row : railRows()) {
        const std::shared_ptr<EarlierRead> read = row.isRecent() ? m_earlierReads.value(row.recent) : nullptr;
        if (!read)
            continue;
        std::lock_guard hold(read->lock);
        if (!done || read->state == EarlierRead::State::done)
            ids << row.recent;
    }
    return ids;
}

QString CanvasController::pageID(int index) const
{
    if (index < 0 || index >= pages.size())
        return QString::number(index);
    if (pages[index].historyID)
        return *pages[index].historyID;
    const Markup &m = index == currentPage ? markup : pages[index].markup;
    if (!m.shots.isEmpty())
        return m.shots.first().id.toString(QUuid::WithoutBraces);
    return QString::number(index);
}

QStringList CanvasController::railRowIDs() const
{
    QStringList ids;
    for (const PageRail::Row &row : railRows())
        ids << (row.isPage() ? pageID(row.page) : row.recent);
    return ids;
}
