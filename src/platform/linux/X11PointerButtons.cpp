/*
 * Reads whether the primary button is down by asking the X server for the pointer state, falling
 * back to the toolkit's last known buttons without a connection or a reply.
 */
#include "platform/PointerButtons.h"

#include "platform/linux/X11Asked.h"
#include "platform/linux/X11Props.h"

#include <QGuiApplication>

#include <cstdlib>

bool PointerButtons::leftButtonDown()
{
    xcb_connection_t *c = X11Props::connection();
    if (!c)
        return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
    xcb_query_pointer_reply_t *reply = static_cast<xcb_query_pointer_reply_t *>(X11Asked::replyTo(c, xcb_query_pointer(c, X11Props::root()).sequence));
    if (!reply)
        return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
    const bool down = reply->mask & XCB_BUTTON_MASK_1;
    std::free(reply);
    return down;
}
