#include "platform/linux/X11Asked.h"

#include "platform/linux/X11Props.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace X11Asked {
namespace {
// A question to the toolkit's connection that the main thread found unanswered within its bound:
// until its answer is in, the server is taken as held and no later question is waited for.
unsigned int heldProbe = 0;
bool held = false;

bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

bool onMainConnection(xcb_connection_t *c)
{
    return c && c == X11Props::connection() && onMainThread();
}

// Whether the question that found the server held is answered now (it is then free again).
bool stillHeld(xcb_connection_t *c)
{
    if (!held)
        return false;
    void *reply = nullptr;
    xcb_generic_error_t *error = nullptr;
    if (xcb_connection_has_error(c) || xcb_poll_for_reply(c, heldProbe, &reply, &error)) {
        std::free(reply);
        std::free(error);
        held = false;
        return false;
    }
    return true;
}

// The server did not answer within a bound: a question sent now tells when it answers again.
void noteHeld(xcb_connection_t *c)
{
    if (held)
        return;
    held = true;
    heldProbe = xcb_get_input_focus(c).sequence;
    xcb_flush(c);
}

// Looks for the reply every tenth of a millisecond (the toolkit's reader takes everything off
// the connection) for withinMs at most; whether it came.
bool pollFor(xcb_connection_t *c, unsigned int sequence, int withinMs, void **reply, xcb_generic_error_t **error)
{
    xcb_flush(c);
    QElapsedTimer waited;
    waited.start();
    while (!xcb_connection_has_error(c)) {
        if (xcb_poll_for_reply(c, sequence, reply, error))
            return true;
        if (waited.elapsed() >= withinMs)
            break;
        QThread::usleep(100);
    }
    return false;
}
// One request whose reply tells that the server has come to it. The toolkit's reader thread takes
// everything the server sends off the connection, replies included; whether it has come is looked
// up every millisecond, which never waits. All are looked up in the order they were asked, and the
// server answers in that order: what waits for it runs in the order it began to wait.
class ServerAnswer : public QObject
{
public:
    enum class Look { waiting, answered, lost };

    ServerAnswer(QObject *context, xcb_connection_t *connection, std::function<void()> read,
                 std::function<void()> lost, int giveUpMs)
        : QObject(context)
        , m_connection(connection)
        , m_sequence(xcb_get_input_focus(connection).sequence)
        , m_read(std::move(read))
        , m_lost(std::move(lost))
        , m_giveUpMs(giveUpMs)
    {
        xcb_flush(connection);
        m_waited.start();
    }
    ~ServerAnswer() override
    {
        // A context that outlives the application (a process-wide one at exit) finds the
        // connection closed: there is nothing left to discard.
        if (m_answered || X11Props::connection() != m_connection)
            return;
        xcb_discard_reply(m_connection, m_sequence);
        if (m_lost)
            m_lost();
    }

    // An earlier question still waiting means this one is not answered either.
    Look look(bool earlierWaiting)
    {
        if (!earlierWaiting) {
            void *reply = nullptr;
            xcb_generic_error_t *error = nullptr;
            if (xcb_poll_for_reply(m_connection, m_sequence, &reply, &error)) {
                std::free(reply);
                std::free(error);
                return Look::answered;
            }
        }
        if (m_waited.elapsed() > m_giveUpMs || xcb_connection_has_error(m_connection))
            return Look::lost;
        return Look::waiting;
    }

    void finish(Look look)
    {
        deleteLater();
        if (look != Look::answered)
            return;
        m_answered = true;
        const std::function<void()> read = std::move(m_read);
        read();
    }

private:
    xcb_connection_t *m_connection;
    unsigned int m_sequence;
    std::function<void()> m_read;
    std::function<void()> m_lost;
    int m_giveUpMs;
    QElapsedTimer m_waited;
    bool m_answered = false;
};

QList<QPointer<ServerAnswer>> &waiting()
{
    static QList<QPointer<ServerAnswer>> list;
    return list;
}

void lookAll();

QTimer *poller()
{
    static QPointer<QTimer> timer;
    if (!timer && QCoreApplication::instance()) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(1);
        QObject::connect(timer, &QTimer::timeout, timer, &lookAll);
    }
    return timer;
}

// Each one finished is taken out before it runs (what it runs may wait for the server again, or
// turn the event loop); the look then begins again from the first.
void lookAll()
{
    QList<QPointer<ServerAnswer>> &list = waiting();
    bool earlierWaiting = false;
    for (qsizetype i = 0; i < list.size();) {
        const QPointer<ServerAnswer> answer = list[i];
        if (!answer) {
            list.removeAt(i);
            continue;
        }
        const ServerAnswer::Look look = answer->look(earlierWaiting);
        if (look == ServerAnswer::Look::waiting) {
            earlierWaiting = true;
            ++i;
            continue;
        }
        list.removeAt(i);
        answer->finish(look);
        i = 0;
        earlierWaiting = false;
    }
    if (list.isEmpty())
        if (QTimer *timer = poller())
            timer->stop();
}
} // namespace

void whenAnswered(QObject *context, std::function<void()> read, std::function<void()> lost, int giveUpMs)
{
    if (!context)
        return;
    xcb_connection_t *c = X11Props::connection();
    if (!c) {
        if (lost)
            QTimer::singleShot(0, context, std::move(lost));
        return;
    }
    waiting().append(new ServerAnswer(context, c, std::move(read), std::move(lost), giveUpMs));
    if (QTimer *timer = poller(); timer && !timer->isActive())
        timer->start();
}

bool answersNow(int withinMs)
{
    xcb_connection_t *c = X11Props::connection();
    if (!c)
        return false;
    // Found held before and not answering yet: this question could not be answered either.
    if (onMainConnection(c) && stillHeld(c))
        return false;
    const unsigned int asked = xcb_get_input_focus(c).sequence;
    void *reply = nullptr;
    xcb_generic_error_t *error = nullptr;
    if (pollFor(c, asked, withinMs, &reply, &error)) {
        std::free(reply);
        std::free(error);
        return true;
    }
    xcb_discard_reply(c, asked);
    // A brief look proves nothing of a busy server; one as long as a reply's bound does.
    if (withinMs >= boundMs && onMainConnection(c))
        noteHeld(c);
    return false;
}

void *replyTo(xcb_connection_t *c, unsigned int sequence, int withinMs)
{
    if (!c)
        return nullptr;
    void *reply = nullptr;
    xcb_generic_error_t *error = nullptr;
    if (!onMainThread()) {
        reply = xcb_wait_for_reply(c, sequence, &error);
        std::free(error);
        return reply;
    }
    // A connection of the caller's own, read by no one else: its replies are looked for as they
    // come, within the bound.
    if (!onMainConnection(c)) {
        if (!pollFor(c, sequence, withinMs, &reply, &error)) {
            xcb_discard_reply(c, sequence);
            return nullptr;
        }
        std::free(error);
        return reply;
    }
    if (stillHeld(c) || !pollFor(c, sequence, withinMs, &reply, &error)) {
        xcb_discard_reply(c, sequence);
        noteHeld(c);
        return nullptr;
    }
    std::free(error);
    return reply;
}

bool heldNow()
{
    xcb_connection_t *c = X11Props::connection();
    return c && onMainConnection(c) && stillHeld(c);
}

} // namespace X11Asked
