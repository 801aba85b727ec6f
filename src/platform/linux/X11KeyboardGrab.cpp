#include "platform/KeyboardGrab.h"

#include "platform/DisplaySync.h"
#include "platform/linux/X11Asked.h"
#include "platform/linux/X11Props.h"

#include <QElapsedTimer>
#include <QThread>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <optional>
#include <xcb/xcbext.h>

namespace KeyboardGrab {
namespace {
// The grab's status once its reply is in; nothing while it is not.
std::optional<bool> statusOf(xcb_connection_t *c, unsigned int sequence)
{
    void *reply = nullptr;
    xcb_generic_error_t *error = nullptr;
    if (!xcb_poll_for_reply(c, sequence, &reply, &error))
        return std::nullopt;
    const bool taken = reply && static_cast<xcb_grab_keyboard_reply_t *>(reply)->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    std::free(error);
    return taken;
}
} // namespace

void ask(QObject *context, QWindow *window, std::function<void(bool taken)> done, int giveUpMs)
{
    if (!context || !window || !done)
        return;
    xcb_connection_t *c = X11Props::connection();
    if (!c) {
        done(window->setKeyboardGrabEnabled(true));
        return;
    }
    const unsigned int sequence = xcb_grab_keyboard(c, 0, xcb_window_t(window->winId()), XCB_CURRENT_TIME,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)
                                      .sequence;
    xcb_flush(c);
    // A free server answers at once; one found held already is not waited for at all.
    if (!X11Asked::heldNow()) {
        QElapsedTimer waited;
        waited.start();
        while (!xcb_connection_has_error(c)) {
            if (const std::optional<bool> taken = statusOf(c, sequence))
                return done(*taken);
            if (waited.elapsed() >= DisplaySync::briefMs)
                break;
            QThread::usleep(100);
        }
    }
    // Read once the server has come to a question asked after it.
    auto told = std::make_shared<std::function<void(bool)>>(std::move(done));
    X11Asked::whenAnswered(
        context,
        [c, sequence, told] {
            const std::optional<bool> taken = statusOf(c, sequence);
            if (!taken)
                xcb_discard_reply(c, sequence);
            (*told)(taken.value_or(false));
        },
        [c, sequence] { xcb_discard_reply(c, sequence); },
        giveUpMs);
}
} // namespace KeyboardGrab
