#include "platform/DisplaySync.h"

#include "platform/linux/X11Asked.h"
#include "platform/linux/X11Props.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QWindow>

#include <array>
#include <cstring>
#include <deque>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace DisplaySync {
namespace {
using Bytes = std::array<uint8_t, 32>;

// An event sent back to this process, as it went.
struct SentBack
{
    Bytes bytes;
    // A window's new place relative to its parent (the window manager's frame): found relative
    // to the screen once the server answers, as the toolkit would have asked.
    bool placeToFind = false;
    // How often it has been sent back.
    int rounds = 0;
    quint32 batch = 0;
};

// Whether two events are the same but for what the server sets as it hands one on (the flag of
// an event sent by a client, and the number of the request last handled).
bool sameEvent(const Bytes &a, const uint8_t *b)
{
    return (a[0] & 0x7f) == (b[0] & 0x7f) && a[1] == b[1] && std::memcmp(a.data() + 4, b + 4, 28) == 0;
}

// Holds back the server's events whose handling by the toolkit waits for a reply (reading back a
// window's state or place, the screen's free area or the desktop's settings, activating a window
// just mapped, drawing a window just exposed, reading the pointing devices as the pointer comes
// in) while the server does not answer. Such an event is sent back to this process through the
// server, on a window of this gate's own: it comes again only once the server handles this
// process's requests again. Events of the same kinds that come before it is back wait behind it,
// so that the toolkit takes them in the order the server sent them.
class EventGate : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit EventGate(xcb_connection_t *c)
        : QObject(QCoreApplication::instance())
        , m_c(c)
        , m_root(X11Props::root())
        , m_netWmState(X11Props::atom("_NET_WM_STATE"))
        , m_wmState(X11Props::atom("WM_STATE"))
        , m_workArea(X11Props::atom("_NET_WORKAREA"))
        , m_supported(X11Props::atom("_NET_SUPPORTED"))
        , m_desktopSettings(X11Props::atom("_XSETTINGS_SETTINGS"))
        , m_backAtom(X11Props::atom("QUILLET_EVENTS_SENT_BACK"))
    {
        if (const xcb_query_extension_reply_t *input = xcb_get_extension_data(c, &xcb_input_id); input && input->present)
            m_inputOpcode = input->major_opcode;
        // An input-only window that is never shown: what is sent to it with no event mask goes to
        // the connection that made it, this one, and to no other program.
        m_box = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_box, m_root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(c);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t" || !message)
            return false;
        auto *event = static_cast<uint8_t *>(message);
        const uint8_t kind = event[0] & 0x7f;
        if (kind == XCB_CLIENT_MESSAGE) {
            const auto *m = reinterpret_cast<const xcb_client_message_event_t *>(event);
            if (m->window != m_box || m->type != m_backAtom)
                return false;
            batchBack(m->data.data32[0]);
            return true;
        }
        if (kind == XCB_GE_GENERIC)
            return holdsEnter(event);
        const Kind what = kindOf(event, kind);
        if (what == Kind::none)
            return false;
        SentBack earlier;
        const bool returning = !m_sent.empty() && sameEvent(m_sent.front().bytes, event);
        if (returning) {
            earlier = m_sent.front();
            m_sent.pop_front();
        } else if (m_batchesOut > 0) {
            // Earlier word is still on its way back: this waits behind it.
            SentBack waiting;
            std::memcpy(waiting.bytes.data(), event, waiting.bytes.size());
            waiting.placeToFind = what == Kind::place;
            m_later.push_back(waiting);
            return true;
        }
        return !letThrough(event, what, returning ? earlier.rounds : 0, returning && earlier.placeToFind);
    }

private:
    enum class Kind {
        none,
        // Kept in order only: the toolkit handles it without asking the server.
        inOrder,
        // The toolkit asks the server as it handles it.
        asks,
        // A window's place, which the toolkit asks for unless it comes from a client.
        place,
    };

    // The toolkit's window of that id; null for any other.
    static QWindow *toolkitWindow(xcb_window_t id)
    {
        if (!id)
            return nullptr;
        const QList<QWindow *> windows = QGuiApplication::allWindows();
        for (QWindow *w : windows)
            if (w->handle() && w->winId() == id)
                return w;
        return nullptr;
    }

