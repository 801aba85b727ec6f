#include "Reports.h"

#include "app/ActivityLog.h"
#include "document/Scrub.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <mutex>

namespace Reports {
namespace {
// Payloads kept until a report carries them: beyond this the folder would only grow.
constexpr int keptPayloads = 5;

// The longest hang a payload holds, in seconds ("hangDuration": "4.94 sec"); 0 when it names none.
double longestHang(const QByteArray &json)
{
    double longest = 0;
    const QJsonArray hangs = QJsonDocument::fromJson(json).object().value(QStringLiteral("hangDiagnostics")).toArray();
    for (const QJsonValue &hang : hangs) {
        const QString text = hang.toObject()
                                 .value(QStringLiteral("diagnosticMetaData"))
                                 .toObject()
                                 .value(QStringLiteral("hangDuration"))
                                 .toString();
        longest = std::max(longest, text.section(QLatin1Char(' '), 0, 0).toDouble());
    }
    return longest;
}

// With the folder full, the file of the shortest hang kept when it is shorter than the new one
// (which then takes its place); empty when the new one is the shortest.
QString makeRoomFor(const QDir &folder, const QStringList &names, double hang)
{
    QString shortest;
    double shortestHang = hang;
    for (const QString &name : names) {
        QFile file(folder.filePath(name));
        const double kept = file.open(QIODevice::ReadOnly) ? longestHang(file.readAll()) : 0;
        if (kept < shortestHang) {
            shortestHang = kept;
            shortest = name;
        }
    }
    return shortest;
}
} // namespace

void storeDiagnostics(const QList<DiagnosticPayload> &payloads)
{
    static std::mutex lock;
    const QString folder = diagnosticsFolder();
    PrivateFiles::makeFolder(folder);
    for (const DiagnosticPayload &payload : payloads) {
        activityLog(QStringLiteral("diagnostics: %1 crash, %2 hang").arg(payload.crashes).arg(payload.hangs));
        if (payload.hangs == 0)
            continue;
        std::lock_guard<std::mutex> guard(lock);
        // A full folder keeps the longest hangs: the new one takes the place of the shortest kept.
        const QDir dir(folder);
        const QStringList names = dir.entryList(QDir::Files);
        if (names.size() >= keptPayloads) {
            const QString shortest = makeRoomFor(dir, names, longestHang(payload.json));
            if (shortest.isEmpty())
                continue;
            QFile::remove(dir.filePath(shortest));
        }
        const QString text = Scrub::text(QString::fromUtf8(payload.json), Paths::identity());
        PrivateFiles::writeNew(dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                            + QStringLiteral(".json")),
                               text.toUtf8());
    }
}

} // namespace Reports
