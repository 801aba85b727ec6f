// A server that answers 200 and never stops sending, flooding or a byte at a time: every HTTP
// exchange of the application (the usage count, a report upload, a post such as the contact
// message) ends anyway, at its size cap or at its time limit, with no more of the body held than
// the cap. Without those limits Qt keeps the whole body until the transfer ends, and a transfer
// that keeps getting bytes never times out.
#include "reports/Reports.h"
#include "reports/UsageStatistics.h"

#include "ReportServer.h"
#include "TestEnv.h"

#include "platform/BuildInfo.h"
#include "platform/linux/QtHttpPoster.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

namespace {
// Answers every request with 200 and a body without end: large pieces as fast as the client
// takes them, or one byte every 200 ms. Stops by itself after stopAfter bytes (a client that
// takes it all would otherwise fill the test's memory).
class EndlessServer : public QObject
{
public:
    static constexpr qint64 stopAfter = 512LL * 1024 * 1024;

    explicit EndlessServer(bool trickle) : m_trickle(trickle)
    {
        m_server.setSslConfiguration(ReportServer::serverConfiguration());
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString url(const QString &path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path); }
    qint64 sent() const { return m_sent; }
    bool clientLeft() const { return m_left; }

private:
    void serve(QTcpSocket *socket)
    {
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, this, [this] { m_left = true; });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            const qsizetype end = request->indexOf("\r\n\r\n");
            if (end < 0 || socket->property("answering").toBool())
                return;
            socket->setProperty("answering", true);
            // No length: the body lasts until the connection closes, which the server never does.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n");
            auto *more = new QTimer(socket);
            more->setInterval(m_trickle ? 200 : 1);
            connect(more, &QTimer::timeout, socket, [this, socket] {
                if (m_sent >= stopAfter || socket->state() != QAbstractSocket::ConnectedState)
                    return;
                if (m_trickle) {
                    socket->write("x");
                    m_sent += 1;
                } else if (socket->bytesToWrite() < 1024 * 1024) {
                    socket->write(QByteArray(256 * 1024, 'x'));
                    m_sent += 256 * 1024;
                }
            });
            more->start();
        });
    }

    bool m_trickle;
    QSslServer m_server;
    qint64 m_sent = 0;
    bool m_left = false;
};

qint64 residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    return -1;
}
} // namespace

class TestEndlessReply : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ReportServer::trust();
        // Short time limits, so that a trickle ends within the test.
        Stats::timeoutMs = 3000;
        Reports::uploadTimeoutMs = 3000;
    }

    void everyExchangeEnds_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("trickle");
        for (const char *sender : {"usage count", "report upload", "post"}) {
            QTest::addRow("%s, flood", sender) << QString::fromLatin1(sender) << false;
            QTest::addRow("%s, a byte at a time", sender) << QString::fromLatin1(sender) << true;
        }
    }
    void everyExchangeEnds()
    {
        QFETCH(QString, sender);
        QFETCH(bool, trickle);
        EndlessServer server(trickle);
        const qint64 before = residentMegabytes();
        bool done = false;
        QtHttpPoster poster;
        if (sender == u"usage count") {
            Stats::post(Stats::payload(QStringLiteral("test"), 3), QUrl(server.url("/v1/stats")),
                        [&](std::optional<int>) { done = true; });
        } else if (sender == u"report upload") {
            BuildInfo::overrideValue(QStringLiteral("QLReportURL"), server.url("/v1/report"));
            Reports::upload("{}", QStringLiteral("ABC"), [&](bool sent) {
                QVERIFY(!sent); // a reply cut off is no upload
                done = true;
            });
        } else {
            poster.trust({ReportServer::certificate()});
            poster.post(QUrl(server.url("/v1/contact")), "{}", {}, 3, [&](const HttpPoster::Reply &reply) {
                QVERIFY(!reply.succeeded());
                done = true;
            });
        }
        // The bound only tells an exchange that ends from one that never does.
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QTRY_VERIFY(server.clientLeft());
        QVERIFY2(server.sent() < EndlessServer::stopAfter / 8, qPrintable(QString::number(server.sent())));
        const qint64 grown = residentMegabytes() - before;
        QVERIFY2(grown < 64, qPrintable(QStringLiteral("%1 MB more").arg(grown)));
        BuildInfo::overrideValue(QStringLiteral("QLReportURL"), QString());
    }
};

QUILLET_TEST_MAIN_CORE(TestEndlessReply)
#include "tst_endlessreply.moc"
