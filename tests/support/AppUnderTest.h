#pragma once
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

#include <csignal>

// Paths and files of the real application as the end-to-end tests run it: the built binary, the
// capture folder's helper programs, and the logs in the test's own XDG folders.
namespace AppUnderTest {
inline QString binDir() { return QStringLiteral(QUILLET_TEST_BIN_DIR); }
inline QString appPath() { return binDir() + QStringLiteral("/../../src/quillet"); }
inline QString captureHelper(const QString &name) { return binDir() + QStringLiteral("/../capture/capture_") + name; }
inline QString logDir() { return QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME")) + QStringLiteral("/Quillet"); }
inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Ends a running copy as the desktop does at logout (SIGTERM), and kills it when it has not ended
// within 10 s.
inline void stop(QProcess &app)
{
    if (app.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(app.processId()), SIGTERM);
    if (!app.waitForFinished(10000)) {
        app.kill();
        app.waitForFinished();
    }
}
} // namespace AppUnderTest
