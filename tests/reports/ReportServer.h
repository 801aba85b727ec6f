/*
 * Runs a local HTTPS server whose configuration comes from the key and certificate files beside
 * the tests, listening on a port the system picks. Each accepted connection gets its own buffer
 * and readyRead handler. The handler waits for the full headers and a body of the Content-Length
 * size, then parses one Request and appends it to requests. Unless status is 0, it then writes a
 * bodyless reply and closes the connection. Clients in the same process must call trust() before
 * connecting, and url() builds addresses from the chosen port.
 */
#pragma once
// An HTTPS server on 127.0.0.1 for upload tests, with the certificate kept next to the tests
// (made for 127.0.0.1). It answers each request with the status set, or holds it unanswered.
#include <QFile>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

class ReportServer : public QObject
{
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };

    // With 0 the request is still recorded in requests, but the socket is left open with no reply.
    int status = 204;             // 0: never answers
    QByteArray failing;           // a request whose path contains this gets 500
    // Appended in arrival order, only once a request's whole body has arrived.
    QList<Request> requests;

    ReportServer()
    {
        m_server.setSslConfiguration(serverConfiguration());
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            // One signal may stand for several queued connections, so all of them are drained
            // here.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
        // Port 0 lets the system choose a free port; url() reads it back through serverPort().
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    // The server side's certificate and key.
    static QSslConfiguration serverConfiguration()
    {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(certificate());
        QFile keyFile(QStringLiteral(QUILLET_SOURCE_DIR "/tests/reports/report-server.key"));
        keyFile.open(QIODevice::ReadOnly);
        conf.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        // The server asks clients for no certificate of their own.
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        return conf;
    }

    static QSslCertificate certificate()
    {
        QFile f(QStringLiteral(QUILLET_SOURCE_DIR "/tests/reports/report-server.crt"));
        f.open(QIODevice::ReadOnly);
        return QSslCertificate(f.readAll());
    }

    // The process trusts the server's certificate from now on.
    static void trust()
    {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        // Only configurations and sockets created from the default after this call carry the added
        // certificate.
        conf.addCaCertificate(certificate());
        QSslConfiguration::setDefaultConfiguration(conf);
    }

    QString url(const QString &path = QStringLiteral("/v1/report")) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

private:
    void serve(QTcpSocket *socket)
    {
        // Shared by the lambda copies so that partial reads pile up across readyRead calls on this
        // connection.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request r;
            // Splitting on '\n' leaves each '\r' in place; the trimmed() calls below remove it.
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            r.method = first.value(0);
            r.path = first.value(1);
            for (const QByteArray &line : lines.mid(1)) {
                const qsizetype colon = line.indexOf(':');
                // colon > 0 skips lines with no header name before the colon.
                if (colon > 0)
                    r.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
            // A missing header yields an empty value, which converts to 0, so the body is empty.
            const qsizetype length = r.headers.value("content-length").toLongLong();
            // With the header end at 100 and a length of 10, the buffer needs 114 bytes; fewer
            // returns, and the headers are parsed again on the next read.
            if (buffer->size() - end - 4 < length)
                return;
            r.body = buffer->mid(end + 4, length);
            // Cleared so that a later request on this socket is parsed from scratch.
            buffer->clear();
            requests << r;
            if (status == 0)
                return;
            // With failing "/b" and path "/v1/report/b1" the answer is 500, whatever status says.
            const int answered = !failing.isEmpty() && r.path.contains(failing) ? 500 : status;
            QByteArray answer = "HTTP/1.1 " + QByteArray::number(answered) + " X\r\nContent-Length: 0\r\nConnection: close\r\n";
            // Any 3xx reply points back at this same server's /elsewhere path.
            if (answered >= 300 && answered < 400)
                answer += "Location: " + url(QStringLiteral("/elsewhere")).toLatin1() + "\r\n";
            socket->write(answer + "\r\n");
            // Together with "Connection: close", this gives one answered request per connection.
            socket->disconnectFromHost();
        });
    }

    QSslServer m_server;
};
