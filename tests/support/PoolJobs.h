#pragma once
// The jobs handed to Qt's global pool while a PoolJobs lives: how many in all, and how many of them
// Qt's own code handed out (the raster engine's pieces of a fill, of a smooth scaling or of a
// conversion). A count of what is asked of the pool, not of what its threads do: it is the same
// on an idle machine and on a busy one.
//
// The test program stands in for QThreadPool's functions that take a job: the dynamic linker binds
// every call to them, Qt's own included, to the program's definitions first. Each counts the job
// and hands it to Qt's. Include this header in one source file of a test program only.
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <functional>

namespace PoolJobsDetail {
inline std::atomic<int> all{0};
inline std::atomic<int> qts{0};
inline std::atomic<bool> counting{false};

// Whether the code at address is one of Qt's libraries.
inline bool inQt(const void *address)
{
    Dl_info info;
    return dladdr(address, &info) != 0 && info.dli_fname != nullptr && std::strstr(info.dli_fname, "libQt6") != nullptr;
}

inline void count(const QThreadPool *pool, const void *caller)
{
    if (!counting || pool != QThreadPool::globalInstance())
        return;
    ++all;
    if (inQt(caller))
        ++qts;
}

// Qt's own definition of a function named by its mangled name.
template<typename Function>
Function qtFunction(const char *name)
{
    const auto found = reinterpret_cast<Function>(dlvsym(RTLD_NEXT, name, "Qt_6"));
    if (!found)
        qFatal("PoolJobs: no %s in Qt", name);
    return found;
}
} // namespace PoolJobsDetail

void QThreadPool::start(QRunnable *runnable, int priority)
{
    static const auto qt = PoolJobsDetail::qtFunction<void (*)(QThreadPool *, QRunnable *, int)>("_ZN11QThreadPool5startEP9QRunnablei");
    PoolJobsDetail::count(this, __builtin_return_address(0));
    qt(this, runnable, priority);
}

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    static const auto qt = PoolJobsDetail::qtFunction<void (*)(QThreadPool *, std::function<void()>, int)>(
        "_ZN11QThreadPool5startESt8functionIFvvEEi");
    PoolJobsDetail::count(this, __builtin_return_address(0));
    qt(this, std::move(functionToRun), priority);
}

bool QThreadPool::tryStart(QRunnable *runnable)
{
    static const auto qt = PoolJobsDetail::qtFunction<bool (*)(QThreadPool *, QRunnable *)>("_ZN11QThreadPool8tryStartEP9QRunnable");
    const bool started = qt(this, runnable);
    if (started)
        PoolJobsDetail::count(this, __builtin_return_address(0));
    return started;
}

bool QThreadPool::tryStart(std::function<void()> functionToRun)
{
    static const auto qt = PoolJobsDetail::qtFunction<bool (*)(QThreadPool *, std::function<void()>)>(
        "_ZN11QThreadPool8tryStartESt8functionIFvvEE");
    const bool started = qt(this, std::move(functionToRun));
    if (started)
        PoolJobsDetail::count(this, __builtin_return_address(0));
    return started;
}

void QThreadPool::startOnReservedThread(QRunnable *runnable)
{
    static const auto qt = PoolJobsDetail::qtFunction<void (*)(QThreadPool *, QRunnable *)>(
        "_ZN11QThreadPool21startOnReservedThreadEP9QRunnable");
    PoolJobsDetail::count(this, __builtin_return_address(0));
    qt(this, runnable);
}

void QThreadPool::startOnReservedThread(std::function<void()> functionToRun)
{
    static const auto qt = PoolJobsDetail::qtFunction<void (*)(QThreadPool *, std::function<void()>)>(
        "_ZN11QThreadPool21startOnReservedThreadESt8functionIFvvEE");
    PoolJobsDetail::count(this, __builtin_return_address(0));
    qt(this, std::move(functionToRun));
}

// Counts from its making to its end. Meanwhile the pool may run as many threads as it is handed
// jobs, so that a job offered to a free thread (QThreadPool::tryStart) always finds one: a thread
// that has just done an earlier job counts as busy until it is back asleep, and how soon that is
// depends on the machine. One at a time.
class PoolJobs
{
public:
    PoolJobs()
        : m_limit(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(m_limit + 256);
        PoolJobsDetail::all = 0;
        PoolJobsDetail::qts = 0;
        PoolJobsDetail::counting = true;
    }
    ~PoolJobs()
    {
        PoolJobsDetail::counting = false;
        QThreadPool::globalInstance()->setMaxThreadCount(m_limit);
    }
    PoolJobs(const PoolJobs &) = delete;
    PoolJobs &operator=(const PoolJobs &) = delete;

    // Every job handed to the pool so far.
    int all() const { return PoolJobsDetail::all; }
    // Those that Qt's own code handed out.
    int qts() const { return PoolJobsDetail::qts; }

private:
    int m_limit;
};

// What draw gives while every thread of Qt's global pool is held by a job of 300 ms: painting
// then takes the painter's own way, whose pieces wait for the pool's threads to come free.
template<typename Draw>
auto whilePoolBusy(Draw draw) -> decltype(draw())
{
    QThreadPool *pool = QThreadPool::globalInstance();
    QSemaphore started;
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([&started] {
            started.release();
            QThread::msleep(300);
        });
    started.acquire(pool->maxThreadCount());
    return draw();
}
