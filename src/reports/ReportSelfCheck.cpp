/*
 * Runs an off-screen check of the report path and leaves its outputs in a given folder. selfCheck
 * points the report state at a subfolder and records a caught error whose text names the home
 * folder. It then builds a sample crash report, writes it pretty-printed as report.json, and uses
 * Printer to check that the report decodes, carries the error and the log, omits the account name
 * and fits the size limit, also after an oversized log is cut. checkWindow builds each window
 * mode, checks its default button, clipped labels and automatic switch, and saves a PNG of it. The
 * result serves as an exit code: 0 when every check passed, else 1.
 */
#include "Reports.h"

#include "platform/BuildInfo.h"
#include "platform/FileWrites.h"

#include "reports/ReportWindowController.h"

#include "app/ActivityLog.h"
#include "platform/Paths.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include <cstdio>

namespace Reports {
namespace {
// Prints one "ok" or "FAIL" line per check and counts the failures. It flushes after each line, so
// the lines already printed appear even if a later step stops the process.
class Printer
{
public:
    void check(const QString &sentence, bool passed, const QString &detail = QString())
    {
        if (passed) {
            std::printf("ok   %s\n", qPrintable(sentence));
        } else {
            ++failures;
            std::printf("FAIL %s  %s\n", qPrintable(sentence), qPrintable(detail));
        }
        std::fflush(stdout);
    }
    int finish() const
    {
        if (failures == 0)
            std::printf("all checks passed\n");
        else
            std::printf("%d checks FAILED\n", failures);
        std::fflush(stdout);
        // The result is 0 only when no check failed; any failure gives 1.
        return failures == 0 ? 0 : 1;
    }
    int failures = 0;
};

void writeFile(const QString &path, const QByteArray &data)
{
    FileWrites::replaceAtomically(path, data);
}

void checkWindow(Printer &out, const QString &folder, ReportWindowController::Mode mode, const Report &report,
                 const QString &file)
{
    ReportWindowController controller(mode, {report}, QString(), {});
    QDialog *window = controller.window();
    // A window without a layout counts as a failed build, and the other checks for that window are
    // skipped.
    if (!window || !window->layout()) {
        out.check(QStringLiteral("the ") + file + QStringLiteral(" window builds"), false);
        return;
    }
    // Laid out at its own size, every row in view, as a show lays it out (but off the screen).
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->resize(window->sizeHint());
    window->show();
    // Posted layout events are delivered here, so the label sizes measured below are the settled
    // ones.
    QCoreApplication::sendPostedEvents();
    QPushButton *send = controller.sendButton();
    out.check(file + QStringLiteral(": Send is the default button"),
              send && send->isDefault()
                  && send->text() == (BuildInfo::sendsReports() ? QLatin1String("Send Report") : QLatin1String("Save Report")));
    QStringList cut;
    for (QLabel *label : controller.labelsForTest) {
        const int width = label->width();
        // One pixel of slack each way. A label counts as cut off when it is shorter than its text
        // needs at its width, or narrower than its minimum hint; for example, height 40 against a
        // need of 41 passes, while 39 fails.
        if (label->height() < label->heightForWidth(width) - 1 || width < label->minimumSizeHint().width() - 1)
            cut << label->text();
    }
    out.check(file + QStringLiteral(": no text is cut off"), cut.isEmpty(), cut.join(QStringLiteral(" | ")));
    // The switch counts as shown when it has a parent, that is, when it was placed into the
    // window.
    const bool inTree = controller.always->parent() != nullptr;
    out.check(file + QStringLiteral(": the automatic switch shows only after a crash, in a build that sends"),
              inTree == (mode == ReportWindowController::Mode::crash && BuildInfo::sendsReports()));
    QByteArray png;
    QBuffer buffer(&png);
    // The PNG is written only when the buffer opens and the grab saves; otherwise no image is left
    // and no check fails.
    if (buffer.open(QIODevice::WriteOnly) && window->grab().save(&buffer, "PNG"))
        writeFile(QDir(folder).filePath(file), png);
    window->hide();
}
} // namespace

int selfCheck(const QString &folderPath)
{
    const QString folder = QDir(folderPath).absolutePath();
    QDir().mkpath(folder);
    // Setting folderOverride keeps this check's report state inside the given folder.
    folderOverride = QDir(folder).filePath(QStringLiteral("reports-state"));
    const QString home = QDir::homePath();
    activityLog(QStringLiteral("report self-check, home is ") + home);

    const QString errorName = QStringLiteral("std::out_of_range");
    // The error text holds the home path, so the account-name check below runs on a report whose
    // raw input contained that name.
    recordException(errorName, QStringLiteral("self-check in ") + home + QStringLiteral("/Desktop"), {}, false);

    Report report = makeReport(Report::Kind::crash,
                               QStringLiteral("EXC_BREAKPOINT (SIGTRAP) in Reports::deliberateCrashForTesting()"));
    report.crash = QStringLiteral("{\"app_name\":\"Quillet\"}\n{\"threads\":[]}");
    report.comment = QStringLiteral("I pressed Return on a canvas with two shots.");
    // json gives nullopt when the report cannot be made to fit; value_or turns that into empty
    // bytes, so the checks below fail instead of reading nothing.
    const QByteArray compact = report.json(false).value_or(QByteArray());
    const QByteArray pretty = report.json(true).value_or(QByteArray());
    writeFile(QDir(folder).filePath(QStringLiteral("report.json")), pretty);

    Printer out;
    out.check(QStringLiteral("the report is JSON the reader can decode"), Report::fromJson(compact).has_value());
    out.check(QStringLiteral("it carries the caught error"), report.exception && report.exception->contains(errorName));
    out.check(QStringLiteral("it carries the end of the activity log"), report.log.contains(QLatin1String("report self-check")));
    const QString account = Paths::identity().user;
    out.check(QStringLiteral("the account name is nowhere in it"),
              account.size() <= 2 || !QString::fromUtf8(pretty).contains(account), account);
    out.check(QStringLiteral("it fits what the server takes"), !compact.isEmpty() && compact.size() <= Report::maxBytes,
              QStringLiteral("%1 bytes").arg(compact.size()));
    Report oversized = report;
    // 80000 copies of a 27-character line give about 2.16 million characters, which json(false)
    // must trim to within maxBytes.
    oversized.log = QStringLiteral("a line of the activity log\n").repeated(80000);
    const std::optional<QByteArray> cut = oversized.json(false);
    out.check(QStringLiteral("an oversized report is cut to fit"), cut && cut->size() <= Report::maxBytes);

    checkWindow(out, folder, ReportWindowController::Mode::crash, report, QStringLiteral("report-crash.png"));
    checkWindow(out, folder, ReportWindowController::Mode::feedback, report, QStringLiteral("report-problem.png"));
    return out.finish();
}

} // namespace Reports
