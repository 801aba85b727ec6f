#pragma once
// Whether a piece of painting handed work to Qt's global pool: each thread of the pool ("Thread
// (pooled)") with how often it has slept and woken. A job started on the pool wakes one of them
// or makes a new one, so the map changes.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <utility>

inline QMap<QString, QByteArray> pooledThreadSwitches()
{
    QMap<QString, QByteArray> seen;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "Thread (pooled)")
            continue;
        QFile status(tasks.filePath(tid + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches"))
                seen.insert(tid, line);
    }
    return seen;
}

// The pool's threads, once none of them is still on its way to sleep after an earlier job; an
// empty map when they do not settle within 5 s.
inline QMap<QString, QByteArray> poolAsleep()
{
    auto seen = pooledThreadSwitches();
    const bool settled = QTest::qWaitFor([&] {
        QTest::qWait(20);
        const auto now = pooledThreadSwitches();
        return std::exchange(seen, now) == now;
    }, 5000);
    return settled ? seen : QMap<QString, QByteArray>();
}

// How often the pool's threads slept between two looks.
inline int sleepsBetween(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after)
{
    const auto count = [](const QByteArray &line) { return line.mid(line.indexOf(':') + 1).trimmed().toInt(); };
    int sleeps = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        sleeps += count(it.value()) - (before.contains(it.key()) ? count(before.value(it.key())) : 0);
    return sleeps;
}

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
