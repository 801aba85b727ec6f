#include "platform/PointerPosition.h"

#include "platform/ScreenInfo.h"
#include "platform/linux/X11Asked.h"
#include "platform/linux/X11Props.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <cstdlib>

QPointF PointerPosition::fromDevicePixels(QPointF pixels)
{
    const QList<ScreenInfo> screens = ScreenInfo::all();
    if (const ScreenInfo *s = ScreenInfo::atPixel(screens, QPoint(int(std::floor(pixels.x())), int(std::floor(pixels.y())))))
        return s->toPoints(pixels);
    return pixels;
}

QPointF PointerPosition::global()
{
    // The last place the server gave: where it does not answer in time (another client holds
    // it), the pointer is taken to be where it was last seen. (The toolkit's own position would
    // wait for the server as long as it is held.)
    static QPointF last;
    static bool known = false;
    xcb_connection_t *c = X11Props::connection();
    if (!c)
        return QCursor::pos();
    const auto reply = X11Asked::reply<xcb_query_pointer_reply_t>(c, xcb_query_pointer(c, X11Props::root()).sequence);
    if (!reply) {
        if (known)
            return last;
        const QScreen *primary = QGuiApplication::primaryScreen();
        return primary ? QPointF(primary->geometry().center()) : QPointF();
    }
    last = fromDevicePixels(QPointF(reply->root_x, reply->root_y));
    known = true;
    return last;
}
