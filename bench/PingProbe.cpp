/*
 * Opens its own X connection and looks up the ping atoms, then finds the process's window by
 * _NET_WM_PID and WM_PROTOCOLS. It then listens on the root and starts a thread running run().
 * run() sends a numbered ping every m_everyMs, appends its send time to m_pings and fills in the
 * answer time when the matching number comes back. longestSince() reads the same list under m_lock
 * from another thread. The destructor stops and joins the thread before disconnecting, so the
 * thread never uses a closed connection. Without a connection or a window no thread starts,
 * m_pings stays empty and longestSince() returns 0.
 */
#include "PingProbe.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
// xcb replies are malloc'd, so Reply owns one and releases it with free.
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;
} // namespace

PingProbe::PingProbe(qint64 pid, int everyMs) : m_everyMs(everyMs)
{
    m_clock.start();
    m_conn = xcb_connect(nullptr, nullptr);
    if (!m_conn || xcb_connection_has_error(m_conn)) {
        m_conn = nullptr;
        return;
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
    m_protocols = atom("WM_PROTOCOLS");
    m_ping = atom("_NET_WM_PING");
    // When no window is found, the constructor returns before subscribing or starting the thread.
    m_window = findWindow(pid);
    if (!m_window)
        return;
    // The answers go to the root window, to clients that listen for its substructure.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_conn);
    // Started last, after every field that run() reads has been set.
    m_thread = std::thread([this] { run(); });
}

PingProbe::~PingProbe()
{
    // run() checks m_stop on each pass, so join waits about one pass plus the 0.5 ms sleep.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_conn)
        xcb_disconnect(m_conn);
}

uint32_t PingProbe::atom(const char *name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : 0;
}

uint32_t PingProbe::findWindow(qint64 pid)
{
    const uint32_t pidAtom = atom("_NET_WM_PID");
    QList<uint32_t> level{m_root};
    // Two levels: the root's children and their children, which covers client windows placed
    // inside window manager frames.
    for (int depth = 0; depth < 2; ++depth) {
        QList<uint32_t> next;
        for (uint32_t parent : std::as_const(level)) {
            Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, parent), nullptr));
            if (!tree)
                continue;
            const xcb_window_t *children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
                const uint32_t w = children[i];
                next << w;
                Reply<xcb_get_property_reply_t> owner(xcb_get_property_reply(
                    m_conn, xcb_get_property(m_conn, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
                // Skips windows without a 4-byte _NET_WM_PID equal to the pid, compared as 32
                // bits.
                if (!owner || xcb_get_property_value_length(owner.get()) < 4
                    || *static_cast<const uint32_t *>(xcb_get_property_value(owner.get())) != uint32_t(pid))
                    continue;
                Reply<xcb_get_property_reply_t> protocols(xcb_get_property_reply(
                    m_conn, xcb_get_property(m_conn, 0, w, m_protocols, XCB_ATOM_ATOM, 0, 32), nullptr));
                if (!protocols)
                    continue;
                const auto *atoms = static_cast<const uint32_t *>(xcb_get_property_value(protocols.get()));
                for (int k = 0; k < xcb_get_property_value_length(protocols.get()) / 4; ++k)
                    if (atoms[k] == m_ping)
                        return w;
            }
        }
        level = next;
    }
    return 0;
}

void PingProbe::run()
{
    // Numbers start at 1 and are appended once per increment, so ping n is always m_pings[n - 1].
    uint32_t sequence = 0;
    double nextAt = 0;
    while (!m_stop) {
        const double now = nowMs();
        if (now >= nextAt) {
            // The next ping is scheduled from this pass rather than from the previous schedule, so
            // a late pass never sends a burst of pings.
            nextAt = now + m_everyMs;
            xcb_client_message_event_t event;
            std::memset(&event, 0, sizeof event);
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = m_window;
            event.type = m_protocols;
            event.data.data32[0] = m_ping;
            event.data.data32[1] = ++sequence; // the time field, sent back as it came
            event.data.data32[2] = m_window;
            {
                std::lock_guard hold(m_lock);
                // Recorded before sending, so an answer that comes back at once finds its entry.
                m_pings.append({now, -1});
            }
            // With no event mask, the event goes to the client that created the window.
            xcb_send_event(m_conn, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
            xcb_flush(m_conn);
        }
        while (xcb_generic_event_t *e = xcb_poll_for_event(m_conn)) {
            // The mask drops the bit that marks events delivered by SendEvent, which answers are.
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *answer = reinterpret_cast<const xcb_client_message_event_t *>(e);
                const uint32_t n = answer->data.data32[1];
                if (answer->type == m_protocols && answer->data.data32[0] == m_ping && n >= 1) {
                    std::lock_guard hold(m_lock);
                    // Numbers beyond the list are ignored, and only the first answer to a ping is
                    // kept.
                    if (n <= uint32_t(m_pings.size()) && m_pings[n - 1].answeredMs < 0)
                        m_pings[n - 1].answeredMs = nowMs();
                }
            }
            std::free(e);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

double PingProbe::longestSince(double fromMs) const
{
    const double now = nowMs();
    std::lock_guard hold(m_lock);
    double longest = 0;
    for (const Ping &p : m_pings) {
        if (p.sentMs < fromMs)
            continue;
        // Example: a ping sent at 100 ms and answered at 160 counts 60; one sent at 200 and still
        // unanswered at now = 450 counts 250, so 250 is returned.
        longest = std::max(longest, (p.answeredMs < 0 ? now : p.answeredMs) - p.sentMs);
    }
    return longest;
}
