#include "platform/DisplaySync.h"

#include "platform/linux/X11Props.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace DisplaySync {

void waitForServer()
{
    xcb_connection_t *c = X11Props::connection();
    if (!c)
        return;
    // A reply comes after the server has handled everything sent before its request; waiting for
    // it also sends what is still queued. The toolkit's own events stay queued for its loop.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

namespace {
// One request whose reply tells that the server has come to it. The toolkit's reader thread takes
// everything the server sends off the connection, replies included; whether this one has come is
// looked up every millisecond, which never waits.
class ServerAnswer : public QObject
{
public:
    ServerAnswer(QObject *context, xcb_connection_t *connection, std::function<void()> done)
        : QObject(context)
        , m_connection(connection)
        , m_sequence(xcb_get_input_focus(connection).sequence)
        , m_done(std::move(done))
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
        if (!m_answered)
            xcb_discard_reply(m_connection, m_sequence);
    }

private:
    void look()
    {
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (xcb_poll_for_reply(m_connection, m_sequence, &reply, &error) == 0) {
            if (m_waited.elapsed() > 2000 || xcb_connection_has_error(m_connection)) {
                m_poll.stop();
                deleteLater();
            }
            return;
        }
        m_answered = true;
        std::free(reply);
        std::free(error);
        m_poll.stop();
        const std::function<void()> done = std::move(m_done);
        deleteLater();
        done();
    }

    xcb_connection_t *m_connection;
    unsigned int m_sequence;
    std::function<void()> m_done;
    QTimer m_poll;
    QElapsedTimer m_waited;
    bool m_answered = false;
};
} // namespace

void whenServerDone(QObject *context, std::function<void()> done)
{
    if (!context || !done)
        return;
    xcb_connection_t *c = X11Props::connection();
    if (!c) {
        QTimer::singleShot(0, context, std::move(done));
        return;
    }
    new ServerAnswer(context, c, std::move(done));
}

} // namespace DisplaySync
