/*
 * Accepts connections on the local socket and carries each one through the exchange: it reads one
 * length-framed payload holding a string list, reports it through arrived(), answers 'k' or 'q',
 * then waits for the one-byte 'g' before emitting confirmed(). Each connection gets an id and an
 * Incoming record in m_incoming, and every handler looks it up by that id. An id that is missing
 * means the start has gone. setQuitting() and sweep() move waiting starts between putOff and
 * arrived. close() settles and aborts everything still under way.
 */
#include "HandOverServer.h"

#include "app/ActivityLog.h"

#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <optional>

// One start's hand-over as the server goes through it.
struct HandOverServer::Incoming
{
    enum class State {
        reading,  // the frame is not all in yet
        arrived,  // with the instance's thread, which has not taken it yet
        putOff,   // answered "q": the instance quits
        promised, // answered "k": taken, waiting for the start's "g"
        settled,  // handed on or dropped
    };
    // A QPointer, so it reads null once the socket has been deleted after its disconnect; every
    // handler checks it before use.
    QPointer<QLocalSocket> socket;
    // Set only once a whole frame has been read. The disconnect handler logs dropped arguments
    // only when this holds a value.
    std::optional<QStringList> arguments;
    State state = State::reading;
};

bool HandOverServer::listen(const QString &path, QString *error)
{
    m_server = new QLocalServer(this);
    // Only this user may connect to the socket.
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
    m_quitting = true;
    if (m_server)
        m_server->close();
    // Works on a copy and clears the hash first. A disconnect handler run by abort() then finds no
    // entry, and the loop never walks a hash that is being changed.
    const auto incoming = m_incoming;
    m_incoming.clear();
    for (const std::shared_ptr<Incoming> &in : incoming) {
        in->state = Incoming::State::settled;
        if (in->socket)
            in->socket->abort();
    }
}

void HandOverServer::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Ids start at 1 and only grow, so an id that take() is given late never matches a newer
        // start.
        const quint64 id = m_nextId++;
        auto incoming = std::make_shared<Incoming>();
        incoming->socket = socket;
        m_incoming.insert(id, incoming);
        connect(socket, &QLocalSocket::readyRead, this, [this, id] { readHandOver(id); });
        connect(socket, &QLocalSocket::disconnected, this, [this, id, socket] {
            // The confirmation may come with the close.
            readHandOver(id);
            socket->deleteLater();
            const std::shared_ptr<Incoming> in = m_incoming.take(id);
            if (!in || in->state == Incoming::State::settled || !in->arguments)
                return;
            activityLog(in->state == Incoming::State::putOff
                            ? QStringLiteral("launch: a second start stopped waiting for the quit; its arguments "
                                             "are dropped")
                            : QStringLiteral("launch: a second start gave up before its hand-over was read; its "
                                             "arguments are dropped"));
        });
    }
}

void HandOverServer::readHandOver(quint64 id)
{
    const std::shared_ptr<Incoming> in = m_incoming.value(id);
    if (!in || !in->socket)
        return;
    QLocalSocket *socket = in->socket;
    switch (in->state) {
    case Incoming::State::reading: {
        QDataStream frame(socket);
        // If the frame is not all in yet, the commit fails and the stream rolls back. The bytes
        // stay buffered for the next readyRead.
        frame.startTransaction();
        QByteArray payload;
        frame >> payload;
        if (!frame.commitTransaction())
            return; // wait for the rest
        QStringList arguments;
        // The payload is itself a serialized QStringList, decoded by a second stream.
        QDataStream read(payload);
        read >> arguments;
        if (read.status() != QDataStream::Ok) {
            in->state = Incoming::State::settled;
            activityLog(QStringLiteral("launch: a second start's hand-over could not be read"));
            socket->abort();
            return;
        }
        in->arguments = arguments;
        // A start read while quitting is answered 'q' at once and never reaches the instance's
        // thread.
        if (m_quitting) {
            putOff(*in);
            return;
        }
        in->state = Incoming::State::arrived;
        emit arrived(id, arguments);
        return;
    }
    case Incoming::State::promised:
        // Exactly one byte ends the exchange. Any byte other than 'g' settles it without
        // confirmed().
        if (socket->bytesAvailable() < 1)
            return;
        in->state = Incoming::State::settled;
        if (socket->read(1) == QByteArray(1, goByte))
            emit confirmed(*in->arguments);
        return;
    case Incoming::State::arrived:
    case Incoming::State::putOff:
    case Incoming::State::settled:
        return; // a start says nothing more before it is answered
    }
}

void HandOverServer::take(quint64 id)
{
    const std::shared_ptr<Incoming> in = m_incoming.value(id);
    // A start that has gone meanwhile is not answered: what it asked is dropped as it goes.
    if (!in || !in->socket || in->socket->state() != QLocalSocket::ConnectedState
        || in->state != Incoming::State::arrived)
        return;
    // setQuitting(true) may have come between arrived() and this take(): the start is put off
    // rather than promised.
    if (m_quitting) {
        putOff(*in);
        return;
    }
    in->state = Incoming::State::promised;
    in->socket->write(QByteArray(1, readByte));
    in->socket->flush();
}

void HandOverServer::putOff(Incoming &in)
{
    activityLog(QStringLiteral("launch: a second start waits for this copy to quit"));
    in.state = Incoming::State::putOff;
    in.socket->write(QByteArray(1, quittingByte));
    in.socket->flush();
}

void HandOverServer::setQuitting(bool quitting)
{
    m_quitting = quitting;
    // Queued to this object's thread, because the caller may be on another thread. m_incoming is
    // touched only there.
    QMetaObject::invokeMethod(this, &HandOverServer::sweep, Qt::QueuedConnection);
}

void HandOverServer::sweep()
{
    // Read once, so the whole pass acts on a single value even if another thread changes it
    // meanwhile.
    const bool quitting = m_quitting;
    for (auto it = m_incoming.cbegin(); it != m_incoming.cend(); ++it) {
        Incoming &in = *it.value();
        if (!in.socket)
            continue;
        if (quitting && in.state == Incoming::State::arrived) {
            putOff(in);
        } else if (!quitting && in.state == Incoming::State::putOff) {
            // A start put off is offered to the instance's thread again, which must call take()
            // for it once more.
            in.state = Incoming::State::arrived;
            emit arrived(it.key(), *in.arguments);
        }
    }
}
