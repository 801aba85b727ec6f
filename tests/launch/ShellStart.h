#pragma once
// Starts of the real application as a user's shell makes them, each run to its end while this
// process's event loop goes on (a copy this process stands in for answers meanwhile), and the
// shells a start may come from: DISPLAY spelt one way or another, and the copy's runtime folder,
// none or another.
#include "AppUnderTest.h"
#include "TestEnv.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

namespace ShellStart {

struct Run
{
    int status = -1; // -1: killed or not ended within 20 s
    QByteArray out;
    QByteArray err;
};

inline Run run(const QStringList &arguments, const QProcessEnvironment &env, const QString &folder = QString())
{
    QProcess p;
    p.setProcessEnvironment(env);
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(AppUnderTest::appPath(), arguments);
    Run r;
    if (!p.waitForStarted() || !QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 20000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The folders the shells below name instead of the test's runtime folder, inside its home.
inline QString otherRuntime() { return TestEnv::home() + QStringLiteral("/run-other"); }
inline QString temporary() { return TestEnv::home() + QStringLiteral("/tmp"); }
inline bool makeFolders()
{
    return QDir().mkpath(temporary()) && QDir().mkpath(otherRuntime())
           && QFile::setPermissions(otherRuntime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A shell's environment: DISPLAY spelt so, and the runtime folder "the copy's" (the test's),
// "unset" (the program then falls back to one in the temporary folder, here in the test's home)
// or "another".
inline QProcessEnvironment shell(const QString &display, const QString &runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("TMPDIR"), temporary());
    if (runtime == QLatin1String("unset"))
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    else if (runtime == QLatin1String("another"))
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime());
    return env;
}

} // namespace ShellStart
