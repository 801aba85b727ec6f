#include "platform/ReduceMotion.h"

#include "platform/WorkerPriority.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QStandardPaths>
#include <QThreadPool>

namespace {

// All of this is the main thread's, but for readGnome, which runs on the reading thread.
std::optional<bool> overridden;
bool lastAnswer = false;
bool reading = false;
// The answer is to be read (again): never read yet, or the settings changed since the last read
// began.
bool wanted = true;

bool readGnome()
{
    QProcess p;
    p.start(QStringLiteral("gsettings"),
            {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
             QStringLiteral("enable-animations")});
    if (!p.waitForStarted(1000) || !p.waitForFinished(2000) || p.exitStatus() != QProcess::NormalExit
        || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(200);
        return false;
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed() == QLatin1String("false");
}

void startRead();

void readDone(bool on)
{
    lastAnswer = on;
    reading = false;
    // The settings changed while it ran: what it read may be old already.
    if (wanted)
        startRead();
}

void startRead()
{
    if (reading || !wanted)
        return;
    wanted = false;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        // No event loop to hand an answer back to: read here.
        lastAnswer = readGnome();
        return;
    }
    reading = true;
    static QThreadPool *const reader = WorkerPriority::processPool("desktop settings", 1, WorkerPriority::AtExit::drop);
    reader->start([app] {
        const bool on = readGnome();
        QMetaObject::invokeMethod(app, [on] { readDone(on); }, Qt::QueuedConnection);
    });
}

// dconf keeps the user's settings in one file; a write there may have changed the answer.
void watchSettings()
{
    static QFileSystemWatcher *watcher = nullptr;
    if (watcher || !QCoreApplication::instance())
        return;
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/dconf");
    watcher = new QFileSystemWatcher(QCoreApplication::instance());
    if (QDir(dir).exists())
        watcher->addPath(dir);
    if (QFile::exists(dir + QStringLiteral("/user")))
        watcher->addPath(dir + QStringLiteral("/user"));
    const auto changed = [] {
        wanted = true;
        startRead();
    };
    QObject::connect(watcher, &QFileSystemWatcher::fileChanged, watcher, changed);
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watcher, changed);
}

} // namespace

namespace ReduceMotion {

bool isOn()
{
    if (overridden)
        return *overridden;
    readAhead();
    return lastAnswer;
}

void readAhead()
{
    watchSettings();
    startRead();
}

void setOverride(std::optional<bool> on)
{
    overridden = on;
}

} // namespace ReduceMotion
