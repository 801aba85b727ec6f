/*
 * Keeps a merged, id-keyed table of desktop-entry applications built from an ordered list of
 * folders. Each folder is read on a bounded worker pool. Workers drop their readings into a shared
 * Inbox under its mutex, and the main thread swaps them out in takeIn and rebuilds the table in
 * publish, where the first folder to name an id wins. inotify events, gathered by a short settle
 * timer, and a slower poll timer decide when a folder is read again. Public queries first wait
 * briefly for the initial readings, and launch starts a program on a worker and reports back
 * through the event loop.
 */
#include "platform/linux/XdgAppRegistry.h"

#include "platform/BoundedWorkers.h"
#include "platform/DesktopEntry.h"
#include "platform/PlatformLog.h"
#include "platform/StalledPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString environment(const char *name)
{
    // An unset variable yields an empty string, which callers treat as not set.
    return QString::fromLocal8Bit(qgetenv(name));
}

QString messagesLocale()
{
    // The first non-empty variable wins: with LC_ALL unset and LC_MESSAGES="de_DE.UTF-8", that
    // value is returned even if LANG is set.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = environment(name);
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral("C");
}

// Whether a TryExec value names a program that can run: an absolute path to an executable file,
// or a name found so on the PATH.
bool runnable(const QString &program)
{
    // A bare name is looked up on PATH; an empty result from findExecutable means not found.
    if (!QDir::isAbsolutePath(program))
        return !QStandardPaths::findExecutable(program).isEmpty();
    const QByteArray path = QFile::encodeName(program);
    struct stat st;
    // Needs a regular file with execute permission: a directory with its x bit set fails S_ISREG.
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.constData(), X_OK) == 0;
}

void finishLater(AppRegistry::Launched done, bool started, qint64 pid)
{
    // Delivers the outcome later through a queued call on the application object, so done never
    // runs inside launch itself; without an application it runs at once instead.
    if (!done)
        return;
    QObject *context = QCoreApplication::instance();
    if (!context) {
        done(started, pid);
        return;
    }
    QMetaObject::invokeMethod(context, [done = std::move(done), started, pid] { done(started, pid); },
                              Qt::QueuedConnection);
}
} // namespace

// ---- Reading one folder (a worker) --------------------------------------------------------------

struct XdgAppRegistry::Reading
{
    // Compared with operator== so a later check can tell whether a folder or subfolder was touched
    // since this reading.
    struct Stamp
    {
        QByteArray path;
        qint64 mtime = -1; // nanoseconds; -1 when the folder is missing
        bool operator==(const Stamp &) const = default;
    };
    bool passedOver = false; // the folder counts as stalled: nothing was read
    bool present = false;
    QList<Stamp> stamps; // the folder and each of its subfolders
    // By id, in the order of their files' paths: the entry, or nothing for one that hides the id
    // from the folders after it (hidden, not an application, TryExec not there).
    QList<std::pair<QString, std::optional<InstalledApp>>> entries;
};

// Held through a shared_ptr that each worker job copies, so a job that ends after the registry is
// gone still writes into a live inbox; lock guards readings and watched.
struct XdgAppRegistry::Inbox
{
    ~Inbox()
    {
        // The inotify descriptor lives as long as the last holder of the inbox.
        if (inotify >= 0)
            ::close(inotify);
    }
    std::mutex lock;
    // Signalled on every reading inserted; waitForFirst sleeps on it.
    std::condition_variable arrived;
    QHash<int, std::shared_ptr<const Reading>> readings; // by folder, the newest not taken in yet
    QHash<int, int> watched; // the system's watch of a folder or subfolder, to the folder
    int inotify = -1;
};

