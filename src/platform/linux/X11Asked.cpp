#include "platform/linux/X11Asked.h"

#include "platform/linux/X11Props.h"

#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace X11Asked {
namespace {
// One request whose reply tells that the server has come to it. The toolkit's reader thread takes
// everything the server sends off the connection, replies included; whether this one has come is
// looked up every millisecond, which never waits.
class ServerAnswer : public QObject
{
public:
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
        m_poll.setTimerType(Qt::PreciseTimer);
        m_poll.setInterval(1);
        connect(&m_poll, &QTimer::timeout, this, &ServerAnswer::look);
        m_poll.start();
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

private:
    void look()
    {
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (xcb_poll_for_reply(m_connection, m_sequence, &reply, &error) == 0) {
            if (m_waited.elapsed() > m_giveUpMs || xcb_connection_has_error(m_connection)) {
                m_poll.stop();
                deleteLater();
            }
            return;
        }
        m_answered = true;
        std::free(reply);
        std::free(error);
        m_poll.stop();
        const std::function<void()> read = std::move(m_read);
        deleteLater();
        read();
    }

    xcb_connection_t *m_connection;
    unsigned int m_sequence;
    std::function<void()> m_read;
    std::function<void()> m_lost;
    int m_giveUpMs;
    QTimer m_poll;
    QElapsedTimer m_waited;
    bool m_answered = false;
};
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
    new ServerAnswer(context, c, std::move(read), std::move(lost), giveUpMs);
}

bool answersNow(int withinMs)
{
    xcb_connection_t *c = X11Props::connection();
    if (!c)
        return false;
    // The toolkit's reader takes everything off the connection: the reply is looked for in what
    // it has taken, every tenth of a millisecond.
    const unsigned int asked = xcb_get_input_focus(c).sequence;
    xcb_flush(c);
    QElapsedTimer waited;
    waited.start();
    while (!xcb_connection_has_error(c)) {
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (xcb_poll_for_reply(c, asked, &reply, &error)) {
            std::free(reply);
            std::free(error);
            return true;
        }
        if (waited.elapsed() >= withinMs)
            break;
        QThread::usleep(100);
    }
    xcb_discard_reply(c, asked);
    return false;
}

} // namespace X11Asked
