/*
 * Counts work under way in one process-wide counter, and keeps the told pieces, the lost pieces
 * and two lists of waiting callbacks under one mutex. begin raises the count and, for a named
 * piece, records it under a fresh id. The token's deleter takes the count down again, drops that
 * record, hands every end watcher its call and then tries the waiters. Waiters are taken only when
 * the count reads zero, and each is called on its context's thread through a queued call. There
 * the count is read once more, and the waiter is put back if work began meanwhile.
 */
#include "platform/AskedWork.h"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <mutex>

namespace {
struct Waiter
{
    QPointer<QObject> context;
    std::function<void()> done;
};

struct Told
{
    quint64 id;
    AskedWork::Piece piece;
};

// Function-local statics, so each piece of shared state is made on first use whatever the order of
// static initialisation.
std::atomic<int> &count()
{
    static std::atomic<int> n{0};
    return n;
}

std::mutex &lock()
{
    static std::mutex m;
    return m;
}

QList<Waiter> &waiters()
{
    static QList<Waiter> list;
    return list;
}

QList<Waiter> &endWatchers()
{
    static QList<Waiter> list;
    return list;
}

QList<Told> &toldPieces()
{
    static QList<Told> list;
    return list;
}

QList<AskedWork::Piece> &lostList()
{
    static QList<AskedWork::Piece> list;
    return list;
}

// The context is checked twice, as the call is queued and as it runs, so an object gone in between
// drops the call.
void callOn(const Waiter &w, std::function<void()> call)
{
    if (!w.context)
        return;
    QMetaObject::invokeMethod(
        w.context.data(),
        [context = w.context, call = std::move(call)] {
            if (context)
                call();
        },
        Qt::QueuedConnection);
}

// Hands the waiters to their threads when nothing is under way; the count is read again there,
// since new work may have begun meanwhile.
void callWaiters()
{
    QList<Waiter> ready;
    {
        const std::lock_guard hold(lock());
        // The count only changes under this same lock, so a zero here means nothing was under way
        // as these waiters were taken.
        if (count().load() != 0)
            return;
        ready.swap(waiters());
    }
    for (Waiter &w : ready) {
        QPointer<QObject> context = w.context;
        callOn(w, [context, done = std::move(w.done)] {
            if (count().load() != 0)
                AskedWork::whenDone(context.data(), done);
            else
                done();
        });
    }
}
} // namespace

AskedWork::Token AskedWork::begin(const QString &what)
{
    // Only its address is used, to give the token a non-null pointer; the deleter never reads it.
    static char mark;
    static std::atomic<quint64> lastId{0};
    // Id 0 marks an unnamed piece: it is counted, but neither recorded nor reported to end
    // watchers. For example, begin() then begin("saving") gives ids 0 and 1.
    const quint64 id = what.isEmpty() ? 0 : ++lastId;
    {
        const std::lock_guard hold(lock());
        count().fetch_add(1);
        if (id)
            toldPieces().append({id, {what, QDateTime::currentDateTime()}});
    }
    return Token(static_cast<void *>(&mark), [id](void *) {
        QList<Waiter> watchers;
        {
            const std::lock_guard hold(lock());
            if (id) {
                toldPieces().removeIf([id](const Told &t) { return t.id == id; });
                // The whole list is taken, so each end watcher runs once, for the first named
                // piece to end.
                watchers.swap(endWatchers());
            }
            count().fetch_sub(1);
        }
        for (Waiter &w : watchers)
            callOn(w, std::move(w.done));
        // This runs after the count has fallen, so the last token to go is the one that releases
        // the waiters.
        callWaiters();
    });
}

int AskedWork::pending()
{
    return count().load();
}

QList<AskedWork::Piece> AskedWork::told()
{
    const std::lock_guard hold(lock());
    QList<Piece> out;
    QStringList seen;
    for (const Told &t : std::as_const(toldPieces())) {
        // Records are in the order begin took the lock, so of several pieces with the same text
        // the oldest is the one kept.
        if (seen.contains(t.piece.what))
            continue;
        seen << t.piece.what;
        out << t.piece;
    }
    return out;
}

void AskedWork::whenDone(QObject *context, std::function<void()> done)
{
    if (!context || !done)
        return;
    {
        const std::lock_guard hold(lock());
        waiters().append({context, std::move(done)});
    }
    // Tried at once, so a waiter added while nothing is under way is queued without waiting for
    // some later end.
    callWaiters();
}

void AskedWork::whenOneEnds(QObject *context, std::function<void()> changed)
{
    if (!context || !changed)
        return;
    const std::lock_guard hold(lock());
    endWatchers().append({context, std::move(changed)});
}

void AskedWork::lost(const QString &what)
{
    const std::lock_guard hold(lock());
    lostList().append({what, QDateTime::currentDateTime()});
}

QList<AskedWork::Piece> AskedWork::lostPieces()
{
    const std::lock_guard hold(lock());
    return lostList();
}