namespace {
// Each batch of events restarts the single-shot settle timer, so changes arriving within 30 ms of
// each other lead to one reading.
constexpr int settleMs = 30;
constexpr int pollMs = 5000;
// IN_ONLYDIR makes the watch fail on anything that is not a directory; the SELF events report the
// watched folder itself being removed or moved.
constexpr quint32 watchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY
    | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Guards the hook, which is set from the main thread and read on workers.
std::mutex hookLock;
std::function<void(const QString &)> &folderHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

BoundedWorkers &readers()
{
    // Created on first use and never deleted.
    static BoundedWorkers *pool = new BoundedWorkers("app.quillet.app-folders", 2, StalledPaths::stallMs);
    return *pool;
}

qint64 mtimeOf(const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return -1;
    // Nanoseconds since the epoch: 10 s and 5 ns give 10000000005.
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void watch(XdgAppRegistry::Inbox &inbox, const QByteArray &path, int index)
{
    if (inbox.inotify < 0)
        return;
    // Adding a watch on an inode already watched returns its existing descriptor, so the insert
    // below just maps it to the same folder again.
    const int wd = ::inotify_add_watch(inbox.inotify, path.constData(), watchMask);
    if (wd < 0)
        return;
    const std::lock_guard hold(inbox.lock);
    inbox.watched.insert(wd, index);
}

std::shared_ptr<const XdgAppRegistry::Reading> readFolder(const QString &folder, int index, const QString &locale,
                                                          XdgAppRegistry::Inbox &inbox)
{
    using Reading = XdgAppRegistry::Reading;
    auto reading = std::make_shared<Reading>();
    std::function<void(const QString &)> hook;
    {
        const std::lock_guard hold(hookLock);
        // The hook is copied under the lock and called outside it, so a hook that blocks does not
        // hold up setFolderHook.
        hook = folderHook();
    }
    const StalledPaths::Attempt attempt(folder);
    // A refused attempt touches nothing on disk; the reading only says it was passed over.
    if (!attempt) {
        reading->passedOver = true;
        return reading;
    }
    if (hook)
        hook(folder);
    const QByteArray root = QFile::encodeName(folder);
    reading->stamps.append({root, mtimeOf(root)});
    // A missing folder keeps a single stamp of -1, so changedSince notices when it appears.
    if (reading->stamps.last().mtime < 0)
        return reading;
    reading->present = true;
    watch(inbox, root, index);
    // inotify does not watch subfolders on its own, so each one is stamped and watched separately.
    QDirIterator dirs(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (dirs.hasNext()) {
        const QByteArray sub = QFile::encodeName(dirs.next());
        reading->stamps.append({sub, mtimeOf(sub)});
        watch(inbox, sub, index);
    }
    QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList paths;
    while (files.hasNext())
        paths << files.next();
    // Sorting makes the choice among files giving the same id fixed: for "a-b.desktop" and
    // "a/b.desktop", '-' sorts before '/', so the first one wins.
    std::sort(paths.begin(), paths.end());
    QSet<QString> seen;
    for (const QString &path : std::as_const(paths)) {
        // The id is the path below the folder with ".desktop" removed and slashes turned to
        // dashes: "kde/foo.desktop" gives "kde-foo".
        QString id = path.mid(folder.size() + 1);
        id.chop(8);
        id.replace(u'/', u'-');
        if (seen.contains(id))
            continue;
        const std::optional<DesktopEntry> entry = DesktopEntry::read(path);
        if (!entry)
            continue; // unreadable: as if the file were not there
        // Marked seen only once readable, so an unreadable file leaves the id to a later path in
        // the same folder.
        seen.insert(id);
        if (entry->boolean(QStringLiteral("Hidden")) || entry->string(QStringLiteral("Type")) != u"Application") {
            // A null entry still claims the id, which makes publish hide the same id in later
            // folders.
            reading->entries.append({id, std::nullopt});
            continue;
        }
        // An entry left behind by a program that is gone is no installed application.
        const QString tryExec = entry->string(QStringLiteral("TryExec"));
        if (!tryExec.isEmpty() && !runnable(tryExec)) {
            reading->entries.append({id, std::nullopt});
            continue;
        }
        InstalledApp app;
        app.id = id;
        app.path = path;
        app.name = entry->localized(QStringLiteral("Name"), locale);
        if (app.name.isEmpty())
            app.name = id;
        app.icon = entry->localized(QStringLiteral("Icon"), locale);
        app.exec = entry->string(QStringLiteral("Exec"));
        app.workingDirectory = entry->string(QStringLiteral("Path"));
        app.startupWMClass = entry->string(QStringLiteral("StartupWMClass"));
        app.categories = entry->list(QStringLiteral("Categories"));
        app.noDisplay = entry->boolean(QStringLiteral("NoDisplay"));
        reading->entries.append({id, app});
    }
    return reading;
}

// Whether a folder's modification times differ from those of its last reading (a worker).
bool changedSince(const std::shared_ptr<const XdgAppRegistry::Reading> &reading, const QString &folder)
{
    const StalledPaths::Attempt attempt(folder);
    // A refused attempt counts as unchanged; the poll will not start a full reading from it.
    if (!attempt)
        return false;
    if (!reading || reading->stamps.isEmpty())
        return mtimeOf(QFile::encodeName(folder)) >= 0;
    for (const auto &stamp : reading->stamps) {
        // A subfolder that vanished reads -1 here and counts as a change; a new subfolder shows
        // through its parent's time.
        if (mtimeOf(stamp.path) != stamp.mtime)
            return true;
    }
    return false;
}
} // namespace

// ---- The registry (main thread) -----------------------------------------------------------------

XdgAppRegistry::XdgAppRegistry(QStringList folders, QString locale)
    : m_folders(std::move(folders))
    , m_locale(locale.isEmpty() ? messagesLocale() : std::move(locale))
    , m_inbox(std::make_shared<Inbox>())
{
    const qsizetype n = m_folders.size();
    // The per-folder lists are indexed like m_folders, and watched maps system watches to these
    // indexes.
    m_readings.resize(n);
    m_reading.fill(false, n);
    m_stalled.fill(false, n);
    m_dirty.fill(false, n);
    m_inbox->inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Without inotify or an application object there is no notifier, and changes are found only by
    // polling.
    if (m_inbox->inotify >= 0 && QCoreApplication::instance()) {
        m_notifier = new QSocketNotifier(m_inbox->inotify, QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { watchEvents(); });
    }
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    QObject::connect(&m_settle, &QTimer::timeout, &m_settle, [this] {
        for (int i = 0; i < m_folders.size(); ++i) {
            // A folder still being read stays dirty; takeIn restarts the timer once its reading
            // lands.
            if (m_dirty[i] && !m_reading[i]) {
                m_dirty[i] = false;
                read(i);
            }
        }
    });
    m_poll.setInterval(pollMs);
    QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] { poll(); });
    m_poll.start();
    // Started last, after all per-folder state is sized and the timers are set.
    readAll();
}

