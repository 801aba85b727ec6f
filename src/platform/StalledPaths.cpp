/*
 * Notes the start time of each read under way, by area, in one process-wide table guarded by one
 * mutex. An Attempt adds its start when made, unless the area is already stalled, and takes it out
 * again when destroyed; stalled() and stalledReads() compare those starts with stallMs on one
 * monotonic clock.
 */
#include "platform/StalledPaths.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>

#include <mutex>

namespace StalledPaths {
namespace {
std::mutex &lock()
{
    static std::mutex m;
    return m;
}

// The start times (ms on one clock) of the reads going on, by area.
QHash<QString, QList<qint64>> &reads()
{
    static QHash<QString, QList<qint64>> r;
    return r;
}

qint64 now()
{
    // The clock starts at the first call, so every time is counted from the first use.
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

bool stalledLocked(const QString &area, qint64 at)
{
    const auto it = reads().constFind(area);
    if (it == reads().constEnd())
        return false;
    for (const qint64 started : *it) {
        // The comparison is strict: a read exactly stallMs old does not stall its area yet.
        if (at - started > stallMs)
            return true;
    }
    return false;
}
} // namespace

Attempt::Attempt(const QString &area) : m_area(area)
{
    const qint64 at = now();
    const std::lock_guard hold(lock());
    // A refused attempt keeps m_started at -1, so it tests false and its destructor leaves the
    // table alone.
    if (stalledLocked(area, at))
        return;
    reads()[area].append(at);
    m_started = at;
}

Attempt::~Attempt()
{
    if (m_started < 0)
        return;
    const std::lock_guard hold(lock());
    const auto it = reads().find(m_area);
    if (it == reads().end())
        return;
    // Two reads started in the same millisecond store equal times; removeOne takes out only this
    // one's.
    it->removeOne(m_started);
    if (it->isEmpty())
        reads().erase(it);
}

bool stalled(const QString &area)
{
    const qint64 at = now();
    const std::lock_guard hold(lock());
    return stalledLocked(area, at);
}

int stalledReads()
{
    const qint64 at = now();
    const std::lock_guard hold(lock());
    int n = 0;
    for (const QList<qint64> &starts : std::as_const(reads())) {
        for (const qint64 started : starts)
            n += at - started > stallMs ? 1 : 0;
    }
    return n;
}

} // namespace StalledPaths
