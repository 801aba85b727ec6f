#include "history/PageWriter.h"

#include "app/Toast.h"
#include "capture/CaptureSession.h"
#include "capture/SessionCanvas.h"
#include "history/Recents.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <sys/statvfs.h>

namespace PageWriter {
namespace {
enum class Mode {
    async,       // handed to the history's queue
    waitChanged, // the changed pages, waited for (a close that must know)
    waitAll,     // every page, waited for (quit)
};

std::optional<QString> saveToHistory(const Request &r)
{
    return Recents::save(r.markup, r.images, r.picture, r.id, r.group, r.order, r.created, r.wait, r.failed,
                         r.drawPicture, r.lowered);
}

// A failure on the queue's thread, told to the session on the main thread (or, when it has gone,
// to the user).
std::function<void(const QString &, const QString &)> tellSession(CaptureSession &session)
{
    QPointer<CaptureSession> guard(&session);
    return [guard](const QString &id, const QString &reason) {
        QObject *context = QCoreApplication::instance();
        if (!context)
            return;
        QMetaObject::invokeMethod(context, [guard, id, reason] {
            if (guard)
                guard->noteSaveFailed(id, reason);
            else
                toast(QStringLiteral("The canvas just closed could not be kept in the history: ") + reason, 3);
        });
    };
}

// Free bytes where the history goes (the nearest folder of its path that exists); none when
// that cannot be told.
std::optional<qint64> freeBytes(QString path)
{
    while (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    struct statvfs fs {};
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &fs) != 0)
        return std::nullopt;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

// Whether the pages might not fit on the history's disk: at most four bytes a pixel of their
// pictures, and room to spare.
bool nearlyFull(const QList<SessionPage> &pages)
{
    qint64 needed = 16 * 1024 * 1024;
    for (const SessionPage &page : pages)
        for (const ShotImage &shot : page.images)
            needed += qint64(shot.image.width()) * shot.image.height() * 4;
    const std::optional<qint64> free = freeBytes(Recents::folder());
    return free && *free < needed;
}

std::optional<QString> write(CaptureSession &session, SessionCanvas &canvas, Mode mode, bool closing, const Store &store)
{
    const QList<SessionPage> pages = canvas.pagesForSaving();
    if (pages.isEmpty())
        return std::nullopt;
    if (pages.size() >= 2 && !session.historyGroup())
        session.setHistoryGroup(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const std::optional<QString> group = session.historyGroup();
    QHash<QString, WrittenPage> &written = session.writtenPages();
    const bool wait = mode != Mode::async;
    // The pages of a group are handed to the history together, each with whether it is written:
    // the history numbers their order so that the group reads in page order at every moment.
    const bool together = group && !store;
    // The pages to write, and their places on the canvas. A page's place in its group is not part
    // of what was written: the history keeps the group in page order by itself.
    QList<Request> requests;
    QList<qsizetype> at;
    QList<WrittenPage> nows;
    QList<Recents::GroupPage> all;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const SessionPage &page = pages[i];
        // Only the autosave of a canvas that stays open is written lowered: the canvas holds the
        // page meanwhile. A closed canvas's page is nowhere else until it is on disk.
        const bool lowered = mode == Mode::async && !closing;
        const WrittenPage now{page.markup, page.picture, group, together ? 0 : i, lowered};
        bool changed = true;
        if (page.historyId) {
            const auto last = written.constFind(*page.historyId);
            if (last == written.constEnd()) {
                // A reopened page is written once it differs from its entry, not before: the
                // entry holds it as it is, whatever this canvas shows of it.
                if (Recents::unchangedSinceLoad(*page.historyId, page.markup, group, together ? std::nullopt : std::optional<qint64>(i)))
                    changed = false;
            } else if (mode != Mode::waitAll && *last == now && (lowered || !last->lowered)) {
                // Unchanged, unless the last write was lowered and this one is not: a closing
                // canvas's page is handed over again, which raises the lowered write (its run
                // is then superseded) instead of leaving the page to it.
                changed = false;
            }
        } else if (page.asAdded && *page.asAdded == page.markup) {
            changed = false;
        }
        // A close or a quit writes the page's picture as the page stands, drawn where the page is
        // written; an autosave writes the picture the page has (the next one writes it again
        // once the page's own picture is drawn).
        const std::function<QImage()> draw = mode != Mode::async || closing ? page.drawPicture : nullptr;
        const Recents::PageSave save{page.markup, page.images, page.picture, page.historyId, group, i, page.created, {}, draw,
                                     lowered};
        if (together)
            all << Recents::GroupPage{save, changed};
        if (!changed)
            continue;
        requests << Request{save, wait};
        at << i;
        nows << now;
    }
    QList<std::optional<QString>> reasons(requests.size());
    const auto failedFor = [&](qsizetype r) -> std::function<void(const QString &, const QString &)> {
        if (wait)
            return [&reasons, r](const QString &, const QString &why) { reasons[r] = why; };
        return tellSession(session);
    };
    for (qsizetype r = 0; r < requests.size(); ++r)
        requests[r].failed = failedFor(r);
    QList<std::optional<QString>> ids;
    if (together) {
        for (qsizetype r = 0; r < requests.size(); ++r)
            all[at[r]].page.failed = requests[r].failed;
        std::optional<SerialQueue::Wait> how;
        if (mode == Mode::waitChanged)
            how = SerialQueue::Wait::answering;
        else if (mode == Mode::waitAll)
            how = SerialQueue::Wait::blocking;
        // With no page to write, none needs a new place either: a page removed leaves the order
        // of the others as it was.
        const QList<std::optional<QString>> byPage =
            requests.isEmpty() ? QList<std::optional<QString>>() : Recents::saveGroup(*group, all, how);
        for (const qsizetype i : std::as_const(at))
            ids << byPage[i];
    } else if (wait && !store) {
        // Pages waited for are written side by side; a close's write lets the canvas answer.
        ids = Recents::saveAndWait({requests.cbegin(), requests.cend()},
                                   mode == Mode::waitChanged ? SerialQueue::Wait::answering : SerialQueue::Wait::blocking);
    } else {
        for (const Request &r : std::as_const(requests))
            ids << (store ? store(r) : saveToHistory(r));
    }
    std::optional<QString> failure;
    for (qsizetype r = 0; r < requests.size(); ++r) {
        if (reasons[r] && !failure)
            failure = reasons[r];
        if (!ids[r])
            continue;
        if (!requests[r].id)
            canvas.setPageHistory(int(at[r]), ids[r], requests[r].created);
        written.insert(*ids[r], nows[r]);
    }
    return failure;
}
} // namespace

void writePages(CaptureSession &session, SessionCanvas &canvas, bool sync, const Store &store)
{
    const std::optional<QString> failure = write(session, canvas, sync ? Mode::waitAll : Mode::async, false, store);
    if (sync)
        session.noteWaitedWrite(failure);
}

std::optional<QString> keepPages(CaptureSession &session, SessionCanvas &canvas, const Store &store)
{
    const bool wait = session.saveTrouble() || nearlyFull(canvas.pagesForSaving());
    return write(session, canvas, wait ? Mode::waitChanged : Mode::async, true, store);
}

void install()
{
    CaptureSession::writePages = [](CaptureSession &session, SessionCanvas &canvas, bool sync) {
        writePages(session, canvas, sync);
    };
    CaptureSession::keepPages = [](CaptureSession &session, SessionCanvas &canvas) {
        return keepPages(session, canvas);
    };
}

} // namespace PageWriter
