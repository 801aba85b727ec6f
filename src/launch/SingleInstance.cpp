#include "SingleInstance.h"

#include "app/ActivityLog.h"
#include "launch/CopyOnDisplay.h"
#include "launch/HandOverServer.h"
#include "launch/LaunchOptions.h"
#include "launch/RunningCopy.h"
#include "platform/InstanceMark.h"
#include "platform/Paths.h"

#include <QDataStream>
#include <QFileInfo>
#include <QLocalServer>
#include <QLockFile>
#include <QThread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

namespace {
using Clock = std::chrono::steady_clock;
// How often a start tries again when the copy it found goes away under it.
constexpr int attempts = 3;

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

// Waits, up to a start's wait for an answer, for the process a copy was to end: a copy that has
// closed its socket is ending, and its last moments are waited for before its place is taken.
void waitForEnd(qint64 pid)
{
    if (pid <= 0 || pid == qint64(::getpid()))
        return;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(SingleInstance::answerTimeoutMs);
    while (!RunningCopy::hasEnded(pid) && Clock::now() < until)
        ::poll(nullptr, 0, 20);
}

bool sendAll(int fd, const QByteArray &bytes, Clock::time_point until)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd p{fd, POLLOUT, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
            return false;
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}
} // namespace

// What a start has met so far in handing over, across its tries.
struct SingleInstance::Exchange
{
    std::optional<Clock::time_point> quitUntil; // set once a copy said it quits
    qint64 peer = 0;                            // the process that listened, when it went away
};

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
{
}

SingleInstance::~SingleInstance()
{
    stop();
}

QString SingleInstance::socketPath(QStringList *problems)
{
    const QString folder = Paths::runtimeDir(problems);
    if (folder.isEmpty())
        return QString();
    return folder + u'/' + socketPrefix + Paths::displayTag() + socketSuffix;
}

SingleInstance::Outcome SingleInstance::exchange(const QString &socket, const QStringList &arguments, Exchange &state)
{
    qint64 peer = 0;
    const int fd = CopyOnDisplay::connectTo(socket, &peer);
    state.peer = peer;
    if (fd < 0)
        return Outcome::gone; // it stopped listening since it was found
    const Clock::time_point answerBy = Clock::now() + std::chrono::milliseconds(answerTimeoutMs);
    const auto ending = [fd](Outcome outcome) {
        ::close(fd);
        return outcome;
    };
    if (!sendAll(fd, frameOf(arguments), state.quitUntil.value_or(answerBy)))
        return ending(state.quitUntil ? Outcome::stillQuitting : Outcome::notAnswered);
    for (;;) {
        const Clock::time_point until = state.quitUntil.value_or(answerBy);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) // gone without the confirmation: the copy drops what it has
            return ending(state.quitUntil ? Outcome::stillQuitting : Outcome::notAnswered);
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(std::min<qint64>(left, 1000)));
        if (ready < 0 && errno != EINTR)
            return ending(Outcome::gone);
        if (ready <= 0)
            continue;
        char answer = 0;
        const ssize_t n = ::recv(fd, &answer, 1, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return ending(Outcome::gone); // the copy ended, or is ending
        if (answer == HandOverServer::readByte) {
            const bool confirmed = ::send(fd, &HandOverServer::goByte, 1, MSG_NOSIGNAL) == 1;
            return ending(confirmed ? Outcome::handedOver : Outcome::gone);
        }
        if (answer != HandOverServer::quittingByte)
            return ending(Outcome::notAnswered);
        if (!state.quitUntil) {
            state.quitUntil = Clock::now() + std::chrono::milliseconds(quitWaitMs);
            std::printf("Quillet\u2122 is quitting: this start waits until it has ended, then starts in its place.\n");
            std::fflush(stdout);
        }
    }
}

SingleInstance::Claim SingleInstance::afterExchange(Outcome outcome)
{
    switch (outcome) {
    case Outcome::handedOver:
        return Claim::handedOver;
    case Outcome::stillQuitting:
        return Claim::stillQuitting;
    case Outcome::notAnswered:
    case Outcome::gone:
        break;
    }
    return Claim::notAnswered;
}

