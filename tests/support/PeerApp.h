#pragma once
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class XTestInput;

// Another screenshot tool, run by a benchmark on the current X display the way the application
// is: in a temporary home of its own, with a session bus of its own, asked for an area capture by
// its command line (it has no global shortcut of its own there). What shows that the shot can
// be drawn on differs: "flameshot" keeps its full-screen overlay as the drawing surface and puts
// its tool buttons around the selection once the drag is released; "ksnip" opens a managed window
// with the shot on a light canvas, as the application does.
class PeerApp
{
public:
    enum class Shows { controlsAroundSelection, managedCanvas };

    explicit PeerApp(const QString &name);
    ~PeerApp();
    PeerApp(const PeerApp &) = delete;
    PeerApp &operator=(const PeerApp &) = delete;

    // The peers a benchmark knows how to drive.
    static QStringList known() { return {QStringLiteral("flameshot"), QStringLiteral("ksnip")}; }
    QString name() const { return m_name; }
    // Its program is installed and its session bus runs.
    bool isValid() const;
    Shows shows() const;
    // Starts what must run before a capture can be asked for (flameshot's resident process).
    bool start();
    // Asks for one area capture; the overlay follows.
    void capture();
    // Ends the capture on screen: Escape where the overlay is the surface, else the process.
    void closeCapture(XTestInput &input);
    // Ends every process of its own (a capture still on screen is ended with its process).
    void stop();

private:
    void startProcess(QProcess &process, const QStringList &arguments);
    void endCaptures(int waitMs);
    static void end(QProcess &process);

    QString m_name;
    QString m_program;
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
    QProcess m_bus;
    QProcess m_resident;
    QList<std::shared_ptr<QProcess>> m_captures;
};
