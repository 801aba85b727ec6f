#include "platform/AskedWork.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>

#include <atomic>
#include <mutex>

namespace {
struct Waiter
{
    QPointer<QObject> context;
    std::function<void()> done;
};

std::atomic<int> &count()
{
    static std::atomic<int> n{0};
    return n;
}

std::mutex &waitersLock()
{
    static std::mutex lock;
    return lock;
}

QList<Waiter> &waiters()
{
    static QList<Waiter> list;
    return list;
}

// Hands the waiters to their threads when nothing is under way; the count is read again there,
// since new work may have begun meanwhile.
void callWaiters()
{
    QList<Waiter> ready;
    {
        const std::lock_guard hold(waitersLock());
        if (count().load() != 0)
            return;
        ready.swap(waiters());
    }
    for (Waiter &w : ready) {
        if (!w.context)
            continue;
        QMetaObject::invokeMethod(
            w.context.data(),
            [context = w.context, done = std::move(w.done)] {
                if (!context)
                    return;
                if (count().load() != 0)
                    AskedWork::whenDone(context.data(), done);
                else
                    done();
            },
            Qt::QueuedConnection);
    }
}
} // namespace

AskedWork::Token AskedWork::begin()
{
    static char mark;
    count().fetch_add(1);
    return Token(static_cast<void *>(&mark), [](void *) {
        if (count().fetch_sub(1) == 1)
            callWaiters();
    });
}

int AskedWork::pending()
{
    return count().load();
}

void AskedWork::whenDone(QObject *context, std::function<void()> done)
{
    if (!context || !done)
        return;
    {
        const std::lock_guard hold(waitersLock());
        waiters().append({context, std::move(done)});
    }
    callWaiters();
}
