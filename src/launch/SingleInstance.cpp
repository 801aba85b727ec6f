#include "SingleInstance.h"

#include "app/ActivityLog.h"
#include "launch/CopyOnDisplay.h"
#include "platform/InstanceMark.h"
#include "platform/Paths.h"

#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>

namespace {
// The hand-over is a three-step exchange, so that the running instance acts on a start's
// arguments exactly when that start reports them handed over: the start sends its framed
// arguments; the instance answers "k" once it has read them; the start, if it still waits,
// confirms with "g", and only then does the instance act. A start that gave up before the answer
// (the instance stopped or starved of time) closes without the confirmation, and the instance
// drops its arguments when it gets to them: a start the user repeats is carried out once.
constexpr char readByte = 'k';
constexpr char goByte = 'g';

// The display in the socket's name: the spellings of one local display share one name, so that
// copies with one runtime folder meet there where there is no X server to mark the display.
QString displayTag()
{
    QString d = InstanceMark::displayKey(QString::fromLocal8Bit(qgetenv("DISPLAY")));
    if (d.isEmpty())
        d = QStringLiteral("none");
    for (QChar &c : d)
        if (!c.isLetterOrNumber())
            c = QLatin1Char('_');
    return d;
}

// The framed arguments as the running instance reads them.
QByteArray frameOf(const QStringList &arguments)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << arguments;
    QByteArray frame;
    QDataStream framed(&frame, QIODevice::WriteOnly);
    framed << payload;
    return frame;
}
} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath(QStringList *problems)
{
    const QString folder = Paths::runtimeDir(problems);
    if (folder.isEmpty())
        return QString();
    return folder + u'/' + socketPrefix + displayTag() + socketSuffix;
}

SingleInstance::Claim SingleInstance::handOverTo(const QString &socket, const QStringList &arguments)
{
    const int fd = CopyOnDisplay::connectTo(socket);
    if (fd < 0)
        return Claim::notAnswered;
    const QByteArray frame = frameOf(arguments);
    qsizetype sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = ::send(fd, frame.constData() + sent, size_t(frame.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    char answer = 0;
    const bool read = sent == frame.size() && ::recv(fd, &answer, 1, 0) == 1 && answer == readByte;
    const bool confirmed = read && ::send(fd, &goByte, 1, MSG_NOSIGNAL) == 1;
    ::close(fd);
    return confirmed ? Claim::handedOver : Claim::notAnswered;
}

SingleInstance::Claim SingleInstance::handOverEarly(const CopyOnDisplay &copy, const QStringList &arguments)
{
    switch (copy.state) {
    case CopyOnDisplay::State::none:
        return Claim::first;
    case CopyOnDisplay::State::unreachable:
        return Claim::unreachable;
    case CopyOnDisplay::State::reachable:
        break;
    }
    return handOverTo(copy.socket, arguments);
}

SingleInstance::Claim SingleInstance::claim(const QStringList &arguments)
{
    QStringList passedOver;
    m_path = socketPath(&passedOver);
    for (const QString &line : passedOver)
        activityLog(QStringLiteral("launch: ") + line);
    if (m_path.isEmpty()) {
        m_problem = QStringLiteral("There is no private folder for its socket (%1).")
                        .arg(passedOver.join(QStringLiteral("; ")));
        return Claim::impossible;
    }
    // Two processes starting at once must not both decide they are first: those with one runtime
    // folder take turns here, and the mark is looked at and taken in one piece on the X server.
    // This process holds its socket's lock until it listens, which a start that finds it marked
    // meanwhile waits for.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    lock.tryLock(answerTimeoutMs);

    const InstanceMark::Claim mark = InstanceMark::claim(m_path);
    const CopyOnDisplay copy =
        CopyOnDisplay::find(mark.ours ? std::nullopt : std::optional<InstanceMark::Holder>(mark.other), m_path,
                            mark.other.socket != m_path);
    switch (copy.state) {
    case CopyOnDisplay::State::reachable:
        if (mark.ours)
            InstanceMark::release(); // a copy listens here without a mark (no X server): it is the one
        if (copy.socket != m_path)
            activityLog(QStringLiteral("launch: the instance on this display listens in another runtime folder"));
        m_path = copy.socket;
        return handOverTo(m_path, arguments);
    case CopyOnDisplay::State::unreachable:
        m_problem = copy.why;
        return Claim::unreachable;
    case CopyOnDisplay::State::none:
        break;
    }
    if (!mark.ours) {
        activityLog(QStringLiteral("launch: the mark on this display names no copy that runs (process %1); taking it")
                        .arg(mark.other.pid));
        InstanceMark::claim(m_path, true);
    }

    QLocalServer::removeServer(m_path); // a socket left by a process that died
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        m_problem = QStringLiteral("It cannot listen on %1: %2.").arg(m_path, m_server->errorString());
        delete m_server;
        m_server = nullptr;
        InstanceMark::release();
        return Claim::impossible;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    return Claim::first;
}

void SingleInstance::stop()
{
    if (m_server)
        m_server->close();
    InstanceMark::release();
}

// One start's hand-over as the instance reads it: its arguments once the frame is in, until the
// start confirms them (or goes away without).
struct SingleInstance::Incoming
{
    std::optional<QStringList> arguments;
    bool settled = false; // acted on or dropped
};

void SingleInstance::acceptConnection()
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

void SingleInstance::readHandOver(QLocalSocket *socket, Incoming &incoming)
{
    if (incoming.settled)
        return;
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
        emit argumentsReceived(*incoming.arguments);
}
