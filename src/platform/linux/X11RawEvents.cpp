#include "platform/linux/X11RawEvents.h"

#include "platform/linux/X11Props.h"

#include <xcb/xinput.h>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

X11RawEvents::Connection X11RawEvents::open(quint16 devices, uint32_t mask)
{
    Connection out;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return out;
    }
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_input_id);
    X11Props::Reply<xcb_input_xi_query_version_reply_t> version(
        ext && ext->present ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr)
                            : nullptr);
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1)) {
        xcb_disconnect(c);
        return out;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } selected{{devices, 1}, mask};
    X11Props::Reply<xcb_generic_error_t> refused(
        xcb_request_check(c, xcb_input_xi_select_events_checked(c, root, 1, &selected.head)));
    const int wake = refused ? -1 : ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        xcb_disconnect(c);
        return out;
    }
    out.c = c;
    out.inputOpcode = ext->major_opcode;
    out.root = root;
    out.wake = wake;
    return out;
}

void X11RawEvents::close(Connection &connection)
{
    if (!connection.c)
        return;
    ::close(connection.wake);
    xcb_disconnect(connection.c);
    connection = Connection{};
}

void X11RawEvents::wakeReader(const Connection &connection)
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(connection.wake, &one, sizeof one);
}

void X11RawEvents::read(const Connection &connection, const std::atomic<bool> &stopping,
                        const std::function<void()> &before, const std::function<void()> &readAll)
{
    pollfd fds[2] = {{xcb_get_file_descriptor(connection.c), POLLIN, 0}, {connection.wake, POLLIN, 0}};
    while (!stopping) {
        before();
        // Whatever came meanwhile, also events read while `before` waited.
        readAll();
        if (xcb_connection_has_error(connection.c))
            return; // the display went away: nothing more to read
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(connection.wake, &count, sizeof count);
        }
    }
}

xcb_window_t X11RawEvents::noticeWindow(xcb_connection_t *c, xcb_window_t root)
{
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_flush(c);
    return w;
}

void X11RawEvents::touch(xcb_connection_t *c, xcb_window_t window)
{
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
}
