#include "platform/PaintInOnePiece.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

namespace PaintInOnePiece {

void run(const std::function<void()> &paint)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        paint();
        return;
    }
    QSemaphore done;
    // tryStart runs the job only on a thread that is free now: a job queued behind other work on
    // the pool would hold this thread up for as long as that work takes.
    const bool started = pool->tryStart([&paint, &done] {
        paint();
        done.release();
    });
    if (!started) {
        paint();
        return;
    }
    done.acquire();
}

} // namespace PaintInOnePiece
