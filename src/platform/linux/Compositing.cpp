#include "platform/Compositing.h"

#include "platform/linux/X11Asked.h"
#include "platform/linux/X11Props.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <memory>

namespace Compositing {
namespace {
const char ownerSelection[] = "_NET_WM_CM_S0";

// Whether the selection has an owner now: one round trip.
bool askOwner(xcb_connection_t *c, xcb_atom_t selection)
{
    auto *owner = static_cast<xcb_get_selection_owner_reply_t *>(X11Asked::replyTo(c, xcb_get_selection_owner(c, selection).sequence));
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

// The selection's owner as the server reports each change of it (XFixes): asked once, then
// followed from the events, so that a toast or a paint asks the server nothing.
class OwnerWatch : public QAbstractNativeEventFilter
{
public:
    OwnerWatch(xcb_connection_t *c, xcb_atom_t selection, uint8_t firstEvent)
        : m_selection(selection)
        , m_notify(uint8_t(firstEvent + XCB_XFIXES_SELECTION_NOTIFY))
    {
        xcb_xfixes_select_selection_input(c, X11Props::root(), selection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        // Asked after the watch began: a change from now on arrives as an event after this answer.
        owned = askOwner(c, selection);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~OwnerWatch() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != m_notify)
            return false;
        const auto *notify = static_cast<const xcb_xfixes_selection_notify_event_t *>(message);
        if (notify->selection == m_selection)
            owned = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER
                    && notify->owner != XCB_WINDOW_NONE;
        return false;
    }

    bool owned = false;

private:
    xcb_atom_t m_selection;
    uint8_t m_notify;
};

// The watch of the application's connection; none where the server has no XFixes.
OwnerWatch *watchOn(xcb_connection_t *c, xcb_atom_t selection)
{
    static xcb_connection_t *tried = nullptr;
    static std::unique_ptr<OwnerWatch> watch;
    if (tried == c)
        return watch.get();
    tried = c;
    watch.reset();
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        return nullptr;
    auto *version = static_cast<xcb_xfixes_query_version_reply_t *>(X11Asked::replyTo(c, xcb_xfixes_query_version(c, 2, 0).sequence));
    const bool usable = version && version->major_version >= 1;
    std::free(version);
    if (usable)
        watch = std::make_unique<OwnerWatch>(c, selection, xfixes->first_event);
    return watch.get();
}
} // namespace

bool isActive()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return true;
    const xcb_atom_t selection = X11Props::atom(ownerSelection);
    if (selection == XCB_ATOM_NONE)
        return false;
    if (const OwnerWatch *watch = watchOn(c, selection))
        return watch->owned;
    return askOwner(c, selection);
}

} // namespace Compositing