XdgAppRegistry::~XdgAppRegistry()
{
    delete m_notifier;
}

void XdgAppRegistry::setFolderHook(std::function<void(const QString &)> hook)
{
    const std::lock_guard hold(hookLock);
    folderHook() = std::move(hook);
}

void XdgAppRegistry::readAll()
{
    for (int i = 0; i < m_folders.size(); ++i)
        read(i);
}

void XdgAppRegistry::read(int i)
{
    // At most one reading per folder at a time; a request during one is kept as the dirty flag.
    if (m_reading[i]) {
        m_dirty[i] = true;
        return;
    }
    m_reading[i] = true;
    const std::shared_ptr<Inbox> inbox = m_inbox;
    readers().run(
        &m_poll,
        [inbox, folder = m_folders[i], i, locale = m_locale] {
            std::shared_ptr<const Reading> reading = readFolder(folder, i, locale, *inbox);
            const std::lock_guard hold(inbox->lock);
            inbox->readings.insert(i, std::move(reading));
            inbox->arrived.notify_all();
        },
        [this, i](bool inTime) {
            if (!inTime) {
                // Given up: the folders that answered are answered from, this one's last reading
                // with them; it lands when it ends.
                m_stalled[i] = true;
                // Giving up before anything was published publishes from the other folders, so
                // queries do not wait on a hung mount.
                if (!m_published)
                    publish();
                return;
            }
            takeIn();
        },
        [this] { takeIn(); });
}

void XdgAppRegistry::takeIn()
{
    QHash<int, std::shared_ptr<const Reading>> taken;
    {
        const std::lock_guard hold(m_inbox->lock);
        // Swapped out under the lock; everything after runs on the main thread without it.
        taken.swap(m_inbox->readings);
    }
    if (taken.isEmpty())
        return;
    bool changed = false;
    for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
        const int i = it.key();
        m_reading[i] = false;
        // A passed-over reading keeps the previous one in place and marks the folder stalled, so
        // the poll reads it again.
        m_stalled[i] = it.value()->passedOver;
        if (!it.value()->passedOver) {
            m_readings[i] = it.value();
            changed = true;
        }
        if (m_dirty[i])
            m_settle.start();
    }
    // A folder passed over as stalled changes nothing of what is known.
    if (changed || !m_published)
        publish();
}

