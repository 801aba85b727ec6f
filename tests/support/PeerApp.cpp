/*
 * Runs another screenshot tool in a temporary home with its own D-Bus session daemon. The
 * constructor writes the config and starts the bus, and its address goes into the environment that
 * every later process gets. start waits until flameshot's resident process has taken its bus name.
 * Each capture call adds one process to m_captures, which closeCapture, stop or the destructor
 * end. Ending a process goes from terminate to kill.
 */
#include "PeerApp.h"

#include "BenchApp.h"
#include "XTestInput.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

PeerApp::PeerApp(const QString &name) : m_name(name), m_program(QStandardPaths::findExecutable(name))
{
    m_env = BenchApp::homeEnvironment(m_home.path());
    // As a user who has used it before: no help text over the screen, no notices, no tray icon
    // (there is no tray host here).
    const QString config = m_home.path() + QStringLiteral("/XDG_CONFIG_HOME/") + name;
    QDir().mkpath(config);
    if (name == QLatin1String("flameshot")) {
        QFile ini(config + QStringLiteral("/flameshot.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[General]\nshowHelp=false\nshowStartupLaunchMessage=false\nshowDesktopNotification=false\n"
                      "disabledTrayIcon=true\nshowSidePanelButton=false\ncheckForUpdates=false\n");
    }
    // A session bus of its own: flameshot's command line reaches its resident process over it.
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // Without the program or the daemon the bus never runs, so isValid stays false and start
    // refuses.
    if (m_program.isEmpty() || daemon.isEmpty())
        return;
    m_bus.setProcessEnvironment(m_env);
    m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // --print-address=1 puts the bus address on standard output. If no line comes within 5 s, the
    // daemon is ended and isValid stays false.
    if (!m_bus.waitForReadyRead(5000)) {
        end(m_bus);
        return;
    }
    // Only processes started after this line, through startProcess, reach this bus.
    m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(m_bus.readLine().trimmed()));
}

PeerApp::~PeerApp()
{
    stop();
    // The bus is ended last, after the processes that talk over it.
    end(m_bus);
}

bool PeerApp::isValid() const
{
    return !m_program.isEmpty() && m_bus.state() == QProcess::Running;
}

PeerApp::Shows PeerApp::shows() const
{
    return m_name == QLatin1String("flameshot") ? Shows::controlsAroundSelection : Shows::managedCanvas;
}

void PeerApp::startProcess(QProcess &process, const QStringList &arguments)
{
    process.setProcessEnvironment(m_env);
    // Output goes to the null device, so nothing collects unread in the process's buffers.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(m_program, arguments);
}

bool PeerApp::start()
{
    if (!isValid())
        return false;
    // ksnip needs nothing resident, so it is ready at once.
    if (m_name != QLatin1String("flameshot"))
        return true;
    startProcess(m_resident, {});
    if (!m_resident.waitForStarted())
        return false;
    // Resident once it has taken its name on the bus.
    QElapsedTimer t;
    t.start();
    // Asks every 50 ms for up to 10 s whether the name has an owner. Each dbus-send gets 2 s to
    // answer.
    while (t.elapsed() < 10000) {
        QProcess ask;
        ask.setProcessEnvironment(m_env);
        ask.start(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                                QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                                                QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                                                QStringLiteral("string:org.flameshot.Flameshot")});
        if (ask.waitForFinished(2000) && ask.readAllStandardOutput().contains("boolean true"))
            return true;
        QThread::msleep(50);
    }
    return false;
}

void PeerApp::capture()
{
    // Held by shared_ptr because QProcess cannot be copied into the list.
    auto process = std::make_shared<QProcess>();
    startProcess(*process, m_name == QLatin1String("flameshot") ? QStringList{QStringLiteral("gui")}
                                                                 : QStringList{QStringLiteral("-r")});
    m_captures << process;
}

void PeerApp::closeCapture(XTestInput &input)
{
    constexpr uint32_t XK_Escape = 0xff1b;
    // flameshot's overlay takes Escape, and the command that asked for the capture then ends.
    if (shows() == Shows::controlsAroundSelection && !m_captures.isEmpty())
        input.chord({}, XK_Escape);
    // flameshot gets 1 s to end on its own after Escape. ksnip's capture, with a wait of 0, is
    // ended straight away.
    endCaptures(shows() == Shows::controlsAroundSelection ? 1000 : 0);
}

void PeerApp::endCaptures(int waitMs)
{
    for (const auto &p : std::as_const(m_captures)) {
        // With a wait of 0 this returns false for a process still running, so end stops it.
        if (!p->waitForFinished(waitMs))
            end(*p);
    }
    m_captures.clear();
}

void PeerApp::stop()
{
    endCaptures(0);
    end(m_resident);
}

void PeerApp::end(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // Gives 1 s after terminate before kill, then up to 2 s for the process to be reaped.
    if (!process.waitForFinished(1000))
        process.kill();
    process.waitForFinished(2000);
}
