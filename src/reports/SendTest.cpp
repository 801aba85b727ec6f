/*
 * Sends one feedback report through the normal send path as a command-line test, prints whether it
 * was sent with its id (and why not), then exits the event loop with 0 or 1.
 */
#include "Reports.h"

#include <QCoreApplication>

#include <cstdio>

namespace Reports {

void sendTest()
{
    Report report = makeReport(Report::Kind::feedback, QStringLiteral("pipeline test"));
    report.comment = QStringLiteral("Sent by --report-send-test to check the upload path.");
    sendTelling(report, [id = report.id](bool sent, const QString &told) {
        std::printf("%s %s\n", sent ? "sent" : "NOT sent", qPrintable(id));
        if (!sent)
            std::printf("%s\n", qPrintable(told));
        std::fflush(stdout);
        QCoreApplication::exit(sent ? 0 : 1);
    });
}

} // namespace Reports