void XdgAppRegistry::publish()
{
    ++m_scans;
    ++m_generation;
    m_published = true;
    // Folders are walked in precedence order and the first entry for an id wins, even a null one:
    // a Hidden foo in the home folder hides foo in /usr/share.
    m_apps.clear();
    QSet<QString> seen;
    for (const std::shared_ptr<const Reading> &reading : std::as_const(m_readings)) {
        if (!reading)
            continue;
        for (const auto &[id, app] : reading->entries) {
            if (seen.contains(id))
                continue;
            seen.insert(id);
            if (app)
                m_apps.insert(id, *app);
        }
    }
    m_sorted = m_apps.values();
    // all() returns apps ordered by id.
    std::sort(m_sorted.begin(), m_sorted.end(), [](const InstalledApp &a, const InstalledApp &b) { return a.id < b.id; });
}

void XdgAppRegistry::waitForFirst(int withinMs)
{
    // After the first publish, queries only take in what has already arrived and never wait.
    if (m_published) {
        takeIn();
        return;
    }
    // The first question waits for the first reading of every folder, within the bound.
    {
        std::unique_lock l(m_inbox->lock);
        m_inbox->arrived.wait_for(l, std::chrono::milliseconds(withinMs), [this] {
            for (int i = 0; i < m_folders.size(); ++i) {
                // Called with the inbox lock held; done when each folder under reading has its
                // reading waiting in the inbox.
                if (m_reading[i] && !m_inbox->readings.contains(i))
                    return false;
            }
            return true;
        });
    }
    takeIn();
    // Publishes even when nothing arrived within the bound, so later queries take the non-waiting
    // path.
    if (!m_published)
        publish();
}

bool XdgAppRegistry::awaitFirstReading(int withinMs)
{
    waitForFirst(withinMs);
    // True only when no folder still has a reading under way after taking in.
    return std::none_of(m_reading.cbegin(), m_reading.cend(), [](bool reading) { return reading; });
}

void XdgAppRegistry::watchEvents()
{
    alignas(inotify_event) char buffer[16384];
    bool any = false;
    for (;;) {
        const ssize_t n = ::read(m_inbox->inotify, buffer, sizeof buffer);
        // The descriptor is non-blocking, so the loop drains the queue until read reports nothing
        // left.
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // Each event is its header plus len bytes of name.
            at += ssize_t(sizeof(inotify_event)) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost, so every folder is read again.
                m_dirty.fill(true);
                any = true;
                continue;
            }
            int folder = -1;
            {
                const std::lock_guard hold(m_inbox->lock);
                folder = m_inbox->watched.value(event->wd, -1);
                // The system dropped this watch (its folder was removed), so its descriptor is
                // forgotten.
                if (event->mask & IN_IGNORED)
                    m_inbox->watched.remove(event->wd);
            }
            // Events for descriptors not in the map are ignored.
            if (folder >= 0 && folder < m_dirty.size()) {
                m_dirty[folder] = true;
                any = true;
            }
        }
    }
    if (any)
        m_settle.start();
}

// Every few seconds: a folder that was missing or stalled is read again, and one whose times say
// it changed (a file system whose changes the system does not tell) too.
void XdgAppRegistry::poll()
{
    for (int i = 0; i < m_folders.size(); ++i) {
        if (m_reading[i])
            continue;
        const std::shared_ptr<const Reading> last = m_readings[i];
        // A folder never read or last given up gets a full reading rather than a time check.
        if (m_stalled[i] || !last) {
            read(i);
            continue;
        }
        // Marked as reading so no full reading or second check overlaps this one.
        m_reading[i] = true;
        auto changed = std::make_shared<bool>(false);
        readers().run(
            &m_poll, [changed, last, folder = m_folders[i]] { *changed = changedSince(last, folder); },
            [this, i, changed](bool inTime) {
                if (!inTime) {
                    // m_reading stays set until the late callback clears it; the next poll after
                    // that reads the folder in full.
                    m_stalled[i] = true;
                    return;
                }
                m_reading[i] = false;
                if (*changed)
                    read(i);
            },
            [this, i] { m_reading[i] = false; });
    }
}

