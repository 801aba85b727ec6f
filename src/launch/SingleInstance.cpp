#include "SingleInstance.h"

#include "app/ActivityLog.h"
#include "launch/CopyOnDisplay.h"
#include "launch/HandOverServer.h"
#include "platform/InstanceMark.h"
#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFileInfo>
#include <QLocalServer>
#include <QLockFile>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>

namespace {
constexpr char readByte = HandOverServer::readByte;
constexpr char goByte = HandOverServer::goByte;

// The display in the socket's name: the spellings of one local display share one name, so that
// copies with one runtime folder meet there where there is no X server to mark the display. At
// most 18 ASCII characters, the room Paths::runtimeDir leaves for it: a longer name (a display on
// a host with a long name) is cut and told apart by a digest of the whole.
QString displayTag()
{
    constexpr qsizetype room = 18;
    QString d = InstanceMark::displayKey(QString::fromLocal8Bit(qgetenv("DISPLAY")));
    if (d.isEmpty())
        d = QStringLiteral("none");
    const QString whole = d;
    for (QChar &c : d)
        if (c.unicode() > 127 || !c.isLetterOrNumber())
            c = QLatin1Char('_');
    if (d.size() > room) {
        const QByteArray digest = QCryptographicHash::hash(whole.toUtf8(), QCryptographicHash::Sha256).toHex();
        d = d.left(room - 10) + u'_' + QString::fromLatin1(digest.left(9));
    }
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

SingleInstance::~SingleInstance()
{
    if (!m_thread)
        return;
    m_thread->quit(); // the server, made on its thread, is deleted there as it ends
    m_thread->wait();
}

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
    // A process of this environment that just ended may have removed the folder (a stand-in
    // for a runtime folder too long for a socket, Paths::tidyRuntimeDir): it is made again.
    const QString folder = QFileInfo(m_path).path();
    Paths::makePrivateFolder(folder);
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

    Paths::makePrivateFolder(folder);
    QLocalServer::removeServer(m_path); // a socket left by a process that died
    // The server answers on a thread of its own from now on, while this process goes on launching.
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("hand-over"));
    m_server = new HandOverServer;
    m_server->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_server, &QObject::deleteLater);
    connect(m_server, &HandOverServer::confirmed, this, &SingleInstance::take, Qt::QueuedConnection);
    m_thread->start();
    bool listening = false;
    QString error;
    QMetaObject::invokeMethod(
        m_server, [this, &listening, &error] { listening = m_server->listen(m_path, &error); },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        m_problem = QStringLiteral("It cannot listen on %1: %2.").arg(m_path, error);
        m_thread->quit();
        m_thread->wait();
        m_thread.reset();
        m_server = nullptr;
        InstanceMark::release();
        return Claim::impossible;
    }
    return Claim::first;
}

void SingleInstance::stop()
{
    if (m_server) {
        m_server->refuse();
        QMetaObject::invokeMethod(m_server, &HandOverServer::close, Qt::BlockingQueuedConnection);
    }
    m_held.clear();
    InstanceMark::release();
}

void SingleInstance::setReady(bool ready)
{
    m_ready = ready;
    while (m_ready && !m_held.isEmpty())
        emit argumentsReceived(m_held.takeFirst());
}

void SingleInstance::take(const QStringList &arguments)
{
    if (m_ready)
        emit argumentsReceived(arguments);
    else
        m_held.append(arguments);
}
