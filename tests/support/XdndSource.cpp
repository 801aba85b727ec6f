/*
 * Plays the dragging program's side of an XDND exchange over its own X connection. The constructor
 * makes a hidden 1×1 input-only window, interns one atom per offered type, claims XdndSelection
 * with a server timestamp, and only then starts serve() on a thread. The test thread calls
 * moveTo(), drop() and leave(), which send client messages to the current target. Meanwhile
 * serve() reads every event on the connection, answers selection requests from m_offer, and
 * records XdndStatus and XdndFinished under m_lock, waking waiters through m_changed. The
 * destructor sets m_stop and joins that thread before disconnecting.
 */
#include "XdndSource.h"

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {
// Goes in the top byte of XdndEnter's second word.
constexpr uint32_t version = 5;
} // namespace

XdndSource::XdndSource(QList<std::pair<QByteArray, QByteArray>> offer, Answers answers)
    : m_answers(answers), m_offer(std::move(offer))
{
    // A null display name uses the DISPLAY environment variable. On a connection error the
    // constructor stops here: m_valid stays false, no window exists and no thread runs.
    m_c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_c))
        return;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    m_window = xcb_generate_id(m_c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    // m_types keeps the order of m_offer, so answer() can turn a requested target atom back into
    // the index of its bytes.
    for (const auto &[type, bytes] : std::as_const(m_offer))
        m_types << atom(type.constData());
    // XdndEnter holds at most three types; with more, the whole list goes in this property and
    // moveTo() sets bit 0 of the enter flags.
    if (m_types.size() > 3)
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, atom("XdndTypeList"), XCB_ATOM_ATOM, 32,
                            uint32_t(m_types.size()), m_types.constData());
    // The same timestamp claims the selection and goes into every XdndPosition and XdndDrop, so
    // the target's requests name a time at which this window owns it.
    m_time = serverTime();
    const xcb_atom_t selection = atom("XdndSelection");
    xcb_set_selection_owner(m_c, m_window, selection, m_time);
    // Ownership is confirmed by asking the server, since SetSelectionOwner has no reply of its
    // own.
    auto *owner = xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, selection), nullptr);
    m_valid = owner && owner->owner == m_window;
    std::free(owner);
    // Started last because serverTime() reads events from the same connection, and serve() would
    // otherwise take the PropertyNotify it waits for.
    m_thread = std::thread([this] { serve(); });
}

XdndSource::~XdndSource()
{
    // serve() checks the flag after each poll of at most 20 ms, so join() returns within about
    // that.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    // Also covers the early return: xcb_connect hands back a connection object even when it
    // failed, and that object is freed here.
    if (m_c)
        xcb_disconnect(m_c);
}

xcb_atom_t XdndSource::atom(const char *name) const
{
    // One round trip per call; only_if_exists is 0, so an unknown name is created. A failed reply
    // gives XCB_ATOM_NONE.
    auto *r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// The server's time: the stamp of a property change on our own window (read before the thread
// that takes the events runs).
uint32_t XdndSource::serverTime()
{
    const xcb_atom_t stamp = atom("QUILLET_TEST_TIME");
    // Appending zero bytes leaves the property empty but still makes the server send a
    // PropertyNotify stamped with its time.
    xcb_change_property(m_c, XCB_PROP_MODE_APPEND, m_window, stamp, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(m_c);
    // Blocks; other events before the notify are thrown away, and a broken connection ends the
    // loop with XCB_CURRENT_TIME.
    while (xcb_generic_event_t *e = xcb_wait_for_event(m_c)) {
        const bool notify = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
        const uint32_t time = notify ? reinterpret_cast<xcb_property_notify_event_t *>(e)->time : 0;
        std::free(e);
        if (notify)
            return time;
    }
    return XCB_CURRENT_TIME;
}

void sendClientMessage(xcb_connection_t *c, xcb_window_t window, xcb_atom_t type, const uint32_t (&data)[5])
{
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = window;
    m.type = type;
    std::memcpy(m.data.data32, data, sizeof data);
    // An empty event mask delivers the event to the client that created the window.
    xcb_send_event(c, false, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&m));
    xcb_flush(c);
}

void XdndSource::send(xcb_atom_t type, const uint32_t (&data)[5])
{
    sendClientMessage(m_c, m_target, type, data);
}

std::optional<bool> XdndSource::moveTo(xcb_window_t target, QPoint root, int timeoutMs)
{
    // A new target first gets XdndLeave for the old one, then XdndEnter; the same target gets only
    // a new position.
    if (target != m_target) {
        if (m_target)
            leave();
        m_target = target;
        // Word 1 is the version in the top byte plus the more-types flag: with four types it is 5
        // << 24 | 1, 0x05000001.
        uint32_t enter[5] = {m_window, version << 24 | (m_types.size() > 3 ? 1u : 0u), 0, 0, 0};
        for (int i = 0; i < 3 && i < m_types.size(); ++i)
            enter[2 + i] = m_types.at(i);
        send(atom("XdndEnter"), enter);
    }
    std::unique_lock hold(m_lock);
    // Read before sending, so a status that arrives quickly still counts as the answer; the lock
    // is dropped so serve() can record it meanwhile.
    const int before = m_statuses;
    hold.unlock();
    // x goes in the high half, y in the low: (300, 200) packs to 300 << 16 | 200 = 19661000.
    // Masking y keeps a negative y out of the x half.
    const uint32_t position[5] = {m_window, 0, uint32_t(root.x()) << 16 | uint32_t(root.y() & 0xffff), m_time,
                                  atom("XdndActionCopy")};
    send(atom("XdndPosition"), position);
    hold.lock();
    // Waits for any new status; m_accepts then holds the accept bit of the newest one recorded.
    if (!m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return m_statuses > before; }))
        return std::nullopt;
    return m_accepts;
}