QStringList XdgAppRegistry::standardFolders()
{
    QString home = environment("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require absolute paths.
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        home = QDir::homePath() + QLatin1String("/.local/share");
    QStringList folders{home + QLatin1String("/applications")};
    QString dirs = environment("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    // Empty and relative entries are skipped: "/opt/share::/usr/share/" gives
    // "/opt/share/applications" and "/usr/share/applications".
    for (const QString &dir : dirs.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            folders << QDir::cleanPath(dir) + QLatin1String("/applications");
    }
    // Flatpak's exported entries, for sessions that did not add them to XDG_DATA_DIRS.
    folders << home + QLatin1String("/flatpak/exports/share/applications")
            << QStringLiteral("/var/lib/flatpak/exports/share/applications");
    // Keeps the first occurrence, so precedence is unchanged.
    folders.removeDuplicates();
    return folders;
}

std::optional<InstalledApp> XdgAppRegistry::find(const QString &id)
{
    // Each public query waits at most firstWaitMs for the first readings.
    waitForFirst(firstWaitMs);
    const auto it = m_apps.constFind(id);
    if (it == m_apps.constEnd())
        return std::nullopt;
    return *it;
}

QList<InstalledApp> XdgAppRegistry::all()
{
    waitForFirst(firstWaitMs);
    return m_sorted;
}

std::optional<QString> XdgAppRegistry::idForFile(const QString &path)
{
    // A relative path is resolved against the current directory.
    const QString file = QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QFileInfo(path).absoluteFilePath();
    if (!file.endsWith(QLatin1String(".desktop")))
        return std::nullopt;
    waitForFirst(firstWaitMs);
    for (const QString &folder : std::as_const(m_folders)) {
        const QString prefix = QDir::cleanPath(folder) + u'/';
        // The first folder whose prefix matches decides: if its derived id is not installed, no
        // later folder is tried.
        if (!file.startsWith(prefix))
            continue;
        QString id = file.mid(prefix.size());
        id.chop(8);
        id.replace(u'/', u'-');
        if (!m_apps.contains(id))
            return std::nullopt;
        return id;
    }
    // Outside every folder only the file name counts, with no dashes for subfolders:
    // "/tmp/foo.desktop" gives "foo".
    QString id = QFileInfo(file).fileName();
    id.chop(8);
    if (m_apps.contains(id))
        return id;
    return std::nullopt;
}

quint64 XdgAppRegistry::generation()
{
    waitForFirst(firstWaitMs);
    return m_generation;
}

void XdgAppRegistry::launch(const QString &id, Launched done)
{
    const std::optional<InstalledApp> app = find(id);
    const std::optional<QStringList> command = app ? DesktopEntry::splitExec(app->exec) : std::nullopt;
    // An unknown id or an Exec line that cannot be split is reported as not started.
    if (!command) {
        finishLater(std::move(done), false, 0);
        return;
    }
    // Started on a worker: the program and its folder may be on a mount that hangs, and the
    // start waits for the program to be loaded. done hears the real outcome, however late it
    // comes: a start that takes longer than the bound is said in the log to be still under way,
    // not told as failed.
    struct Started
    {
        bool started = false;
        qint64 pid = 0;
    };
    auto result = std::make_shared<Started>();
    // Logs a failure, and passes a pid only when the program started.
    const auto tell = [result, done = std::move(done), id] {
        if (!result->started)
            PlatformLog::line(QStringLiteral("apps: %1 could not be started").arg(id));
        if (done)
            done(result->started, result->started ? result->pid : 0);
    };
    readers().run(
        QCoreApplication::instance(),
        [result, command = *command, directory = app->workingDirectory] {
            std::function<void(const QString &)> hook;
            {
                const std::lock_guard hold(hookLock);
                hook = folderHook();
            }
            if (hook)
                hook(directory);
            // A working directory that is empty or not a directory falls back to the home folder.
            const QString workingDirectory = QFileInfo(directory).isDir() ? directory : QDir::homePath();
            // The first word of Exec is the program, the rest its arguments; startDetached stores
            // the pid in result.
            result->started = QProcess::startDetached(command.first(), command.mid(1), workingDirectory, &result->pid);
        },
        [tell, id](bool inTime) {
            if (inTime)
                tell();
            else
                PlatformLog::line(QStringLiteral("apps: %1 is still starting after %2 s").arg(id).arg(readers().boundMs() / 1000.0));
        },
        tell);
}
