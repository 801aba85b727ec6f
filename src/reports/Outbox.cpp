/*
 * Keeps crash and hang reports in an outbox folder and sends them with an HTTP PUT to the build's
 * report address. sendTelling writes a report to "<id>.json", deletes the files noteCollected
 * listed for that id, uploads it and removes the outbox file only on a 2xx answer. flushOutbox
 * resends each outbox file that still decodes as a report of its own name and deletes any entry at
 * least 30 days old. The shared inFlight set keeps a report from being uploaded twice while one
 * upload of it is under way.
 */
#include "Reports.h"

#include "reports/ReportFiles.h"

#include "app/ActivityLog.h"
#include "platform/BuildInfo.h"
#include "platform/PrivateFiles.h"
#include "platform/ReplyLimits.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>

namespace Reports {

// Transfer timeout of each upload in ms, also handed to ReplyLimits for the answer.
int uploadTimeoutMs = 30000;

namespace {
// Age at which flushOutbox deletes any outbox entry, and the number of days quoted in the log.
constexpr qint64 outboxDays = 30;

// Report id to the paths of files that report carries. sendTelling takes the entry out, so a
// second send of the same id removes nothing.
QHash<QString, QStringList> &collected()
{
    static QHash<QString, QStringList> map;
    return map;
}

// Ids whose upload is under way. flushOutbox neither resends these nor deletes them for age.
QSet<QString> &inFlight()
{
    static QSet<QString> ids;
    return ids;
}

QString outboxPath(const QString &id)
{
    return outboxFolder() + QLatin1Char('/') + id + QStringLiteral(".json");
}

// An outbox file that is one of our reports: "<lower-case uuid>.json", decoding as a report of
// that id within the size limit.
bool isReportFile(const QFileInfo &entry, QByteArray *body)
{
    // Lower-case only: a file named with an upper-case uuid is never sent and goes only once it
    // ages out.
    static const QRegularExpression name(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.json$"));
    if (!name.match(entry.fileName()).hasMatch())
        return false;
    std::optional<QByteArray> read = ReportFiles::read(entry.filePath(), Report::maxBytes);
    if (!read)
        return false;
    *body = std::move(*read);
    const std::optional<Report> report = Report::fromJson(*body);
    // The id inside must equal the file name without ".json".
    return report && report->id == entry.completeBaseName();
}
} // namespace

QNetworkAccessManager &network()
{
    static QNetworkAccessManager *manager = new QNetworkAccessManager();
    return *manager;
}

QUrl endpoint()
{
    return BuildInfo::httpsAddress(BuildInfo::reportUrl());
}

QString hex(const QByteArray &digest)
{
    return QString::fromLatin1(digest.toHex());
}

void noteCollected(const QString &reportId, const QStringList &paths)
{
    collected().insert(reportId, paths);
}

void upload(const QByteArray &body, const QString &id, std::function<void(bool)> completion)
{
    uploadTelling(body, id, [completion](bool sent, const QString &) { completion(sent); });
}

void uploadTelling(const QByteArray &body, const QString &id, std::function<void(bool, const QString &)> completion)
{
    const QUrl base = endpoint();
    if (base.isEmpty()) {
        completion(false, QStringLiteral("this build has no report address"));
        return;
    }
    QUrl url = base;
    // Puts exactly one slash before the id: a path of "/r" or "/r/" both give "/r/<id>".
    url.setPath(base.path().endsWith(QLatin1Char('/')) ? base.path() + id : base.path() + QLatin1Char('/') + id);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("X-Quillet-Report", "1");
    request.setRawHeader("x-amz-content-sha256", hex(QCryptographicHash::hash(body, QCryptographicHash::Sha256)).toLatin1());
    request.setTransferTimeout(uploadTimeoutMs);
    // A redirect is not followed: the report goes to the endpoint or not at all.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = network().put(request, body);
    ReplyLimits::apply(reply, ReplyLimits::smallBody, uploadTimeoutMs);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, completion] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A 3xx answer, which is left unfollowed, falls outside 200–299 and counts as not sent.
        const bool sent = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299;
        // Deleted later because this runs inside the reply's own finished signal.
        reply->deleteLater();
        // A status of 0 means no HTTP answer arrived at all.
        completion(sent, sent ? QString()
                         : status > 0 ? QStringLiteral("the report address answered HTTP %1").arg(status)
                                      : QStringLiteral("no answer from the report address"));
    });
}

void send(const Report &report, std::function<void(bool)> completion)
{
    sendTelling(report, [completion](bool sent, const QString &) {
        if (completion)
            completion(sent);
    });
}

void sendTelling(const Report &report, std::function<void(bool, const QString &)> completion)
{
    const std::optional<QByteArray> body = report.json(false);
    // Taken before the body check, so when the report cannot be written its entry is dropped and
    // the carried files stay on disk.
    const QStringList carried = collected().take(report.id);
    if (!body) {
        if (completion)
            completion(false, QStringLiteral("the report could not be written"));
        return;
    }
    const QString path = outboxPath(report.id);
    // A failed write still lets the upload go ahead from memory, but then no outbox copy is kept
    // for a retry.
    const bool stored = PrivateFiles::write(path, *body);
    // Only what this report carries, and only once it is safely in the outbox.
    if (stored)
        for (const QString &carriedPath : carried)
            QFile::remove(carriedPath);
    // Marked before the upload starts, so a flushOutbox running meanwhile skips this file.
    inFlight().insert(report.id);
    const QString id = report.id;
    const QString kind = Report::kindName(report.kind);
    uploadTelling(*body, id, [path, id, kind, stored, completion](bool sent, const QString &problem) {
        inFlight().remove(id);
        // After a failed upload the file stays for the next flushOutbox.
        if (sent)
            QFile::remove(path);
        const QString kept = !stored ? QStringLiteral("the outbox could not keep it either")
                             : BuildInfo::sendsReports()
                                 ? QStringLiteral("kept in the outbox, tried again at the next start for %1 days").arg(outboxDays)
                                 : QStringLiteral("kept in the outbox for %1 days, never sent").arg(outboxDays);
        const QString told = sent ? QString() : QStringLiteral("%1; %2").arg(problem, kept);
        activityLog(QStringLiteral("report %1 %2 %3").arg(kind, id.left(8),
                                                          sent ? QStringLiteral("sent") : QStringLiteral("not sent: ") + told));
        if (completion)
            completion(sent, told);
    });
}

void flushOutbox()
{
    const QDateTime now = wallClock();
    const QFileInfoList entries = QDir(outboxFolder()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QDateTime modified = entry.lastModified();
        // A file without a valid modification time counts as new, so the age check never removes
        // it.
        const QDateTime date = modified.isValid() ? modified : now;
        const QString id = entry.completeBaseName();
        if (inFlight().contains(id))
            continue;
        // 30 × 24 × 3600 = 2 592 000 seconds.
        if (date.secsTo(now) >= outboxDays * 24 * 3600) {
            QFile::remove(entry.filePath());
            continue;
        }
        // Anything else (a half-written temporary file, a stray) stays until it is that old.
        QByteArray body;
        if (!isReportFile(entry, &body))
            continue;
        inFlight().insert(id);
        const QString path = entry.filePath();
        // A failed upload leaves the file in place for the next flush, until it ages out.
        upload(body, id, [path, id](bool sent) {
            inFlight().remove(id);
            if (sent)
                QFile::remove(path);
        });
    }
}

} // namespace Reports
