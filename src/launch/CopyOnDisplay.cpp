#include "CopyOnDisplay.h"

#include "launch/SingleInstance.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr QLatin1StringView socketPrefix = SingleInstance::socketPrefix;
constexpr QLatin1StringView socketSuffix = SingleInstance::socketSuffix;

// Why the path cannot be where one of this user's copies listens, by its name and folder;
// nothing when it may be. A mark can be set by any client of the display: what it names is
// checked before anything is sent there.
std::optional<QString> notOurPlace(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty())
        return QStringLiteral("it names no socket");
    if (!info.isAbsolute() || !info.fileName().startsWith(socketPrefix) || !info.fileName().endsWith(socketSuffix))
        return QStringLiteral("%1 is no socket of Quillet™'s").arg(path);
    QString why;
    if (!Paths::isPrivateFolder(info.absolutePath(), &why))
        return QStringLiteral("the folder of %1 is not private to this user (%2)").arg(path, why);
    return std::nullopt;
}

// Why the path is not a socket of this user's in a place of ours; nothing when it is.
std::optional<QString> unusable(const QString &path)
{
    if (const std::optional<QString> why = notOurPlace(path))
        return why;
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("its socket %1 is gone").arg(path);
    if (!S_ISSOCK(st.st_mode))
        return QStringLiteral("%1 is not a socket").arg(path);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user").arg(path);
    return std::nullopt;
}

QString ownProgramName()
{
    static const QString name = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName();
    return name;
}

// Whether pid is a live process of this user's that runs this program (a copy of ours, of any
// build): the mark may name any process, and no other is ever taken for a copy.
bool isCopyOfOurs(qint64 pid)
{
    if (pid <= 0)
        return false;
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    struct stat st;
    if (::stat(QFile::encodeName(proc).constData(), &st) != 0 || st.st_uid != ::geteuid())
        return false;
    QFile stat(proc + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || (line.size() > close + 2 && line.at(close + 2) == 'Z'))
        return false;
    QString exe = QFileInfo(QFile::symLinkTarget(proc + QStringLiteral("/exe"))).fileName();
    exe.remove(QLatin1String(" (deleted)"));
    return !exe.isEmpty() && exe == ownProgramName();
}

CopyOnDisplay reachable(const QString &socket, qint64 pid)
{
    return {CopyOnDisplay::State::reachable, socket, pid, QString()};
}

// The lock a starting copy holds on its socket's name until it listens; taken and given back at
// once when none holds it.
void waitWhileStarting(const QString &socket)
{
    QLockFile lock(socket + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    lock.tryLock(SingleInstance::answerTimeoutMs);
}
} // namespace

int CopyOnDisplay::connectTo(const QString &path, qint64 *peer, QString *problem)
{
    auto fail = [problem](const QString &why) {
        if (problem)
            *problem = why;
        return -1;
    };
    if (const std::optional<QString> why = unusable(path))
        return fail(*why);
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    if (size_t(native.size()) >= sizeof(address.sun_path))
        return fail(QStringLiteral("%1 is too long a name for a socket").arg(path));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    const timeval timeout{SingleInstance::answerTimeoutMs / 1000, (SingleInstance::answerTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return fail(QStringLiteral("its socket %1 does not answer").arg(path));
    }
    // The kernel's word on who listens: the file's owner alone could have changed since.
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.uid != ::geteuid()) {
        ::close(fd);
        return fail(QStringLiteral("%1 is listened on by another user").arg(path));
    }
    if (peer)
        *peer = credentials.pid;
    return fd;
}

CopyOnDisplay CopyOnDisplay::find(const std::optional<InstanceMark::Holder> &holder, const QString &socketPath,
                                  bool waitForStart)
{
    if (!holder) {
        qint64 peer = 0;
        const int fd = socketPath.isEmpty() ? -1 : connectTo(socketPath, &peer);
        if (fd < 0)
            return {};
        ::close(fd);
        return reachable(socketPath, peer);
    }
    if (!holder->host.isEmpty() && holder->host != InstanceMark::hostName())
        return {State::unreachable, QString(), 0,
                QStringLiteral("Quillet™ runs on this display from the machine %1 and cannot be reached from here: "
                               "quit it there first.")
                    .arg(holder->host)};
    const bool live = isCopyOfOurs(holder->pid);
    auto answers = [&holder](qint64 *peer, QString *problem) {
        const int fd = connectTo(holder->socket, peer, problem);
        if (fd < 0)
            return false;
        ::close(fd);
        if (holder->pid > 0 && *peer != holder->pid) {
            *problem = QStringLiteral("its socket %1 is listened on by process %2").arg(holder->socket).arg(*peer);
            return false;
        }
        return true;
    };
    qint64 peer = 0;
    QString problem;
    if (answers(&peer, &problem))
        return reachable(holder->socket, peer);
    if (!live)
        return {}; // a mark left to a process that is no copy of ours (or names none): it may be taken
    // A copy that has taken the mark but does not listen yet holds its socket's lock until it does.
    if (waitForStart && !notOurPlace(holder->socket)) {
        waitWhileStarting(holder->socket);
        if (answers(&peer, &problem))
            return reachable(holder->socket, peer);
    }
    return {State::unreachable, QString(), holder->pid,
            QStringLiteral("Quillet™ runs on this display (process %1) but cannot be reached: %2. Quit it "
                           "(quillet --quit), then start it again.")
                .arg(holder->pid)
                .arg(problem)};
}

CopyOnDisplay CopyOnDisplay::findEarly(const QString &socketPath)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool onX11 = platform.isEmpty() || platform.startsWith("xcb");
    return find(onX11 ? InstanceMark::holderOnDisplay() : std::nullopt, socketPath);
}
