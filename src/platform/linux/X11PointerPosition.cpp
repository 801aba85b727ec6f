#include "platform/PointerPosition.h"

#include "platform/ScreenInfo.h"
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
    xcb_connection_t *c = X11Props::connection();
    if (!c)
        return QCursor::pos();
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, X11Props::root()), nullptr);
    if (!reply)
        return QCursor::pos();
    const QPointF pixels(reply->root_x, reply->root_y);
    std::free(reply);
    return fromDevicePixels(pixels);
}
