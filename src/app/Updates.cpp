/*
 * Runs the application's update agent. The constructor fills the replaceable hooks with defaults.
 * start records a version change and, only when the build has a feed URL and a public key, makes
 * the updater through makeUpdater and may start a background check. The updater reports back
 * through the delegate methods. When an update is ready to install, its install callback is stored
 * and a timer polls every idleIntervalMs. The callback runs when no capture session and no titled
 * window exist, or at once through installNowIfReady. runInstall removes the callback before
 * calling it, so it runs at most once.
 */
#include "Updates.h"

#include "app/ActivityLog.h"
#include "app/AppcastUpdater.h"
#include "app/Toast.h"
#include "app/UpdateInstaller.h"
#include "app/VersionLine.h"
#include "document/VersionOrder.h"
#include "platform/BuildInfo.h"
#include "platform/Preferences.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace {
const QString lastVersionKey = QStringLiteral("updates.lastVersion");

// Turns an empty build value into none, so that callers can supply a fallback with value_or.
std::optional<QString> present(const QString &value)
{
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

QString release(const UpdateItem &item)
{
    // For example "2.1 (340)": the display version followed by the build version in brackets.
    return item.displayVersion + QStringLiteral(" (") + item.buildVersion + QLatin1Char(')');
}
} // namespace

Updates::Updates(QObject *parent) : QObject(parent)
{
    // captureSessionExists is left empty here, and idleCheck treats an empty hook as "no session".
    titledWindowVisible = &Updates::anyTitledWindowVisible;
    showToast = [](const QString &text, double seconds) { toast(text, seconds); };
    makeUpdater = [](Updates &self) { return self.makeFeedUpdater(); };
}

Updates::~Updates() = default;

std::optional<QString> Updates::feedURL()
{
    return present(BuildInfo::feedUrl());
}

QString Updates::versionLine(const QLocale &locale)
{
    return VersionLine::text(present(BuildInfo::version()).value_or(QStringLiteral("0")),
                             present(BuildInfo::buildDate()), feedURL().has_value(), locale);
}

QString Updates::buildLine()
{
    // With no build number this gives "Build 0"; a commit, when present, follows in brackets.
    QString line = QStringLiteral("Build ") + present(BuildInfo::build()).value_or(QStringLiteral("0"));
    if (const auto commit = present(BuildInfo::commit()))
        line += QStringLiteral(" (") + *commit + QLatin1Char(')');
    return line;
}

QUrl Updates::releaseNotesURL()
{
    const auto feed = feedURL();
    if (!feed)
        return {};
    QUrl site(*feed);
    site.setPath(QStringLiteral("/releases/"));
    site.setQuery(QString());
    site.setFragment(QString());
    return site;
}

void Updates::start()
{
    noteVersionChange();
    if (!feedURL())
        return;
    // A build without a key gets no updater, so controller() stays null and checkForUpdates does
    // nothing.
    if (BuildInfo::publicEdKey().isEmpty())
        return;
    m_controller = makeUpdater(*this);
    if (m_controller && m_controller->automaticallyChecksForUpdates())
        m_controller->checkForUpdatesInBackground();
}

void Updates::noteVersionChange()
{
    const auto current = present(BuildInfo::version());
    if (!current)
        return;
    // The current version is stored on every launch, so the note appears only on the first launch
    // after an upgrade. There is no note when no version was stored before, or when the stored
    // version is the same or newer.
    Preferences &prefs = Preferences::shared();
    const auto previous = prefs.stringValue(lastVersionKey);
    prefs.setValue(lastVersionKey, *current);
    if (!previous || VersionOrder::compare(*previous, *current) >= 0)
        return;
    activityLog(QStringLiteral("update: now running ") + *current + QStringLiteral(", was ")
                + *previous);
    // The toast comes 1.5 s later. The guarded pointer drops it if this object has been destroyed
    // by then.
    scheduler->after(1.5, [alive = QPointer<Updates>(this), text = QStringLiteral("Quillet™ updated to ") + *current] {
        if (alive && alive->showToast)
            alive->showToast(text, 0.9);
    });
}

