/*
 * Tells why no X11 display can be reached, by opening a connection to DISPLAY and closing it
 * again; nullopt when it opens.
 */
#include "platform/DisplayReach.h"

#include <xcb/xcb.h>

namespace DisplayReach {

std::optional<QString> problem()
{
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty())
        return QStringLiteral("there is no X11 display (DISPLAY is not set)");
    // An error state is returned instead of null, so it is tested and the connection is still
    // closed.
    xcb_connection_t *c = xcb_connect(name.constData(), nullptr);
    const bool failed = xcb_connection_has_error(c) != 0;
    xcb_disconnect(c);
    if (failed)
        return QStringLiteral("the X11 display %1 cannot be opened").arg(QString::fromLocal8Bit(name));
    return std::nullopt;
}

} // namespace DisplayReach