    Kind kindOf(const uint8_t *event, uint8_t kind) const
    {
        switch (kind) {
        case XCB_EXPOSE: {
            // The toolkit gathers a window's exposed parts and draws once the last has come.
            const auto *e = reinterpret_cast<const xcb_expose_event_t *>(event);
            if (!toolkitWindow(e->window))
                return Kind::none;
            return e->count == 0 ? Kind::asks : Kind::inOrder;
        }
        case XCB_MAP_NOTIFY: {
            const auto *e = reinterpret_cast<const xcb_map_notify_event_t *>(event);
            return e->event == e->window && toolkitWindow(e->window) ? Kind::asks : Kind::none;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto *e = reinterpret_cast<const xcb_unmap_notify_event_t *>(event);
            return e->event == e->window && toolkitWindow(e->window) ? Kind::inOrder : Kind::none;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto *e = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
            if (e->event != e->window)
                return Kind::none;
            const QWindow *w = toolkitWindow(e->window);
            if (!w)
                return Kind::none;
            // A client's word (the window manager's) is taken as it stands; so is a child
            // window's place, which is relative to its parent.
            return (event[0] & 0x80) || w->parent() ? Kind::inOrder : Kind::place;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto *e = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            if (e->window == m_root && m_root)
                return e->atom == m_workArea || e->atom == m_supported ? Kind::asks : Kind::none;
            // The desktop's settings (fonts, theme), on the settings manager's window: the
            // toolkit reads them all again, holding the server meanwhile.
            if (e->atom == m_desktopSettings && m_desktopSettings)
                return Kind::asks;
            if (e->atom != m_netWmState && e->atom != m_wmState)
                return Kind::none;
            // A state taken away is not read back.
            if (e->state != XCB_PROPERTY_NEW_VALUE)
                return toolkitWindow(e->window) ? Kind::inOrder : Kind::none;
            return toolkitWindow(e->window) ? Kind::asks : Kind::none;
        }
        default:
            return Kind::none;
        }
    }

    // Whether the toolkit may have the event now; otherwise it is sent back. A window's new place
    // is made one the toolkit takes as it stands (its place on the screen), found here once the
    // server is seen to answer. An event back from the server has just shown that the server
    // handles this process's requests again: a busy one is given longer then, and an event back
    // for the third time is taken in as it is (the server is slow, not held: it came back each
    // time), so that nothing is sent round and round.
    bool letThrough(uint8_t *event, Kind what, int rounds, bool returnedPlaceToFind)
    {
        const int lookMs = rounds > 0 ? briefMs : paintLookMs;
        const bool lastRound = rounds >= maxRounds;
        if (what == Kind::inOrder && !returnedPlaceToFind)
            return true;
        if (what == Kind::place || returnedPlaceToFind) {
            // (Asked even of a window the manager does not frame: another program may have
            // taken it in, as a tray takes its icons.)
            auto *e = reinterpret_cast<xcb_configure_notify_event_t *>(event);
            if (lastRound || answers(lookMs)) {
                const unsigned int asked = xcb_translate_coordinates(m_c, e->window, m_root, 0, 0).sequence;
                if (auto place = X11Asked::reply<xcb_translate_coordinates_reply_t>(m_c, asked)) {
                    e->x = place->dst_x;
                    e->y = place->dst_y;
                    event[0] |= 0x80;
                    return true;
                }
                // A window gone meanwhile has no place; the toolkit forgets it as it hears of it.
                if (lastRound || !X11Asked::heldNow())
                    return true;
            }
            sendBack(event, true, rounds + 1);
            return false;
        }
        if (lastRound || answers(lookMs))
            return true;
        sendBack(event, false, rounds + 1);
        return false;
    }

    // Whether the server answers, looked for at most lookMs. A server that answered a moment ago
    // is taken to answer still: the events a window's showing brings (mapped, exposed, placed)
    // come together, and one look does for them.
    bool answers(int lookMs)
    {
        if (m_answered.isValid() && m_answered.elapsed() < recentMs && !X11Asked::heldNow())
            return true;
        if (!X11Asked::answersNow(lookMs))
            return false;
        m_answered.start();
        return true;
    }