std::unique_ptr<Updater> Updates::makeFeedUpdater()
{
    AppcastUpdater::Config config;
    // The default factory only runs from start, after feedURL has been found present. The key is
    // stored in base64 and decoded here.
    config.feedUrl = QUrl(*feedURL());
    config.publicKey = QByteArray::fromBase64(BuildInfo::publicEdKey().toLatin1());
    config.currentVersion = BuildInfo::version();
    config.installFolder = UpdateInstaller::defaultInstallFolder();
    QPointer<Updates> self(this);
    config.showMessage = [self](const QString &text) {
        if (self && self->showToast)
            self->showToast(text, 0.9);
    };
    return std::make_unique<AppcastUpdater>(std::move(config), *this);
}

void Updates::checkForUpdates()
{
    if (m_controller)
        m_controller->checkForUpdates();
}

void Updates::updaterFoundValidUpdate(const UpdateItem &item)
{
    // Kept so that a later package-manager note can name the version. It stays empty if no update
    // has been found.
    m_foundVersion = item.displayVersion;
    activityLog(QStringLiteral("update: found ") + release(item));
}

bool Updates::updaterWillInstallOnQuit(const UpdateItem &item, std::function<void()> installNow)
{
    activityLog(QStringLiteral("update: ") + release(item)
                + QStringLiteral(" downloaded, installs when the app is idle or quits"));
    m_install = std::move(installNow);
    startIdlePoll();
    return true;
}

void Updates::updaterAborted(const UpdateError &error)
{
    if (error.domain == Updater::errorDomain) {
        // No update is the usual outcome of a check, so it is not logged.
        if (error.code == Updater::noUpdate)
            return;
        if (error.code == Updater::installedBySystem) {
            activityLog(QStringLiteral("update: ") + error.description);
            m_packageManagerNote =
                QStringLiteral("Quillet™ %1 is available from the package manager").arg(m_foundVersion);
            emit packageManagerNoteChanged();
            return;
        }
    }
    activityLog(QStringLiteral("update: stopped, ") + error.domain + QLatin1Char(' ')
                + QString::number(error.code) + QLatin1Char(' ') + error.description);
}

void Updates::startIdlePoll()
{
    // Further ready updates reuse the running timer instead of adding another.
    if (m_idle)
        return;
    m_idle = new QTimer(this);
    m_idle->setInterval(idleIntervalMs);
    connect(m_idle, &QTimer::timeout, this, &Updates::idleCheck);
    m_idle->start();
}

void Updates::idleCheck()
{
    if (captureSessionExists && captureSessionExists())
        return;
    if (titledWindowVisible && titledWindowVisible())
        return;
    if (m_install)
        runInstall(QStringLiteral("update: installing now, the app is idle"));
}

bool Updates::installNowIfReady()
{
    if (!m_install)
        return false;
    runInstall(QStringLiteral("update: installing now, a restart was asked for"));
    return true;
}

void Updates::runInstall(const QString &why)
{
    activityLog(why);
    // The timer is released through deleteLater and the pointer is cleared, so a later update
    // starts a new poll.
    if (m_idle)
        m_idle->deleteLater();
    m_idle.clear();
    // The callback is moved out before it runs: a second call finds nothing to install, even if
    // install triggers another check.
    const std::function<void()> install = std::exchange(m_install, nullptr);
    install();
}

bool Updates::anyTitledWindowVisible()
{
    const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
    for (const QWindow *window : windows) {
        // Only visible normal windows, dialogs and tool windows without the frameless flag count
        // as titled.
        const Qt::WindowType type = window->type();
        // Popups, tooltips (the toast) and frameless panels (the capture overlays) have no
        // title bar.
        if (window->isVisible() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool)
            && !window->flags().testFlag(Qt::FramelessWindowHint))
            return true;
    }
    return false;
}
