/*
 * Hands platform lines to one sink behind a single mutex: before a sink is set they wait, up to
 * 500, and setSink passes them on to it in order.
 */
#include "platform/PlatformLog.h"

#include <QStringList>

#include <mutex>

namespace PlatformLog {
namespace {
constexpr int maxWaiting = 500;

std::mutex &lock()
{
    static std::mutex m;
    return m;
}
std::function<void(const QString &)> &sinkSlot()
{
    static std::function<void(const QString &)> s;
    return s;
}
QStringList &waiting()
{
    static QStringList lines;
    return lines;
}
} // namespace

void setSink(std::function<void(const QString &)> sink)
{
    QStringList told;
    {
        const std::lock_guard hold(lock());
        sinkSlot() = sink;
        if (sink)
            told.swap(waiting());
    }
    // Told outside the lock, so a sink that itself calls line does not block on the mutex.
    for (const QString &text : std::as_const(told))
        sink(text);
}

void line(const QString &text)
{
    std::function<void(const QString &)> sink;
    {
        const std::lock_guard hold(lock());
        sink = sinkSlot();
        if (!sink) {
            // Past 500 waiting, later lines are dropped.
            if (waiting().size() < maxWaiting)
                waiting().append(text);
            return;
        }
    }
    sink(text);
}
} // namespace PlatformLog
