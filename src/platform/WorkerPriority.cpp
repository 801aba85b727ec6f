#include "platform/WorkerPriority.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace WorkerPriority {

namespace {
constexpr int workerNice = 10;
}

QThreadPool *pool()
{
    static QThreadPool *lowered = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("picture work"));
        p->setMaxThreadCount(std::max(QThread::idealThreadCount(), 2));
        return p;
    }();
    return lowered;
}

void lowerThisThread()
{
    static thread_local bool lowered = false;
    if (lowered)
        return;
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return;
    lowered = true;
    // On Linux the nice value of PRIO_PROCESS with a thread id is that thread's own.
    const id_t self = id_t(::syscall(SYS_gettid));
    if (::getpriority(PRIO_PROCESS, self) < workerNice)
        ::setpriority(PRIO_PROCESS, self, workerNice);
}

} // namespace WorkerPriority