SingleInstance::Claim SingleInstance::handOverEarly(const CopyOnDisplay &copy, const QStringList &arguments,
                                                    QString *problem)
{
    Exchange state;
    CopyOnDisplay found = copy;
    for (int attempt = 1;; ++attempt) {
        switch (found.state) {
        case CopyOnDisplay::State::none:
            return Claim::first;
        case CopyOnDisplay::State::unreachable:
            if (problem)
                *problem = found.why;
            return Claim::unreachable;
        case CopyOnDisplay::State::reachable:
            break;
        }
        const Outcome outcome = exchange(found.socket, arguments, state);
        if (outcome != Outcome::gone || attempt == attempts)
            return afterExchange(outcome);
        // The copy went away under this start (it quit): its place is looked at again.
        waitForEnd(state.peer);
        found = CopyOnDisplay::findEarly(socketPath());
    }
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

    Exchange state;
    InstanceMark::Claim mark;
    for (int attempt = 1;; ++attempt) {
        mark = InstanceMark::claim(m_path);
        const CopyOnDisplay copy =
            CopyOnDisplay::find(mark.ours ? std::nullopt : std::optional<InstanceMark::Holder>(mark.other), m_path,
                                mark.other.socket != m_path);
        if (copy.state == CopyOnDisplay::State::unreachable) {
            m_problem = copy.why;
            return Claim::unreachable;
        }
        if (copy.state == CopyOnDisplay::State::none)
            break;
        if (mark.ours)
            InstanceMark::release(); // a copy listens here without a mark (no X server): it is the one
        if (copy.socket != m_path)
            activityLog(QStringLiteral("launch: the instance on this display listens in another runtime folder"));
        const Outcome outcome = exchange(copy.socket, arguments, state);
        if (outcome != Outcome::gone || attempt == attempts)
            return afterExchange(outcome);
        waitForEnd(state.peer);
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
    connect(m_server, &HandOverServer::arrived, this, &SingleInstance::arrive, Qt::QueuedConnection);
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
    if (!m_thread)
        return;
    setQuitting(true);
    // The mark goes first: a start told that this process has gone looks for the copy again and
    // must find none.
    InstanceMark::release();
    QMetaObject::invokeMethod(m_server, &HandOverServer::close, Qt::BlockingQueuedConnection);
    m_thread->quit(); // the server, made on its thread, is deleted there as it ends
    m_thread->wait();
    m_thread.reset();
    m_server = nullptr;
}

void SingleInstance::setQuitting(bool quitting)
{
    if (m_quitting == quitting)
        return;
    m_quitting = quitting;
    if (m_server)
        m_server->setQuitting(quitting);
    if (!quitting)
        return;
    const QList<QStringList> held = std::exchange(m_held, {});
    for (const QStringList &arguments : held)
        passOnOrDrop(arguments);
}

void SingleInstance::setReady(bool ready)
{
    m_ready = ready;
    while (m_ready && !m_quitting && !m_held.isEmpty())
        emit argumentsReceived(m_held.takeFirst());
}

void SingleInstance::arrive(quint64 id)
{
    if (onArrival)
        onArrival();
    // Taken now, on this thread: the server answers the start, unless it has gone meanwhile or
    // this process quits.
    if (HandOverServer *server = m_server)
        QMetaObject::invokeMethod(server, [server, id] { server->take(id); }, Qt::QueuedConnection);
}

void SingleInstance::take(const QStringList &arguments)
{
    if (m_quitting)
        passOnOrDrop(arguments);
    else if (m_ready)
        emit argumentsReceived(arguments);
    else
        m_held.append(arguments);
}

void SingleInstance::passOnOrDrop(const QStringList &arguments)
{
    const QString what = LaunchOptions::describe(arguments);
    if (!passOn) {
        activityLog(QStringLiteral("launch: a second start handed over %1 as this copy quits; dropped").arg(what));
        return;
    }
    activityLog(QStringLiteral("launch: a second start handed over %1 as this copy quits; started again to "
                               "wait for the quit").arg(what));
    passOn(arguments);
}
