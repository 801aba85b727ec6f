#pragma once
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <algorithm>

// Notes the longest time the main thread's event loop went without running a 5 ms timer while
// it was not merely waiting for a processor: on a busy machine the scheduler may hold any
// thread back, but a thread that waits for work of its own is blocked. Made on the main thread.
class MainThreadWatchdog
{
public:
    MainThreadWatchdog()
    {
        m_since.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(5);
    }
    // The longest stand-still in milliseconds, the one going on now included.
    qint64 result()
    {
        tick();
        return m_longest;
    }

private:
    // Nanoseconds this thread has waited for a processor while it could run (from the
    // scheduler's statistics).
    static qint64 waitedForCpu()
    {
        QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
        if (!stats.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = stats.readAll().split(' ');
        return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
    }
    void tick()
    {
        const qint64 now = waitedForCpu();
        const qint64 blocked = m_since.nsecsElapsed() - (now - m_queued);
        m_longest = std::max(m_longest, blocked / 1000000);
        m_queued = now;
        m_since.restart();
    }

    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_queued = waitedForCpu();
    qint64 m_longest = 0;
};
