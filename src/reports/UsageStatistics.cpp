/*
 * Sends the anonymous usage count on a timer and records each success. startSchedule arms one
 * early look and an hourly chain, each calling sendIfDue, which checks permission, a send already
 * pending and UsageStats::isDue against the stored last send time and capture count. post makes
 * one JSON POST over https without following redirects and reports the HTTP status or nothing.
 * sent clears the pending flag and, on a 2xx answer, stores the time and count that the next isDue
 * call compares against. sendTest drives the same post from the command line and prints each step.
 */
#include "UsageStatistics.h"

#include "Reports.h"

#include "app/ActivityLog.h"
#include "app/PreferenceReaders.h"
#include "app/SelfCheckFlag.h"
#include "platform/BuildInfo.h"
#include "platform/Preferences.h"
#include "platform/ReplyLimits.h"
#include "platform/Scheduler.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QUuid>

#include <cstdio>

namespace Stats {

std::function<bool()> selfCheckRunning = [] { return SelfCheckFlag::isSet(); };
int timeoutMs = 20000;

namespace {
// Seconds, as handed to Scheduler::after: 5 s for the first look, 3600 s (one hour) between later
// looks.
constexpr double firstLook = 5;
constexpr double lookEvery = 3600;
const QString lastSentKey = QStringLiteral("stats.lastSent");
const QString lastCountKey = QStringLiteral("stats.lastCount");
const QString testID = QStringLiteral("00000000-0000-4000-8000-000000000000");

// Guards startSchedule, so a second call does not start a second hourly chain.
bool scheduled = false;
// True from the moment a POST is started until sent runs for it.
bool sending = false;

Scheduler &clock()
{
    // Read on every call, so a scheduler set later is used for the next arming.
    return Reports::scheduler ? *Reports::scheduler : Scheduler::system();
}

void lookEveryHour()
{
    // Each run re-arms itself after sendIfDue, whether or not a send was made, so the chain never
    // ends.
    clock().after(lookEvery, [] {
        sendIfDue();
        lookEveryHour();
    });
}

qint64 captureCount()
{
    return Prefs::store().intValue(QStringLiteral("melt.captures")).value_or(0);
}

std::optional<QDateTime> lastSent()
{
    const std::optional<QString> text = Prefs::store().stringValue(lastSentKey);
    if (!text)
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(*text, Qt::ISODate);
    // Absent text and unparsable text both give nullopt, so isDue sees them alike.
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

bool isHttps(const QUrl &url)
{
    // An http URL, an invalid URL or an https URL with no host all fail.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}
} // namespace

void startSchedule()
{
    if (scheduled)
        return;
    scheduled = true;
    clock().after(firstLook, [] { sendIfDue(); });
    lookEveryHour();
}

bool allowed()
{
    return Prefs::shareStats() && !selfCheckRunning() && !endpoint().isEmpty();
}

QUrl endpoint()
{
    return BuildInfo::httpsAddress(BuildInfo::statsUrl());
}

QString id()
{
    const QString key = QStringLiteral("stats.id");
    // A stored id is returned in lower case; an empty stored value counts as absent and is
    // replaced.
    if (const std::optional<QString> stored = Prefs::store().stringValue(key); stored && !stored->isEmpty())
        return stored->toLower();
    // Stored right away, so every later call returns this same id.
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    Prefs::store().setValue(key, made);
    return made;
}

QString osText()
{
    return (QSysInfo::productType() + QLatin1Char(' ') + QSysInfo::productVersion()).trimmed();
}

UsageStats::Payload payload(const QString &id, qint64 captures)
{
    const QString version = BuildInfo::version();
    // An empty version is sent as "0".
    return UsageStats::Payload(id, version.isEmpty() ? QStringLiteral("0") : version,
                               UsageStats::buildNumber(BuildInfo::build()), osText(), captures);
}

bool inFlight()
{
    return sending;
}

void sendIfDue()
{
    const qint64 count = captureCount();
    // The pending check keeps the hourly look from starting a second POST while one is still open.
    if (!allowed() || sending)
        return;
    const qint64 lastCount = Prefs::store().intValue(lastCountKey).value_or(0);
    if (!UsageStats::isDue(Reports::wallClock(), lastSent(), count, lastCount))
        return;
    // Set before post, which may call back at once (non-https URL) and so clear it again through
    // sent.
    sending = true;
    // The count is captured now, so the stored last count is the one that was sent even if
    // captures grow during the request.
    post(payload(id(), count), endpoint(), [count](std::optional<int> status) { sent(status, count); });
}

void post(const UsageStats::Payload &payload, const QUrl &url, std::function<void(std::optional<int>)> completion)
{
    // No request is made: the completion runs right away with no status.
    if (!isHttps(url)) {
        completion(std::nullopt);
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(timeoutMs);
    // A redirect is not followed: the count goes to the endpoint or nowhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // If json gives nothing, an empty body is posted.
    QNetworkReply *reply = Reports::network().post(request, UsageStats::json(payload).value_or(QByteArray()));
    ReplyLimits::apply(reply, ReplyLimits::smallBody, timeoutMs);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, completion] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The status is read before deleteLater, which frees the reply only once this handler has
        // returned.
        reply->deleteLater();
        // A reply with no status attribute (network error, timeout) gives nullopt.
        completion(status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt);
    });
}

void sent(std::optional<int> status, qint64 count)
{
    sending = false;
    // Only 2xx is recorded: 204 stores the time and count, while 301 (not followed) or 500 store
    // nothing.
    if (status && *status >= 200 && *status <= 299) {
        // Stored as UTC ISO text, the form lastSent parses back.
        Prefs::store().setValue(lastSentKey, Reports::wallClock().toUTC().toString(Qt::ISODate));
        Prefs::store().setValue(lastCountKey, count);
        activityLog(QStringLiteral("stats: sent, %1 captures").arg(count));
        return;
    }
    // Nothing is stored, so the next hourly look finds the send still due and tries again.
    activityLog(QStringLiteral("stats: not sent (%1), will try again")
                    .arg(status ? QString::number(*status) : QStringLiteral("no answer")));
}

void sendTest(const QString &urlText, std::function<void(int)> done)
{
    const UsageStats::Payload count = payload(testID, captureCount());
    QUrl target(urlText, QUrl::StrictMode);
    // Invalid text, or text with no scheme such as a bare host name, falls back to the build's
    // endpoint.
    if (urlText.isEmpty() || !target.isValid() || target.scheme().isEmpty())
        target = endpoint();
    // Nothing is posted but over https: say so instead of waiting for an answer that cannot come.
    const QString refused = target.isEmpty() ? QStringLiteral("not sent: no address was given and this build has none "
                                                              "for usage statistics")
                            : !isHttps(target) ? QStringLiteral("not sent: %1 is not https").arg(target.toString())
                                               : QString();
    if (!refused.isEmpty()) {
        std::printf("%s\n", qPrintable(refused));
        std::fflush(stdout);
        done(1);
        return;
    }
    std::printf("POST %s\n%s\n", qPrintable(target.toString()),
                UsageStats::json(count).value_or(QByteArray()).constData());
    std::fflush(stdout);
    // Exit code 0 only for a 2xx status; no answer or any other status gives 1.
    post(count, target, [done](std::optional<int> status) {
        if (status)
            std::printf("HTTP %d\n", *status);
        else
            std::printf("no answer\n");
        std::fflush(stdout);
        done(status && *status >= 200 && *status <= 299 ? 0 : 1);
    });
}

} // namespace Stats
