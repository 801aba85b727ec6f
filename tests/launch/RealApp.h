#pragma once
#include "AppUnderTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>

#include <algorithm>

// The real application as a user has it: welcomed already, and its running copies found by the
// test's own folders.
namespace RealApp {

// A user who has been welcomed already: no welcome window takes the front.
inline bool markWelcomed()
{
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Quillet");
    QDir().mkpath(config);
    QFile prefs(config + QStringLiteral("/preferences.json"));
    return prefs.open(QIODevice::WriteOnly) && prefs.write(R"({"onboarding.done": true})") > 0;
}

// The live processes of the built binary that run with this test's state folder (other tests may
// run copies of their own at the same time). A child a copy forks is the same binary until it
// has loaded another program, and stays so when it fails to (the session bus library forks one at
// start to look for dbus-launch when no bus is set): a child of a copy is not counted.
inline QList<qint64> runningCopies()
{
    const QString binary = QFileInfo(AppUnderTest::appPath()).canonicalFilePath();
    const QByteArray state = "XDG_STATE_HOME=" + qgetenv("XDG_STATE_HOME");
    QHash<qint64, qint64> parents; // the copies, with their parents
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != binary)
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QByteArray stat = AppUnderTest::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype close = stat.lastIndexOf(')');
        const QList<QByteArray> fields = close < 0 ? QList<QByteArray>() : stat.mid(close + 2).split(' ');
        if (fields.size() < 2 || fields[0] == "Z")
            continue; // ended, not yet reaped
        if (AppUnderTest::readFile(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0').contains(state))
            parents.insert(pid, fields[1].toLongLong());
    }
    QList<qint64> pids;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it)
        if (!parents.contains(it.value()))
            pids.append(it.key());
    std::sort(pids.begin(), pids.end());
    return pids;
}

} // namespace RealApp
