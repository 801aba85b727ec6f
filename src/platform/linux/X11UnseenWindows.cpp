#include "platform/UnseenWindows.h"

#include "platform/Compositing.h"
#include "platform/linux/X11Props.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>

#include <xcb/composite.h>
#include <xcb/xfixes.h>

namespace UnseenWindows {
namespace {
bool on = false;
// The input region among a window's shapes (SHAPE's kind "Input").
constexpr uint8_t inputShape = 2;

// Keeps one top-level window off the screen, before the server maps it, so that it is never shown
// there for a moment: drawn into a picture of its own where no compositing manager paints the
// screen; where one does (it redirects every window itself and refuses a second redirection),
// made fully transparent, which it honours by leaving the window out of what it paints.
void redirect(QWindow *window)
{
    xcb_connection_t *c = X11Props::connection();
    if (!c || !window || !window->handle() || window->parent() || window->type() == Qt::Desktop
        || window->type() == Qt::ForeignWindow)
        return;
    const auto id = xcb_window_t(window->winId());
    if (Compositing::isActive()) {
        const quint32 none = 0;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, X11Props::atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL,
                            32, 1, &none);
    } else {
        xcb_composite_redirect_window(c, id, XCB_COMPOSITE_REDIRECT_MANUAL);
    }
    // Nor does the user's pointer reach it (its input region is empty; the application drives it
    // itself): a click where it stands goes to what the screen shows there, the desktop say.
    const xcb_xfixes_region_t empty = xcb_generate_id(c);
    xcb_xfixes_create_region(c, empty, 0, nullptr);
    xcb_xfixes_set_window_shape_region(c, id, inputShape, 0, 0, empty);
    xcb_xfixes_destroy_region(c, empty);
    xcb_flush(c);
}

// Every native window made from now on, as it is made.
class Watch : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PlatformSurface && watched->isWindowType()
            && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                   == QPlatformSurfaceEvent::SurfaceCreated)
            redirect(static_cast<QWindow *>(watched));
        return false;
    }
};

// The Composite extension at 0.2 or later (manual redirection of one window).
bool compositeOffered(xcb_connection_t *c)
{
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_composite_id);
    if (!extension || !extension->present)
        return false;
    auto *version = xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr);
    const bool enough = version && (version->major_version > 0 || version->minor_version >= 2);
    std::free(version);
    return enough;
}
} // namespace

bool keepAllOffScreen()
{
    if (on)
        return true;
    xcb_connection_t *c = X11Props::connection();
    if (!c || !qApp || (!Compositing::isActive() && !compositeOffered(c)))
        return false;
    on = true;
    qApp->installEventFilter(new Watch);
    for (QWindow *window : QGuiApplication::allWindows())
        redirect(window);
    return true;
}

bool active()
{
    return on;
}

} // namespace UnseenWindows
