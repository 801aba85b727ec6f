#include "ReportFiles.h"

#include "reports/Reports.h"

#include "app/ActivityLog.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"

namespace ReportFiles {
namespace {
// Our own file as the log names it: inside the report or log folder by its place there
// ("outbox/<id>.json"), which names nothing of the user's; anywhere else by its kind only.
QString named(const QString &path)
{
    for (const QString &folder : {Reports::folder(), Paths::logDir()})
        if (path.startsWith(folder + QLatin1Char('/')))
            return path.mid(folder.size() + 1);
    return ActivityLog::fileWords(path);
}
} // namespace

std::optional<QByteArray> read(const QString &path, qint64 maxBytes)
{
    RegularFile::Contents contents = RegularFile::read(path, maxBytes, RegularFile::Links::refuse);
    if (contents.ok())
        return std::move(contents.data);
    if (contents.status != RegularFile::Status::missing)
        activityLog(QStringLiteral("reports: %1 not read: %2").arg(named(path), contents.error));
    return std::nullopt;
}

} // namespace ReportFiles
