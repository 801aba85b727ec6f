/*
 * Provides the process-wide HttpPoster, made lazily as a QtHttpPoster unless setShared replaced
 * it. A QtHttpPoster owns one QNetworkAccessManager for its whole life and sends each post through
 * it asynchronously. The time-out, extra trusted certificates and reply limits are set per
 * request, and done is called once, from the reply's finished signal.
 */
#include "QtHttpPoster.h"

#include "platform/ReplyLimits.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace {
// The whole exchange's limit when the caller gives no time-out.
constexpr int defaultTotalMs = 60000;

std::shared_ptr<HttpPoster> &instance()
{
    static std::shared_ptr<HttpPoster> shared;
    return shared;
}
} // namespace

HttpPoster &HttpPoster::shared()
{
    if (!instance())
        instance() = std::make_shared<QtHttpPoster>();
    return *instance();
}

void HttpPoster::setShared(std::shared_ptr<HttpPoster> replacement)
{
    instance() = std::move(replacement);
}

QtHttpPoster::QtHttpPoster() : m_network(new QNetworkAccessManager) {}

QtHttpPoster::~QtHttpPoster()
{
    delete m_network;
}

void QtHttpPoster::post(const QUrl &url, const QByteArray &body, const Headers &headers,
                        double timeoutSeconds, std::function<void(const Reply &)> done)
{
    QNetworkRequest request(url);
    // Redirects are not followed, so a 3xx answer comes back as its status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    double timeout = timeoutSeconds;
    // m_timeoutCap bounds the time-out and also fills in a missing one. With a cap of 30, a
    // time-out of 0 or 90 becomes 30 and 10 stays 10; a cap of 0 leaves the caller's value
    // untouched.
    if (m_timeoutCap > 0 && (timeout <= 0 || timeout > m_timeoutCap))
        timeout = m_timeoutCap;
    if (timeout > 0)
        request.setTransferTimeout(int(timeout * 1000));
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    if (!m_trusted.isEmpty()) {
        // The extra certificates are added to the default set rather than replacing it.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(m_trusted);
        request.setSslConfiguration(ssl);
    }
    QNetworkReply *reply = m_network->post(request, body);
    // The answer's body is never read: its status is what counts. A server that keeps sending
    // is cut off, at its size or at the time-out however steadily it sends.
    ReplyLimits::apply(reply, ReplyLimits::smallBody, timeout > 0 ? int(timeout * 1000) : defaultTotalMs);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
        Reply out;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A failure with no HTTP status, such as a refused connection, is reported as an error. An
        // HTTP-level error code that comes with a status is not: a 404 comes back as status 404
        // with no error.
        if (reply->error() != QNetworkReply::NoError
            && !(out.status != 0 && reply->error() >= QNetworkReply::ContentAccessDenied)) {
            out.error = int(reply->error());
            out.errorText = reply->errorString();
        }
        // deleteLater rather than delete, because the reply is still emitting finished.
        reply->deleteLater();
        if (done)
            done(out);
    });
}
