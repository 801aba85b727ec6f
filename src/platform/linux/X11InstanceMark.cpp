#include "platform/InstanceMark.h"

#include "platform/linux/X11Props.h"

#include <QFile>

#include <unistd.h>

namespace InstanceMark {
namespace {
xcb_window_t &markWindow()
{
    static xcb_window_t window = 0;
    return window;
}

QByteArray selectionName()
{
    return "_QUILLET_INSTANCE_U" + QByteArray::number(qulonglong(::geteuid()));
}

constexpr const char *socketProperty = "_QUILLET_SOCKET";
} // namespace

QString displayKey(const QString &display)
{
    // host:display[.screen], as the X libraries read it; no host, or the host "unix", reach the
    // server through its local socket. The rarer "protocol/host:display" is left as it is.
    const qsizetype colon = display.lastIndexOf(u':');
    if (colon < 0 || display.contains(u'/'))
        return display;
    const QString host = display.left(colon);
    const QString numbers = display.mid(colon + 1);
    const qsizetype dot = numbers.indexOf(u'.');
    bool isNumber = false;
    const uint number = numbers.left(dot < 0 ? numbers.size() : dot).toUInt(&isNumber);
    bool screenIsNumber = true;
    if (dot >= 0)
        numbers.mid(dot + 1).toUInt(&screenIsNumber);
    if (!isNumber || !screenIsNumber)
        return display;
    return (host == u"unix" ? QString() : host) + u':' + QString::number(number);
}

Claim claim(const QString &socketPath, bool takeOver)
{
    xcb_connection_t *c = X11Props::connection();
    const xcb_window_t root = X11Props::root();
    const xcb_atom_t selection = X11Props::atom(selectionName().constData());
    const xcb_atom_t property = X11Props::atom(socketProperty);
    if (!c || !root || !selection || !property)
        return {true, {}};
    // Looked at and taken in one piece: two starts at once cannot both find the mark free.
    xcb_grab_server(c);
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const xcb_window_t owner = reply ? reply->owner : XCB_NONE;
    std::free(reply);
    if (owner != XCB_NONE && owner != markWindow() && !takeOver) {
        const QByteArray other = X11Props::bytes(owner, property).value_or(QByteArray());
        xcb_ungrab_server(c);
        xcb_flush(c);
        return {false, QFile::decodeName(other)};
    }
    if (!markWindow()) {
        markWindow() = xcb_generate_id(c);
        const uint32_t overrideRedirect = 1;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, markWindow(), root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    }
    const QByteArray path = QFile::encodeName(socketPath);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, markWindow(), property, XCB_ATOM_STRING, 8, uint32_t(path.size()),
                        path.constData());
    xcb_set_selection_owner(c, markWindow(), selection, XCB_CURRENT_TIME);
    xcb_ungrab_server(c);
    xcb_flush(c);
    return {true, {}};
}

void release()
{
    xcb_connection_t *c = X11Props::connection();
    if (!c || !markWindow())
        return;
    xcb_destroy_window(c, markWindow());
    xcb_flush(c);
    markWindow() = 0;
}

} // namespace InstanceMark
