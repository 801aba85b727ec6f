#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

// A process's state letter as /proc has it ('T' when stopped, 'Z' once it has ended and its parent
// has not reaped it yet); 0 when there is no such process.
inline char processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // "pid (name) state ...": the name may hold blanks and brackets.
    const QByteArray text = stat.readAll();
    const qsizetype at = text.lastIndexOf(')') + 2;
    return at >= 2 && at < text.size() ? text.at(at) : 0;
}
