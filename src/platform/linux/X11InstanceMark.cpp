#include "platform/InstanceMark.h"

#include "platform/linux/X11Props.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <QFile>

#include <unistd.h>

#include <climits>

namespace InstanceMark {
namespace {
// How long a start waits for the display to say who holds the mark.
constexpr int heldDisplayMs = 1000;
} // namespace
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
// Its process and machine, under names of its own: the mark window is no top-level window of the
// process to those who look for its windows by the standard names.
constexpr const char *pidProperty = "_QUILLET_PID";
constexpr const char *hostProperty = "_QUILLET_HOST";

using X11Props::atomOn;
using X11Props::Reply;

std::optional<QByteArray> bytesOn(xcb_connection_t *c, xcb_window_t window, const char *name)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atomOn(c, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 12), nullptr));
    if (!reply || reply->type == XCB_NONE || reply->format != 8)
        return std::nullopt;
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

xcb_window_t ownerOn(xcb_connection_t *c)
{
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atomOn(c, selectionName().constData())), nullptr));
    return reply ? reply->owner : XCB_NONE;
}

// What the owner's window says. A window of another client names what that client wrote: the
// caller trusts none of it before checking it.
Holder holderOf(xcb_connection_t *c, xcb_window_t owner)
{
    Holder holder;
    holder.socket = QFile::decodeName(bytesOn(c, owner, socketProperty).value_or(QByteArray()));
    holder.host = QString::fromLocal8Bit(bytesOn(c, owner, hostProperty).value_or(QByteArray()));
    Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(
        c, xcb_get_property(c, 0, owner, atomOn(c, pidProperty), XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (pid && pid->type == XCB_ATOM_CARDINAL && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4)
        holder.pid = *static_cast<const quint32 *>(xcb_get_property_value(pid.get()));
    return holder;
}
} // namespace

QString displayKey(const QString &display)
{
    // [protocol/]host:display[.screen], as the X libraries read it. The protocol "unix", no host
    // or the host "unix" reach the server through its local socket; "tcp" is what a host alone
    // means. A path (a socket named directly) is left as it is.
    const qsizetype colon = display.lastIndexOf(u':');
    if (colon < 0 || display.startsWith(u'/'))
        return display;
    QString host = display.left(colon);
    QString protocol;
    if (const qsizetype slash = host.indexOf(u'/'); slash >= 0) {
        protocol = host.left(slash);
        host = host.mid(slash + 1);
    }
    const QString numbers = display.mid(colon + 1);
    const qsizetype dot = numbers.indexOf(u'.');
    bool isNumber = false;
    const uint number = numbers.left(dot < 0 ? numbers.size() : dot).toUInt(&isNumber);
    bool screenIsNumber = true;
    if (dot >= 0)
        numbers.mid(dot + 1).toUInt(&screenIsNumber);
    if (!isNumber || !screenIsNumber || host.endsWith(u':'))
        return display;
    const QString tail = u':' + QString::number(number);
    if (protocol == u"unix" || host.isEmpty() || host == u"unix")
        return tail;
    if (protocol.isEmpty() || protocol == u"tcp")
        return host + tail;
    return protocol + u'/' + host + tail;
}

QString hostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(name);
}

Claim claim(const QString &socketPath, bool takeOver)
{
    xcb_connection_t *c = X11Props::connection();
    const xcb_window_t root = X11Props::root();
    const xcb_atom_t selection = X11Props::atom(selectionName().constData());
    const xcb_atom_t socket = X11Props::atom(socketProperty);
    const xcb_atom_t pid = X11Props::atom(pidProperty);
    const xcb_atom_t host = X11Props::atom(hostProperty);
    if (!c || !root || !selection || !socket || !pid || !host)
        return {true, {}};
    // Looked at and taken in one piece: two starts at once cannot both find the mark free.
    xcb_grab_server(c);
    const xcb_window_t owner = ownerOn(c);
    if (owner != XCB_NONE && owner != markWindow() && !takeOver) {
        const Holder other = holderOf(c, owner);
        xcb_ungrab_server(c);
        xcb_flush(c);
        return {false, other};
    }
    if (!markWindow()) {
        markWindow() = xcb_generate_id(c);
        const uint32_t overrideRedirect = 1;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, markWindow(), root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    }
    const QByteArray path = QFile::encodeName(socketPath);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, markWindow(), socket, XCB_ATOM_STRING, 8, uint32_t(path.size()),
                        path.constData());
    const quint32 ownPid = quint32(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, markWindow(), pid, XCB_ATOM_CARDINAL, 32, 1, &ownPid);
    const QByteArray machine = hostName().toLocal8Bit();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, markWindow(), host, XCB_ATOM_STRING, 8, uint32_t(machine.size()),
                        machine.constData());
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

std::optional<Holder> holderOnDisplay()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return std::nullopt;
    // A display another client holds (a grab) answers nothing, not even a new connection, until
    // it lets go: asked on a thread of its own, the mark is taken for unknown after a second, and
    // the copy is looked for by its socket alone. (A thread left waiting ends with the process.)
    auto asked = std::make_shared<std::promise<std::optional<Holder>>>();
    std::future<std::optional<Holder>> answer = asked->get_future();
    std::thread([asked, display] {
        xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
        std::optional<Holder> holder;
        if (!xcb_connection_has_error(c)) {
            // The owner and what its window says, read in one piece.
            xcb_grab_server(c);
            if (const xcb_window_t owner = ownerOn(c); owner != XCB_NONE)
                holder = holderOf(c, owner);
            xcb_ungrab_server(c);
        }
        xcb_disconnect(c);
        asked->set_value(holder);
    }).detach();
    if (answer.wait_for(std::chrono::milliseconds(heldDisplayMs)) != std::future_status::ready)
        return std::nullopt;
    return answer.get();
}

} // namespace InstanceMark
