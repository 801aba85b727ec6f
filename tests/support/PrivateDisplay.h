#pragma once
// An X server of the test's own: Xvfb with one screen of the size the test needs, the window
// manager on it when one is installed, and X resources as a desktop writes them (say "Xft.dpi:
// 144" for 150 %). Once started, DISPLAY names it: the programs the test starts and the X
// connections it opens from then on are on it; the test's own Qt connection stays where it was.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QtTest>

#include <xcb/xcb.h>

#include <memory>

class PrivateDisplay
{
public:
    PrivateDisplay() = default;
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;
    ~PrivateDisplay() { stop(); }

    // Empty when the server is up with the resources loaded; else why it is not. Each of
    // `monitors` ("NAME W/mmxH/mm+X+Y OUTPUT", as xrandr --setmonitor takes them) is made before
    // the window manager starts, so that it knows them from the start.
    QString start(QSize size, const QByteArray &resources, const QStringList &monitors = {})
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return QStringLiteral("Xvfb is not installed");
        // The server takes a free display itself and tells its number on its standard output
        // (-displayfd): two tests starting servers at once never share one. (A number picked here
        // from the lock files could be taken by another test meanwhile, whose server this one's
        // clients, without access control, would then reach.)
        m_server = std::make_unique<QProcess>();
        m_server->setProcessChannelMode(QProcess::SeparateChannels);
        m_server->start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()), QStringLiteral("-ac"),
                               QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("+extension"),
                               QStringLiteral("RANDR"), QStringLiteral("+extension"), QStringLiteral("MIT-SHM"),
                               QStringLiteral("-noreset")});
        if (!m_server->waitForStarted())
            return QStringLiteral("Xvfb did not start");
        QByteArray told;
        const bool ended = QTest::qWaitFor([&] {
            told += m_server->readAllStandardOutput();
            return told.contains('\n') || m_server->state() != QProcess::Running;
        }, 10000);
        bool ok = false;
        const int n = told.trimmed().toInt(&ok);
        if (!ended || !ok)
            return QStringLiteral("Xvfb did not tell its display");
        m_name = QStringLiteral(":%1").arg(n).toLatin1();
        if (!QTest::qWaitFor([this] { return reachable(); }, 10000))
            return QStringLiteral("Xvfb did not come up on %1").arg(QString::fromLatin1(m_name));
        m_oldDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_name);
        if (!resources.isEmpty()) {
            QProcess xrdb;
            xrdb.start(QStringLiteral("xrdb"), {QStringLiteral("-nocpp"), QStringLiteral("-merge")});
            if (!xrdb.waitForStarted())
                return QStringLiteral("xrdb is not installed");
            xrdb.write(resources);
            xrdb.closeWriteChannel();
            if (!xrdb.waitForFinished(10000) || xrdb.exitCode() != 0)
                return QStringLiteral("xrdb could not load the resources");
        }
        for (const QString &monitor : monitors) {
            if (QProcess::execute(QStringLiteral("xrandr"), QStringList{QStringLiteral("--setmonitor")} + monitor.split(u' ')) != 0)
                return QStringLiteral("xrandr could not make the monitor %1").arg(monitor);
        }
        const QString wm = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (!wm.isEmpty()) {
            // Openbox takes windows in once it runs its startup command: a window mapped
            // before then can be lost (it stays unmapped and unmanaged).
            const QString ready = QDir::temp().filePath(QStringLiteral("quillet-openbox%1.ready").arg(QString::fromLatin1(m_name).remove(u':')));
            QFile::remove(ready);
            m_wm = std::make_unique<QProcess>();
            m_wm->start(wm, {QStringLiteral("--sm-disable"), QStringLiteral("--startup"), QStringLiteral("touch ") + ready});
            m_wm->waitForStarted();
            if (!QTest::qWaitFor([&ready] { return QFile::exists(ready); }, 20000))
                return QStringLiteral("openbox did not start on %1").arg(QString::fromLatin1(m_name));
            QFile::remove(ready);
        }
        return {};
    }

    void stop()
    {
        for (auto *p : {m_wm.get(), m_server.get()}) {
            if (p && p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished();
                }
            }
        }
        m_wm.reset();
        m_server.reset();
        if (!m_name.isEmpty())
            qputenv("DISPLAY", m_oldDisplay);
        m_name.clear();
    }

private:
    bool reachable() const
    {
        xcb_connection_t *c = xcb_connect(m_name.constData(), nullptr);
        const bool ok = !xcb_connection_has_error(c);
        xcb_disconnect(c);
        return ok;
    }

    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_wm;
    QByteArray m_name;
    QByteArray m_oldDisplay;
};
