#pragma once
#include "launch/CopyOnDisplay.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class HandOverServer;
class QThread;

// Makes sure one Quillet runs per user and display: the first process listens on a local socket
// in its runtime folder and marks the display (InstanceMark); a later one finds it through the
// mark, however it spells the display and whatever its own runtime folder (CopyOnDisplay), hands
// its arguments over and ends. A live copy's mark is never taken. The running instance acts on a
// later start's arguments only when that start saw them taken (HandOverServer). A later start is
// answered at once, from a thread of the instance's own, from the claim on; what it hands over
// comes to the instance's thread, held there while the instance is not ready for it.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(QObject *parent = nullptr);
    // How long a later start waits for the running instance to take its arguments.
    static constexpr int answerTimeoutMs = 5000;
    ~SingleInstance() override;

    // The socket's path for this user and X display, in the first private runtime folder; empty
    // when there is none (problems, when given, says why each place was passed over). Its name
    // is socketPrefix, the display and socketSuffix.
    static QString socketPath(QStringList *problems = nullptr);
    static constexpr QLatin1StringView socketPrefix{"quillet-"};
    static constexpr QLatin1StringView socketSuffix{".sock"};

    enum class Claim {
        first,       // this process is now the one instance
        handedOver,  // another one runs and acknowledged the arguments
        notAnswered, // another one runs but did not take them in time; it will not act on them
        unreachable, // another one holds the display's mark but cannot be handed anything (see
                     // problem(), or CopyOnDisplay::why); this process must not run beside it
        impossible,  // no private place for the socket, or it cannot be listened on: this
                     // process cannot tell whether another runs, so it must not run
    };
    Claim claim(const QStringList &arguments);
    // A later start's quick way, before any application object exists: hands the arguments to
    // the copy found (handedOver or notAnswered), or says that it cannot be reached
    // (unreachable); first when there is none (nothing claimed: the caller goes on to claim).
    static Claim handOverEarly(const CopyOnDisplay &copy, const QStringList &arguments);
    // The process id of the copy running on this display as a start finds it before any
    // application object exists (it is told nothing); 0 when none runs.
    static qint64 runningPid() { return CopyOnDisplay::findEarly(socketPath()).pid; }
    // Stops listening, removes the socket and gives up the display's mark: a later start no
    // longer hands over to this process, which is quitting, but becomes the one instance itself.
    void stop();
    // Whether the arguments a later start hands over are given out (argumentsReceived) as they
    // come, or held until the instance is ready for them (a launch not yet done): made ready, it
    // gives out those held, in the order they came. Ready until told otherwise.
    void setReady(bool ready);
    // Why the claim was impossible or the copy unreachable, for the user.
    QString problem() const { return m_problem; }

signals:
    // Arguments of a later start, received by the running instance and confirmed by that start.
    void argumentsReceived(const QStringList &arguments);

private:
    static Claim handOverTo(const QString &socket, const QStringList &arguments);
    void take(const QStringList &arguments);

    std::unique_ptr<QThread> m_thread;
    HandOverServer *m_server = nullptr; // lives on m_thread
    bool m_ready = true;
    QList<QStringList> m_held;
    QString m_path;
    QString m_problem;
};
