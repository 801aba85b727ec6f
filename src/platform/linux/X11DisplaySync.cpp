#include "platform/DisplaySync.h"

#include "platform/linux/X11Asked.h"
#include "platform/linux/X11Props.h"

#include <QTimer>

#include <cstdlib>
#include <xcb/xcb.h>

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

void whenServerDone(QObject *context, std::function<void()> done)
{
    if (!context || !done)
        return;
    if (!X11Props::connection()) {
        QTimer::singleShot(0, context, std::move(done));
        return;
    }
    X11Asked::whenAnswered(context, std::move(done), {}, 2000);
}

} // namespace DisplaySync
