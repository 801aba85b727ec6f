#pragma once
#include "document/Report.h"

#include <QList>
#include <QString>

// Reports as a person reads them: every field that would be sent, one to a line under a plain
// name, long texts as lines of their own (never as escaped strings), the crash as its signal,
// the crashed thread one frame to a line and the libraries it had loaded. Made from the fitted
// report, so it holds exactly the texts that would be sent.
namespace ReportText {
QString readable(const Report &report);
// The reports one after the other, an empty line and a rule between them.
QString readable(const QList<Report> &reports);
// A crash report text (a JSON header line, then the JSON body) as lines; the text itself, line
// by line, when it is not of that form.
QStringList crashLines(const QString &text);
} // namespace ReportText
