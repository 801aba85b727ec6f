/*
 * Builds problem reports and decides, at each check, what becomes of them. makeReport gathers
 * permission and preference state, uptime, the exception and diagnostics texts and the tail of the
 * activity log into one Report, and crashReport adds a parsed crash log to it. findCrashLogs reads
 * the crash files dated after the stored seen date and stores the newest date, so the next check
 * skips them. keepPending and takePending carry reports across checks through a pending folder.
 * checkPending ties these together: crash reports are sent, shown or kept. Without any, it either
 * schedules a later check or, when sending is automatic, sends at most one report for a hang, a
 * caught error or an unexpected ending.
 */
#include "Reports.h"

#include "reports/CrashStore.h"
#include "reports/ReportFiles.h"

#include "app/ActivityLog.h"
#include "app/PreferenceReaders.h"
#include "capture/CaptureSession.h"
#include "platform/BuildInfo.h"
#include "platform/Paths.h"
#include "platform/Permissions.h"
#include "platform/Preferences.h"
#include "platform/PrivateFiles.h"
#include "platform/RegularFile.h"

#include <QTimer> // before Updates.h, which needs it whole
#include "app/Updates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUuid>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

namespace Reports {

// Because these are assignable std::function values, other answers can be put in their place;
// makeReport calls each of them every time it builds a report.
std::function<bool()> screenRecordingAllowed = [] { return Permissions::shared().screen().allowed; };
std::function<bool()> accessibilityAllowed = [] { return Permissions::shared().access().allowed; };

namespace {
// An unset key, for which boolValue gives no value, reads as "false".
QString flag(const QString &key)
{
    return Prefs::store().boolValue(key).value_or(false) ? QStringLiteral("true") : QStringLiteral("false");
}

QString pendingFolder()
{
    return folder() + QStringLiteral("/pending");
}

// The paths of a folder's first 5 entries by name: the ones texts() reads.
QStringList firstEntries(const QString &path)
{
    QStringList paths;
    // Names are sorted alphabetically before at most five are kept; mid(0, 5) on a shorter list
    // returns all of it, so an empty or missing folder gives an empty list.
    for (const QString &name : QDir(path).entryList(QDir::Files, QDir::Name).mid(0, 5))
        paths << QDir(path).filePath(name);
    return paths;
}
} // namespace

Report makeReport(Report::Kind kind, const QString &summary)
{
    // One clock reading serves both as the report's creation time and as the end of the uptime
    // span, so the two agree.
    const QDateTime began = wallClock();
    QMap<QString, QString> state;
    state.insert(QStringLiteral("screenRecording"), screenRecordingAllowed() ? QStringLiteral("granted") : QStringLiteral("missing"));
    state.insert(QStringLiteral("accessibility"), accessibilityAllowed() ? QStringLiteral("granted") : QStringLiteral("missing"));
    state.insert(QStringLiteral("devMode"), flag(QStringLiteral("dev.captureSelf")));
    state.insert(QStringLiteral("hideFromDock"), flag(QStringLiteral("dock.hidden")));
    state.insert(QStringLiteral("historyPaused"), flag(QStringLiteral("history.paused")));
    state.insert(QStringLiteral("halfSize"), flag(QStringLiteral("export.halfSize")));
    state.insert(QStringLiteral("canvasOpen"), CaptureSession::currentSession() ? QStringLiteral("true") : QStringLiteral("false"));
    state.insert(QStringLiteral("lastRunEnded"), RunRecord::endingName(lastRunEnding));
    // With no current run record the launch time falls back to now, so uptime reads "0 s".
    // Otherwise, for example, 125900 ms after launch gives 125 s, because the integer division
    // drops the remainder.
    const QDateTime launched = currentRun ? currentRun->launched : began;
    state.insert(QStringLiteral("uptime"), QStringLiteral("%1 s").arg(launched.msecsTo(began) / 1000));

    // The id is a fresh random UUID, lowercased and without braces. The exception and diagnostics
    // fields start empty and are filled below only when their folders hold text.
    Report r(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(), kind, began, appInfo(), systemInfo(),
             installID(), summary, QString(), state);
    // The file paths are listed apart from the texts so that noteCollected can tie this report's
    // id to the files that fed it.
    const QStringList exceptionFiles = firstEntries(exceptionsFolder());
    const QStringList diagnosticFiles = firstEntries(diagnosticsFolder());
    const QStringList exceptionTexts = texts(exceptionsFolder());
    const QStringList diagnosticTexts = texts(diagnosticsFolder());
    // Several exception texts become one string with a blank line between each pair; the
    // diagnostics stay a list.
    if (!exceptionTexts.isEmpty())
        r.exception = exceptionTexts.join(QStringLiteral("\n\n"));
    if (!diagnosticTexts.isEmpty())
        r.diagnostics = diagnosticTexts;
    r.log = activityLogTail(60000);
    noteCollected(r.id, exceptionFiles + diagnosticFiles);
    return r;
}

Report crashReport(const CrashLog &log)
{
    Report r = makeReport(Report::Kind::crash, log.summary());
    r.crash = log.scrubbed;
    // crashedVersion is added only when the log names a version, in the form "version (build)".
    if (!log.version.isEmpty())
        r.state.insert(QStringLiteral("crashedVersion"), log.version + QStringLiteral(" (") + log.build + QLatin1Char(')'));
    return r;
}

QList<CrashLog> findCrashLogs()
{
    CrashStore::convertPending();
    const QString folder = Paths::crashReportsDir();
    const std::optional<QDateTime> seen = seenDate();
    QFileInfoList entries;
    // A file counts only if it matches the name pattern and its modification time is valid and
    // later than the seen date; with no seen date, every matching file counts.
    for (const QFileInfo &entry : QDir(folder).entryInfoList({QStringLiteral("quillet-*.ips")}, QDir::Files)) {
        const QDateTime modified = entry.lastModified();
        if (modified.isValid() && (!seen || modified.toUTC() > *seen))
            entries << entry;
    }
    // Newest first, so entries.first() below is the latest file and mid(0, 3) keeps the three
    // latest.
    std::sort(entries.begin(), entries.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() > b.lastModified();
    });
    // The seen date is stored before any file is parsed, so a log that later fails to read, or
    // belongs to another build, is still not offered again.
    if (!entries.isEmpty())
        Prefs::store().setValue(QStringLiteral("reports.seen"),
                                entries.first().lastModified().toUTC().toString(Qt::ISODateWithMs));
    // The files are read and parsed side by side; the order stays newest first.
    const Scrub::Identity who = Paths::identity();
    // blockingMapped waits for every file and keeps the input order. A file that cannot be read
    // gives nullopt and is dropped below.
    const QList<std::optional<CrashLog>> read = QtConcurrent::blockingMapped(
        entries.mid(0, 3), [who](const QFileInfo &entry) -> std::optional<CrashLog> {
            const std::optional<QByteArray> text = ReportFiles::read(entry.filePath(), RegularFile::crashCap);
            if (!text)
                return std::nullopt;
            return CrashLog::read(QString::fromUtf8(*text), who);
        });
    QList<CrashLog> logs;
    const QString bundle = BuildInfo::bundleIdentifier();
    // Only logs whose bundle id equals this build's are kept; an empty bundle identifier drops
    // them all.
    for (const std::optional<CrashLog> &log : read)
        if (log && !bundle.isEmpty() && log->bundleID == bundle)
            logs << *log;
    return logs;
}