void XdndSource::drop()
{
    const uint32_t data[5] = {m_window, 0, m_time, 0, 0};
    send(atom("XdndDrop"), data);
    // Noted after sending, so events() places the drop among the requests and finish that serve()
    // records.
    note(QStringLiteral("dropped"));
}

void XdndSource::leave()
{
    const uint32_t data[5] = {m_window, 0, 0, 0, 0};
    send(atom("XdndLeave"), data);
    // With m_target cleared, the next moveTo() sends XdndEnter again, even to the same window.
    m_target = 0;
}

std::optional<bool> XdndSource::waitFinished(int timeoutMs)
{
    std::unique_lock hold(m_lock);
    m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return m_finished.has_value(); });
    return m_finished;
}

QList<QString> XdndSource::events() const
{
    std::lock_guard hold(m_lock);
    return m_events;
}

void XdndSource::note(const QString &what)
{
    std::lock_guard hold(m_lock);
    m_events << what;
}

void XdndSource::answer(const xcb_selection_request_event_t *request)
{
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    // A refusing source answers with target None and no property; an answering one echoes the
    // requested target.
    notify.target = m_answers == Answers::refuses ? xcb_atom_t(XCB_ATOM_NONE) : request->target;
    notify.property = XCB_ATOM_NONE;
    // A target not in m_types gives -1, so the reply keeps its target but carries no property.
    const qsizetype at = m_answers == Answers::refuses ? -1 : m_types.indexOf(request->target);
    if (at >= 0) {
        const QByteArray &bytes = m_offer.at(at).second;
        // The bytes go onto the requestor's window as 8-bit items of the requested type, before
        // the notify that tells it to read them.
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request->requestor, request->property, request->target, 8,
                            uint32_t(bytes.size()), bytes.constData());
        notify.property = request->property;
    }
    xcb_send_event(m_c, false, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&notify));
    xcb_flush(m_c);
}

void XdndSource::serve()
{
    const xcb_atom_t status = atom("XdndStatus"), finished = atom("XdndFinished");
    // A 20 ms poll timeout lets the loop notice m_stop; xcb_poll_for_event then drains all that is
    // already queued.
    const int fd = xcb_get_file_descriptor(m_c);
    while (!m_stop) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 20);
        while (xcb_generic_event_t *e = xcb_poll_for_event(m_c)) {
            const int kind = e->response_type & 0x7f;
            if (kind == XCB_SELECTION_REQUEST) {
                const auto *request = reinterpret_cast<xcb_selection_request_event_t *>(e);
                // Atomic, so requests() needs no lock; it counts requests even when the source
                // never answers.
                ++m_requests;
                auto *name = xcb_get_atom_name_reply(m_c, xcb_get_atom_name(m_c, request->target), nullptr);
                note(QStringLiteral("request ")
                     + (name ? QString::fromLatin1(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name))
                             : QString()));
                std::free(name);
                if (m_answers != Answers::never)
                    answer(request);
            } else if (kind == XCB_CLIENT_MESSAGE) {
                const auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
                std::lock_guard hold(m_lock);
                if (m->type == status) {
                    ++m_statuses;
                    // Bit 0 of data word 1 is the target's accept flag.
                    m_accepts = m->data.data32[1] & 1;
                    m_events << QStringLiteral("status");
                } else if (m->type == finished) {
                    m_finished = bool(m->data.data32[1] & 1);
                    m_events << QStringLiteral("finished");
                }
                m_changed.notify_all();
            }
            std::free(e);
        }
    }
}
