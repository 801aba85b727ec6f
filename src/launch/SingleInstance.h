#pragma once
#include "launch/CopyOnDisplay.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class HandOverServer;
class QThread;

// Makes sure one Quillet runs per user and display: the first process listens on a local socket
// in its runtime folder and marks the display (InstanceMark); a later one finds it through the
// mark, however it spells the display and whatever its own runtime folder (CopyOnDisplay), hands
// its arguments over and ends. A live copy's mark is never taken.
// A later start is told it was handed over only once the instance's own thread has taken its
// arguments, and the instance acts on them only when that start saw them taken (HandOverServer):
// a start that gave up waiting is never carried out later. While the instance quits, a start
// waits for it to end and then becomes the instance itself.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(QObject *parent = nullptr);
    // How long a later start waits for the running instance to take its arguments.
    static constexpr int answerTimeoutMs = 5000;
    // How long a later start waits for an instance that quits to end.
    static constexpr int quitWaitMs = 60000;
    // Stops listening, removes the socket and gives up the display's mark (stop()).
    ~SingleInstance() override;

    // The socket's path for this user and X display, in the first private runtime folder; empty
    // when there is none (problems, when given, says why each place was passed over). Its name
    // is socketPrefix, the display and socketSuffix.
    static QString socketPath(QStringList *problems = nullptr);
    static constexpr QLatin1StringView socketPrefix{"quillet-"};
    static constexpr QLatin1StringView socketSuffix{".sock"};

    enum class Claim {
        first,       // this process is now the one instance
        handedOver,  // another one runs and took the arguments
        notAnswered, // another one runs but did not take them in time; it will not act on them
        stillQuitting, // another one was quitting and has not ended in time; nothing was handed over
        unreachable, // another one holds the display's mark but cannot be handed anything (see
                     // problem(), or CopyOnDisplay::why); this process must not run beside it
        impossible,  // no private place for the socket, or it cannot be listened on: this
                     // process cannot tell whether another runs, so it must not run
    };
    Claim claim(const QStringList &arguments);
    // A later start's quick way, before any application object exists: hands the arguments to
    // the copy found (handedOver, notAnswered or stillQuitting), or says that it cannot be reached
    // (unreachable, with the line for the user in problem); first when there is none, or the copy
    // found has quit meanwhile (nothing claimed: the caller goes on to claim).
    static Claim handOverEarly(const CopyOnDisplay &copy, const QStringList &arguments, QString *problem = nullptr);
    // The process id of the copy running on this display as a start finds it before any
    // application object exists (it is told nothing); 0 when none runs.
    static qint64 runningPid() { return CopyOnDisplay::findEarly(socketPath()).pid; }
    // While quitting, a later start is told so and waits for this process to end (it then becomes
    // the instance), and nothing more is handed on here; not quitting any more (the quit was
    // called off), those waiting are taken after all. Arguments handed on to this process but not
    // acted on yet when the quit comes are passed to passOn, for a start of their own.
    void setQuitting(bool quitting);
    // Gives up the display's mark, stops listening and removes the socket: a start that waits is
    // told this process has gone, and a later one becomes the one instance itself.
    void stop();
    // Whether the arguments a later start hands over are given out (argumentsReceived) as they
    // come, or held until the instance is ready for them (a launch not yet done): made ready, it
    // gives out those held, in the order they came. Ready until told otherwise.
    void setReady(bool ready);
    // Why the claim was impossible or the copy unreachable, for the user.
    QString problem() const { return m_problem; }

    // Runs on the instance's thread as a start's arguments come in, before they are taken (tests
    // hold the thread here, as a busy machine may).
    std::function<void()> onArrival;
    // Arguments confirmed to a start that this process cannot act on any more (it quits): started
    // anew, they wait for this process to end. Unset, they are logged as dropped.
    std::function<void(const QStringList &arguments)> passOn;

signals:
    // Arguments of a later start, received by the running instance and confirmed by that start.
    void argumentsReceived(const QStringList &arguments);

private:
    enum class Outcome { handedOver, notAnswered, stillQuitting, gone };
    struct Exchange;
    static Outcome exchange(const QString &socket, const QStringList &arguments, Exchange &state);
    static Claim afterExchange(Outcome outcome);
    void arrive(quint64 id);
    void take(const QStringList &arguments);
    void passOnOrDrop(const QStringList &arguments);

    std::unique_ptr<QThread> m_thread;
    HandOverServer *m_server = nullptr; // lives on m_thread
    bool m_ready = true;
    bool m_quitting = false;
    QList<QStringList> m_held;
    QString m_path;
    QString m_problem;
};