void keepPending(const QList<Report> &reports)
{
    // Each report goes to "<id>.json", so keeping the same report twice overwrites the first file.
    PrivateFiles::makeFolder(pendingFolder());
    for (const Report &r : reports)
        PrivateFiles::write(pendingFolder() + QLatin1Char('/') + r.id + QStringLiteral(".json"), r.encode(false));
}

QList<Report> takePending()
{
    QList<Report> reports;
    QDir dir(pendingFolder());
    // Each file is removed after its read, even one that failed to read or parse, so a bad file is
    // dropped rather than retried. Reports come back in file-name order, which is id order, not
    // time order.
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        if (const std::optional<QByteArray> json = ReportFiles::read(dir.filePath(name), RegularFile::crashCap))
            if (const std::optional<Report> r = Report::fromJson(*json))
                reports << *r;
        QFile::remove(dir.filePath(name));
    }
    return reports;
}

void checkPending(const QList<double> &checkTimes, double delay)
{
    const QList<CrashLog> logs = findCrashLogs();
    // Without a report address nothing goes automatically: the user is asked, and can save.
    const bool automatic = BuildInfo::sendsReports()
                           && Prefs::store().boolValue(QStringLiteral("reports.auto")).value_or(false);
    // Reports kept at an earlier check join the fresh crash reports, so both go through the same
    // choice below.
    QList<Report> crashes = takePending();
    if (!logs.isEmpty()) {
        flushOutbox();
        activityLog(QStringLiteral("found crash log: ") + logs.first().summary());
        // updates may be null or have no controller; either way the update check is skipped.
        if (updates && updates->controller())
            updates->controller()->checkForUpdatesInBackground();
        for (const CrashLog &log : logs)
            crashes << crashReport(log);
    }
    // Any crash report ends the check here, whatever checkTimes still holds.
    if (!crashes.isEmpty()) {
        if (automatic) {
            for (const Report &r : crashes)
                send(r);
        } else if (showCrashWindowHook) {
            showCrashWindowHook(crashes);
        } else {
            // Offered again at the next check, once there is a window to ask in.
            keepPending(crashes);
            activityLog(QStringLiteral("reports: no window to ask in; %1 crash report(s) wait").arg(crashes.size()));
        }
        return;
    }
    if (!checkTimes.isEmpty()) {
        // The check is scheduled again with the remaining times; the wait is the first time minus
        // delay. For example, times {30, 120} with delay 10 give checkLater({120}, 20).
        checkLater(checkTimes.mid(1), checkTimes.first() - delay);
        return;
    }
    flushOutbox();
    if (!automatic)
        return;
    std::optional<Report::Kind> kind;
    QString summary;
    const QStringList diagnostics = texts(diagnosticsFolder());
    // At most one report is sent, chosen in this order: a diagnostics text containing
    // "hangDiagnostics" means a hang, then any exception text, then an unexpected end of the last
    // run.
    if (std::any_of(diagnostics.begin(), diagnostics.end(), [](const QString &t) { return t.contains(QLatin1String("hangDiagnostics")); })) {
        kind = Report::Kind::hang;
        summary = QStringLiteral("Quillet was not responding");
    } else if (!texts(exceptionsFolder()).isEmpty()) {
        kind = Report::Kind::exception;
        summary = QStringLiteral("An error was caught while Quillet kept running");
    } else if (lastRunEnding == RunRecord::Ending::unexpected) {
        kind = Report::Kind::quit;
        summary = QStringLiteral("The last run ended without a normal quit and without a crash log");
    }
    // When none of the three cases holds, nothing is sent.
    if (kind)
        send(makeReport(*kind, summary));
}

} // namespace Reports
