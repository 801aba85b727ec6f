#include "HandOverServer.h"

#include "app/ActivityLog.h"

#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>

#include <memory>
#include <optional>

bool HandOverServer::listen(const QString &path, QString *error)
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        if (error)
            *error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &HandOverServer::acceptConnection);
    return true;
}

void HandOverServer::close()
{
    refuse();
    if (m_server)
        m_server->close();
}

// One start's hand-over as the server reads it: its arguments once the frame is in, until the
// start confirms them (or goes away without).
struct HandOverServer::Incoming
{
    std::optional<QStringList> arguments;
    bool settled = false; // handed on or dropped
};

void HandOverServer::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        auto incoming = std::make_shared<Incoming>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, incoming] { readHandOver(socket, *incoming); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, incoming] {
            // The confirmation may come with the close.
            readHandOver(socket, *incoming);
            if (!incoming->settled && incoming->arguments)
                activityLog(QStringLiteral("launch: a second start gave up before its hand-over was read; "
                                           "its arguments are dropped"));
            incoming->settled = true;
            socket->deleteLater();
        });
    }
}

void HandOverServer::readHandOver(QLocalSocket *socket, Incoming &incoming)
{
    if (incoming.settled)
        return;
    if (m_refused) {
        incoming.settled = true;
        socket->abort();
        return;
    }
    if (!incoming.arguments) {
        QDataStream frame(socket);
        frame.startTransaction();
        QByteArray payload;
        frame >> payload;
        if (!frame.commitTransaction())
            return; // wait for the rest
        QStringList arguments;
        QDataStream in(payload);
        in >> arguments;
        if (in.status() != QDataStream::Ok) {
            incoming.settled = true;
            activityLog(QStringLiteral("launch: a second start's hand-over could not be read"));
            socket->abort();
            return;
        }
        incoming.arguments = arguments;
        socket->write(QByteArray(1, readByte));
        socket->flush();
    }
    if (socket->bytesAvailable() < 1)
        return;
    incoming.settled = true;
    if (socket->read(1) == QByteArray(1, goByte))
        emit confirmed(*incoming.arguments);
}
