#include "SingleInstance.h"

#include "app/ActivityLog.h"
#include "platform/InstanceMark.h"
#include "platform/Paths.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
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

// The display in the socket's name: the usual spellings of one display share one name, so that a
// later start finds the instance at once; any other reaches it through the mark on the X server.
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

constexpr QLatin1StringView socketPrefix("quillet-");
constexpr QLatin1StringView socketSuffix(".sock");

// Whether a socket path names one of this user's instances: in the same private folder as ours.
// Another client of the display can set any mark; the arguments go to no socket of theirs.
bool isInstanceSocket(const QString &path, const QString &ours)
{
    const QFileInfo info(path);
    return info.isAbsolute() && info.absolutePath() == QFileInfo(ours).absolutePath()
        && info.fileName().startsWith(socketPrefix) && info.fileName().endsWith(socketSuffix);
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

bool SingleInstance::handOver(const QStringList &arguments) const
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(answerTimeoutMs))
        return false;
    socket.write(frameOf(arguments));
    socket.flush();
    if (!socket.waitForReadyRead(answerTimeoutMs) || socket.read(1) != QByteArray(1, readByte))
        return false;
    socket.write(QByteArray(1, goByte));
    return socket.waitForBytesWritten(answerTimeoutMs) || socket.bytesToWrite() == 0;
}

namespace {
// A connection to the running instance's socket made with plain socket calls (no event
// dispatcher exists yet for Qt's sockets), or -1 when none listens.
int connectEarly()
{
    const QByteArray path = QFile::encodeName(SingleInstance::socketPath());
    sockaddr_un address{};
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const timeval timeout{SingleInstance::answerTimeoutMs / 1000, (SingleInstance::answerTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

bool SingleInstance::isRunning()
{
    const int fd = connectEarly();
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

qint64 SingleInstance::runningPid()
{
    const int fd = connectEarly();
    if (fd < 0)
        return 0;
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0;
    ::close(fd);
    return known ? qint64(peer.pid) : 0;
}

SingleInstance::Claim SingleInstance::handOverEarly(const QStringList &arguments)
{
    const int fd = connectEarly();
    if (fd < 0)
        return Claim::first;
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
    // Two processes starting at once must not both decide they are first.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    lock.tryLock(answerTimeoutMs);

    QLocalSocket probe;
    probe.connectToServer(m_path);
    if (probe.waitForConnected(500)) {
        probe.disconnectFromServer();
        return handOver(arguments) ? Claim::handedOver : Claim::notAnswered;
    }

    // The display named otherwise than the running instance named it: its mark says where it
    // listens. It holds its socket's lock until it does.
    const InstanceMark::Claim mark = InstanceMark::claim(m_path);
    if (!mark.ours) {
        if (isInstanceSocket(mark.otherSocket, m_path)) {
            activityLog(QStringLiteral("launch: the instance on this display listens under another name of it"));
            QLockFile theirs(mark.otherSocket + QStringLiteral(".lock"));
            theirs.setStaleLockTime(0);
            theirs.tryLock(answerTimeoutMs);
            m_path = mark.otherSocket;
            return handOver(arguments) ? Claim::handedOver : Claim::notAnswered;
        }
        activityLog(QStringLiteral("launch: another client marks this display with a socket not of ours; taking the mark"));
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
