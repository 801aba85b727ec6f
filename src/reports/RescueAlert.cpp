/*
 * Shows a warning alert when launches keep ending early, then acts on the user's answer. askAlert
 * is a replaceable function that builds a modal message box with the given button titles and
 * returns the index of the one clicked. rescueAlert reads the early-quit count, words the first
 * button by what the build can do (send or save, and maybe check for updates), and resets the
 * count. The first answer sends every crash log found, or one quit report when none are found. The
 * second answer wipes preferences except the keys in keptByReset. A set rescueAlertHook replaces
 * all of this.
 */
#include "Reports.h"

#include "DarkLook.h"
#include "app/ActivityLog.h"
#include "app/PreferenceReaders.h"
#include "platform/BuildInfo.h"
#include "platform/PlatformText.h"
#include "platform/Preferences.h"

#include <QTimer> // before Updates.h, which needs it whole
#include "app/Updates.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace Reports {

// Returns the zero-based index of the clicked button in `buttons`, or -1 when the clicked button
// is not one of those made here.
std::function<int(const QString &, const QString &, const QStringList &)> askAlert =
    [](const QString &text, const QString &informative, const QStringList &buttons) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Quillet™"), text);
        box.setInformativeText(informative);
        QList<QAbstractButton *> made;
        for (const QString &title : buttons)
            made << box.addButton(title, made.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::ActionRole);
        // made.value gives null on an empty list instead of failing, so no buttons means no
        // default or escape button.
        box.setDefaultButton(qobject_cast<QPushButton *>(made.value(0)));
        // Escape and closing the alert give the last answer.
        box.setEscapeButton(made.value(made.size() - 1));
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        DarkLook::apply(&box);
        // Blocks until the user answers or closes the alert.
        box.exec();
        return int(made.indexOf(box.clickedButton()));
    };

// The preferences that Reset Settings leaves in place: report and install state and the
// usage-statistics choice, id and last-send record; every other key is removed.
const QStringList &keptByReset()
{
    static const QStringList keys = {
        QStringLiteral("reports.install"), QStringLiteral("reports.auto"), QStringLiteral("reports.seen"),
        QStringLiteral("stats.share"), QStringLiteral("stats.id"), QStringLiteral("stats.lastSent"),
        QStringLiteral("stats.lastCount"),
    };
    return keys;
}

void rescueAlert()
{
    // With a hook set, nothing is read, logged or reset here.
    if (rescueAlertHook) {
        rescueAlertHook();
        return;
    }
    Preferences &prefs = Prefs::store();
    // A missing count reads as 0.
    const qint64 deaths = prefs.intValue(QStringLiteral("reports.earlyDeaths")).value_or(0);
    activityLog(QStringLiteral("rescue alert: %1 launches in a row ended early").arg(deaths));
    // The logs are gathered before the alert opens, so the reports sent are those found at this
    // point.
    const QList<CrashLog> logs = findCrashLogs();
    // A build without a report address saves the report instead, and says where.
    const bool sends = BuildInfo::sendsReports();
    // A build without an updater (no update feed) cannot look for a fixed version.
    const bool checks = updates && updates->controller();
    // Example: a build that sends and has an updater shows "Send Report and Check for Updates";
    // one with neither shows "Save Report".
    const QString first = QString(sends ? QStringLiteral("Send Report") : QStringLiteral("Save Report"))
                          + (checks ? QStringLiteral(" and Check for Updates") : QString());
    const QString why = sends ? QStringLiteral("Sending a report gets it fixed, and a fixed version may already be out.")
                              : QStringLiteral("This copy of Quillet™ sends no reports: saving one keeps it in %1 for 30 "
                                               "days, for you to pass on to the developer. A fixed version may already "
                                               "be out.").arg(PlatformText::pathShown(outboxFolder()));
    // Answer 0 is the first button, 1 is Reset Settings, 2 is Just Open, which Escape and closing
    // also give.
    const int answer = askAlert(
        QStringLiteral("Quillet™ keeps quitting when it opens"),
        QStringLiteral("It has stopped %1 times in a row. %2 Starting with default settings can also help: your "
                       "captures are kept, your shortcuts and preferences go back to how they were on day one.")
            .arg(deaths).arg(why),
        {first, QStringLiteral("Reset Settings"), QStringLiteral("Just Open")});
    // Reset to 0 whatever the answer, so the count starts again from nothing.
    prefs.setValue(QStringLiteral("reports.earlyDeaths"), 0);

    if (answer == 0) {
        QList<Report> reports;
        for (const CrashLog &log : logs)
            reports << crashReport(log);
        // With no crash log, one quit report is made so the first answer still sends something.
        if (logs.isEmpty())
            reports << makeReport(Report::Kind::quit, QStringLiteral("Quillet quit at launch several times in a row"));
        for (const Report &r : reports)
            send(r);
        if (checks)
            updates->checkForUpdates();
    } else if (answer == 1 && !BuildInfo::bundleIdentifier().isEmpty()) {
        installID(); // made now when there is none, so that it is kept
        // Only reached when the build has a bundle identifier; otherwise Reset Settings leaves
        // preferences alone, like Just Open.
        prefs.removeAllExcept(keptByReset());
        activityLog(QStringLiteral("settings reset from the rescue alert"));
    }
}

} // namespace Reports
