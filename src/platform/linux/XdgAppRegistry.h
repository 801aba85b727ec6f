#pragma once
#include "platform/AppRegistry.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class BoundedWorkers;
class QSocketNotifier;

// The desktop entries of the XDG data folders: $XDG_DATA_HOME/applications first, then the
// applications folder of each $XDG_DATA_DIRS entry, then Flatpak's exported entries; the first file
// found for an id wins, and one that is hidden, not an application, or whose TryExec program is not
// there (or not executable, or not on the PATH) hides the id from the folders after it.
//
// The folders are read on workers, never on the main thread, which answers from the last reading:
// each folder is read once, then again when the system tells that something in it changed (an
// entry written, edited in place, renamed or removed, in it or a subfolder), and every few seconds
// when it is missing, or when its modification times say it changed where no such word comes. A
// folder whose reading hangs (a mount that stopped answering) is given up after a bound and read
// again later; the others are answered from meanwhile. The first question waits a moment for the
// first reading (firstWaitMs).
class XdgAppRegistry : public AppRegistry
{
public:
    // folders: the applications folders in order of precedence. locale: as in LC_MESSAGES
    // ("de_DE.UTF-8"); empty reads it from the environment.
    explicit XdgAppRegistry(QStringList folders, QString locale = {});
    ~XdgAppRegistry() override;

    static QStringList standardFolders();

    std::optional<InstalledApp> find(const QString &id) override;
    QList<InstalledApp> all() override;
    std::optional<QString> idForFile(const QString &path) override;
    void launch(const QString &id, Launched done) override;
    quint64 generation() override;

    // How many times what the folders hold was put together from their readings (tests and
    // benchmarks).
    int scans() const { return m_scans; }

    // Waits until the first reading of every folder is in (or withinMs has passed); whether they
    // all are. For tests and benchmarks, which ask about folders just written: the app's own
    // questions wait firstWaitMs at most.
    bool awaitFirstReading(int withinMs = 30000);
    // How long the first question waits for the first readings, on the main thread: well under
    // what a user notices. The app has the registry read ahead at its start, so that the first
    // question finds them in.
    static constexpr int firstWaitMs = 50;

    // Runs on the reading thread before a folder is read, and before a program is started in
    // its working folder (tests hold a reading or a start there).
    static void setFolderHook(std::function<void(const QString &folder)> hook);

    // What one folder held when it was read (defined with the reading).
    struct Reading;
    // Readings handed over by the workers, taken in on the main thread (defined with the reading).
    struct Inbox;

private:
    void read(int folder);
    void readAll();
    void takeIn();
    void publish();
    void waitForFirst(int withinMs);
    void watchEvents();
    void poll();

    QStringList m_folders;
    QString m_locale;
    std::shared_ptr<Inbox> m_inbox;
    QList<std::shared_ptr<const Reading>> m_readings; // per folder: the last reading, if any
    QList<bool> m_reading;                            // per folder: a reading under way
    QList<bool> m_stalled;                            // per folder: its last reading was given up
    QList<bool> m_dirty;                              // per folder: read again once the reading under way ends
    QHash<QString, InstalledApp> m_apps;
    QList<InstalledApp> m_sorted;
    bool m_published = false;
    int m_scans = 0;
    quint64 m_generation = 0;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_settle; // gathers the system's words about one change into one reading
    QTimer m_poll;
};
