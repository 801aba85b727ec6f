#pragma once
#include "platform/linux/X11Props.h"

#include <functional>

class QObject;

// Questions to the X server answered without the main thread waiting: requests are sent on the
// toolkit's connection as usual, and their replies are read only once they are in.
namespace X11Asked {
// Runs `read` in a later turn of this thread's event loop, once the X server has answered every
// request sent on the toolkit's connection before this call: their replies are then taken without
// waiting. The thread goes on meanwhile. When context goes first, or the server has not answered
// within giveUpMs (it is stopped, or held by another client), `lost` runs instead: reading a reply
// then would wait for it, so `lost` discards them. Without an X connection `lost` runs in the next
// turn. Main thread only.
void whenAnswered(QObject *context, std::function<void()> read, std::function<void()> lost = {},
                  int giveUpMs = 30000);
// Whether the X server answers a question within withinMs (a free one answers in well under a
// millisecond; one another client holds does not): looked for without waiting on the connection.
// False without an X connection. Main thread only.
bool answersNow(int withinMs);

// The reply to the request of that sequence number, or null when it is an error. On the main
// thread the wait is bounded: a server that has not answered within withinMs (another client
// holds it) gives null, the reply discarded; and on the toolkit's connection, while a question
// found unanswered so is still waiting, later ones are not waited for at all (the server answers
// in order, so none of them can be answered before it). On other threads the reply is waited for.
constexpr int boundMs = 1000;
void *replyTo(xcb_connection_t *c, unsigned int sequence, int withinMs = boundMs);
template<typename R>
X11Props::Reply<R> reply(xcb_connection_t *c, unsigned int sequence, int withinMs = boundMs)
{
    return X11Props::Reply<R>(static_cast<R *>(replyTo(c, sequence, withinMs)));
}
// Whether the main thread has found the server not answering and it has not answered since:
// looked at without waiting. Main thread only.
bool heldNow();
} // namespace X11Asked
