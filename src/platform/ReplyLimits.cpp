#include "platform/ReplyLimits.h"

#include <QNetworkReply>
#include <QTimer>

namespace ReplyLimits {
namespace {
const char *const exceededProperty = "quilletLimitExceeded";

void stop(QNetworkReply *reply)
{
    if (reply->isFinished())
        return;
    reply->setProperty(exceededProperty, true);
    reply->abort();
}
} // namespace

void apply(QNetworkReply *reply, qint64 maxBytes, int totalMs)
{
    // Qt stops reading from the connection while this much waits unread, so the body in memory
    // never passes it; once it is full the reply is known to be too long.
    reply->setReadBufferSize(maxBytes + 1);
    const auto check = [reply, maxBytes] {
        if (reply->bytesAvailable() > maxBytes)
            stop(reply);
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, check);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
        if (received > maxBytes)
            stop(reply);
    });
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] { stop(reply); });
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    timer->start(totalMs);
}

bool exceeded(const QNetworkReply *reply)
{
    return reply->property(exceededProperty).toBool();
}

} // namespace ReplyLimits