    void sendBack(const uint8_t *event, bool placeToFind, int rounds)
    {
        SentBack sent;
        std::memcpy(sent.bytes.data(), event, sent.bytes.size());
        sent.placeToFind = placeToFind;
        sent.rounds = rounds;
        sent.batch = ++m_batch;
        xcb_send_event(m_c, 0, m_box, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(sent.bytes.data()));
        m_sent.push_back(sent);
        // Tells that what was sent before it is back (or was taken by the toolkit on its way, as
        // it merges exposures).
        xcb_client_message_event_t back {};
        back.response_type = XCB_CLIENT_MESSAGE;
        back.format = 32;
        back.window = m_box;
        back.type = m_backAtom;
        back.data.data32[0] = sent.batch;
        xcb_send_event(m_c, 0, m_box, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&back));
        xcb_flush(m_c);
        ++m_batchesOut;
    }

    // The pointer come into a window of the toolkit's: the toolkit reads every pointing device's
    // scroll position back from the server as it takes that in. An event of the input extension
    // cannot be sent back through the server; while the server does not answer, it is held here,
    // and once the server answers the pointer is made to come into the window again (a window of
    // this gate's own shown under it for no time at all), if it is still there.
    bool holdsEnter(const uint8_t *event)
    {
        const auto *ge = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
        if (!m_inputOpcode || ge->extension != m_inputOpcode || ge->event_type != XCB_INPUT_ENTER)
            return false;
        const auto *e = reinterpret_cast<const xcb_input_enter_event_t *>(event);
        // (The toolkit takes in no other: those of a grab, and those that only pass by.)
        if ((e->mode != XCB_INPUT_NOTIFY_MODE_NORMAL && e->mode != XCB_INPUT_NOTIFY_MODE_UNGRAB)
            || e->detail == XCB_INPUT_NOTIFY_DETAIL_VIRTUAL || e->detail == XCB_INPUT_NOTIFY_DETAIL_NONLINEAR_VIRTUAL
            || !toolkitWindow(e->event))
            return false;
        if (!m_enterOwed && answers(paintLookMs))
            return false;
        const bool first = !m_enterOwed;
        m_enterOwed = e->event;
        if (first)
            X11Asked::whenAnswered(this, [this] { enterAgain(); }, [this] { m_enterOwed = 0; });
        return true;
    }

    void enterAgain()
    {
        const xcb_window_t window = std::exchange(m_enterOwed, 0);
        if (!toolkitWindow(window))
            return;
        const auto pointer =
            X11Asked::reply<xcb_query_pointer_reply_t>(m_c, xcb_query_pointer(m_c, window).sequence);
        const auto size = X11Asked::reply<xcb_get_geometry_reply_t>(m_c, xcb_get_geometry(m_c, window).sequence);
        if (!pointer || !size || !pointer->same_screen || pointer->win_x < 0 || pointer->win_y < 0
            || pointer->win_x >= size->width || pointer->win_y >= size->height)
            return;
        if (!m_door) {
            m_door = xcb_generate_id(m_c);
            const uint32_t unmanaged = 1;
            xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_door, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                              XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &unmanaged);
        }
        const uint32_t at[3] = {uint32_t(pointer->root_x), uint32_t(pointer->root_y), XCB_STACK_MODE_ABOVE};
        xcb_configure_window(m_c, m_door, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_STACK_MODE, at);
        xcb_map_window(m_c, m_door);
        xcb_unmap_window(m_c, m_door);
        xcb_flush(m_c);
    }

    void batchBack(quint32 batch)
    {
        while (!m_sent.empty() && m_sent.front().batch <= batch)
            m_sent.pop_front();
        if (m_batchesOut > 0)
            --m_batchesOut;
        if (m_batchesOut > 0 || m_later.empty())
            return;
        // What waited behind is sent back in its turn: it comes again after this, in order.
        const std::deque<SentBack> later = std::exchange(m_later, {});
        for (const SentBack &event : later)
            sendBack(event.bytes.data(), event.placeToFind, event.rounds);
    }

    xcb_connection_t *m_c;
    xcb_window_t m_root;
    xcb_atom_t m_netWmState, m_wmState, m_workArea, m_supported, m_desktopSettings, m_backAtom;
    xcb_window_t m_box = 0;
    std::deque<SentBack> m_sent;
    std::deque<SentBack> m_later;
    quint32 m_batch = 0;
    int m_batchesOut = 0;
    uint8_t m_inputOpcode = 0;
    static constexpr int recentMs = 2;
    static constexpr int maxRounds = 3;
    QElapsedTimer m_answered;
    // The window the pointer came into while the server did not answer, and the window shown
    // under the pointer to bring it in again.
    xcb_window_t m_enterOwed = 0;
    xcb_window_t m_door = 0;
};
} // namespace

void windowEventsOnlyWhileAnswering()
{
    static QPointer<EventGate> gate;
    xcb_connection_t *c = X11Props::connection();
    if (gate || !c || !QCoreApplication::instance())
        return;
    gate = new EventGate(c);
    QCoreApplication::instance()->installNativeEventFilter(gate);
}

} // namespace DisplaySync
