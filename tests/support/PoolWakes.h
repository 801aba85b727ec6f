#pragma once
// Whether a piece of painting handed work to Qt's global pool: each thread of the pool ("Thread
// (pooled)") with how often it has slept and woken. A job started on the pool wakes one of them
// or makes a new one, so the map changes.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>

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
