// SelectionReader on X11: ConvertSelection to a window of our own on a connection of our own,
// the answer awaited with poll() against the read's deadline, INCR transfers gathered piece by
// piece. A drop's data is the XdndSelection at the drop's time; XdndFinished ends the drop.
#include "platform/SelectionReader.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
using Clock = std::chrono::steady_clock;

std::atomic<bool> everythingCancelled{false};

// How long one wait lasts at most before it looks at the cancel flag again.
constexpr int sliceMs = 50;
// Read a property in pieces of this many bytes.
constexpr uint32_t pieceBytes = 4 * 1024 * 1024;

struct Freed {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, Freed>;

// Targets of the selection protocol itself, never data.
const char *const protocolTargets[] = {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE",
                                       "INSERT_SELECTION", "INSERT_PROPERTY"};
} // namespace

struct SelectionReader::Connection {
    xcb_connection_t *c = nullptr;
    xcb_window_t window = 0;
    xcb_atom_t selection = XCB_ATOM_NONE;
    xcb_atom_t targets = XCB_ATOM_NONE;
    xcb_atom_t incr = XCB_ATOM_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;
    xcb_timestamp_t time = XCB_CURRENT_TIME; // a drop's data is asked for at the drop's time
    Clock::time_point deadline;

    ~Connection()
    {
        if (c)
            xcb_disconnect(c);
    }

    xcb_atom_t atom(const char *name, bool onlyIfExists = false)
    {
        Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
            c, xcb_intern_atom(c, onlyIfExists, uint16_t(std::strlen(name)), name), nullptr));
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The names of atoms, in their order, without the selection protocol's own targets.
    QStringList names(const QList<xcb_atom_t> &atoms)
    {
        std::vector<xcb_get_atom_name_cookie_t> cookies;
        cookies.reserve(size_t(atoms.size()));
        for (xcb_atom_t a : atoms)
            cookies.push_back(xcb_get_atom_name(c, a));
        QStringList out;
        for (const xcb_get_atom_name_cookie_t &cookie : cookies) {
            Reply<xcb_get_atom_name_reply_t> r(xcb_get_atom_name_reply(c, cookie, nullptr));
            if (!r)
                continue;
            const QString name =
                QString::fromLatin1(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get()));
            const bool protocol = std::any_of(std::begin(protocolTargets), std::end(protocolTargets),
                                              [&](const char *p) { return name == QLatin1String(p); });
            if (!protocol && !out.contains(name))
                out << name;
        }
        return out;
    }

    // Waits for the first event that `wanted` takes (others are dropped); the event, or null with
    // why in *outcome.
    template <typename Wanted>
    Reply<xcb_generic_event_t> next(Wanted wanted, Outcome *outcome)
    {
        const int fd = xcb_get_file_descriptor(c);
        for (;;) {
            while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
                Reply<xcb_generic_event_t> event(e);
                if (wanted(event.get()))
                    return event;
            }
            if (xcb_connection_has_error(c)) {
                *outcome = Outcome::noDisplay;
                return nullptr;
            }
            if (everythingCancelled.load()) {
                *outcome = Outcome::cancelled;
                return nullptr;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                *outcome = Outcome::noAnswer;
                return nullptr;
            }
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, int(std::min<long long>(left, sliceMs)));
        }
    }

    // Reads and deletes our property: its type and bytes, at most maxBytes more than `have`.
    bool takeProperty(xcb_atom_t *type, QByteArray *into, qint64 maxBytes, Outcome *outcome)
    {
        uint32_t offset = 0;
        for (;;) {
            Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
                c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, offset, pieceBytes / 4),
                nullptr));
            if (!r) {
                *outcome = Outcome::refused;
                return false;
            }
            *type = r->type;
            const int length = xcb_get_property_value_length(r.get());
            if (into->size() + qint64(length) > maxBytes) {
                *outcome = Outcome::tooLarge;
                return false;
            }
            into->append(static_cast<const char *>(xcb_get_property_value(r.get())), length);
            if (r->bytes_after == 0)
                return true; // read whole, so deleted by the server
            offset += uint32_t(length) / 4;
        }
    }
};

std::unique_ptr<SelectionReader::Connection> SelectionReader::connect(std::chrono::milliseconds allowed,
                                                                     Outcome *outcome)
{
    if (everythingCancelled.load()) {
        *outcome = Outcome::cancelled;
        return nullptr;
    }
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        *outcome = Outcome::noDisplay;
        return nullptr;
    }
    auto x = std::make_unique<Connection>();
    x->deadline = Clock::now() + allowed;
    int screenNumber = 0;
    x->c = xcb_connect(display.constData(), &screenNumber);
    if (xcb_connection_has_error(x->c)) {
        *outcome = Outcome::noDisplay;
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x->c));
    for (int i = 0; i < screenNumber && screens.rem > 1; ++i)
        xcb_screen_next(&screens);
    x->window = xcb_generate_id(x->c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(x->c, XCB_COPY_FROM_PARENT, x->window, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    x->targets = x->atom("TARGETS");
    x->incr = x->atom("INCR");
    x->property = x->atom("QUILLET_SELECTION");
    return x;
}

SelectionReader::SelectionReader(Selection selection, std::chrono::milliseconds allowed)
{
    m_x = connect(allowed, &m_outcome);
    if (m_x)
        m_x->selection = selection == Selection::clipboard ? m_x->atom("CLIPBOARD") : xcb_atom_t(XCB_ATOM_PRIMARY);
}

SelectionReader::SelectionReader(const Drop &drop, std::chrono::milliseconds allowed) : m_drop(drop)
{
    m_x = connect(allowed, &m_outcome);
    if (!m_x)
        return;
    m_x->selection = m_x->atom("XdndSelection");
    m_x->time = drop.time;
}

SelectionReader::~SelectionReader() = default;

void SelectionReader::cancelAll()
{
    everythingCancelled.store(true);
}

std::optional<QStringList> SelectionReader::types()
{
    if (m_types || !m_x || givenUp())
        return m_types;
    if (m_drop)
        return m_types = dropTypes();
    const std::optional<QByteArray> atoms = data(QStringLiteral("TARGETS"), 64 * 1024);
    if (!atoms)
        return std::nullopt;
    QList<xcb_atom_t> list(atoms->size() / 4);
    std::memcpy(list.data(), atoms->constData(), size_t(list.size()) * 4);
    m_types = m_x->names(list);
    return m_types;
}

// A drop's types: the three of the entry message, or the list the source keeps on its window
// (read from the X server, not asked of the source).
std::optional<QStringList> SelectionReader::dropTypes()
{
    Connection &x = *m_x;
    if (!m_drop->moreTypes)
        return x.names(m_drop->types);
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        x.c, xcb_get_property(x.c, 0, m_drop->source, x.atom("XdndTypeList"), XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (!r || r->format != 32) {
        m_outcome = r ? Outcome::empty : Outcome::noDisplay;
        return std::nullopt;
    }
    QList<xcb_atom_t> list(xcb_get_property_value_length(r.get()) / 4);
    std::memcpy(list.data(), xcb_get_property_value(r.get()), size_t(list.size()) * 4);
    return x.names(list);
}

void SelectionReader::finishDrop(bool accepted)
{
    if (!m_drop || m_finished || !m_x)
        return;
    m_finished = true;
    Connection &x = *m_x;
    xcb_client_message_event_t finished{};
    finished.response_type = XCB_CLIENT_MESSAGE;
    finished.format = 32;
    finished.window = m_drop->source;
    finished.type = x.atom("XdndFinished");
    finished.data.data32[0] = m_drop->target;
    // Protocol version 5 tells the source whether the drop was taken, and how.
    finished.data.data32[1] = accepted && m_drop->version >= 5 ? 1 : 0;
    finished.data.data32[2] = accepted && m_drop->version >= 5 ? x.atom("XdndActionCopy") : xcb_atom_t(XCB_ATOM_NONE);
    xcb_send_event(x.c, false, m_drop->source, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&finished));
    // A round trip: the server has sent the message on before this connection closes (a server
    // that finds the connection closed while it still had events for it may drop its last
    // requests).
    Reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
}

std::optional<QByteArray> SelectionReader::data(const QString &type, qint64 maxBytes)
{
    if (!m_x || givenUp())
        return std::nullopt;
    Connection &x = *m_x;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(x.c, xcb_get_selection_owner(x.c, x.selection), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE) {
        m_outcome = owner ? Outcome::empty : Outcome::noDisplay;
        return std::nullopt;
    }
    const xcb_atom_t target = x.atom(type.toLatin1().constData());
    xcb_delete_property(x.c, x.window, x.property);
    xcb_convert_selection(x.c, x.window, x.selection, target, x.property, x.time);
    xcb_flush(x.c);

    Outcome why = Outcome::ok;
    const auto notified = x.next(
        [&](xcb_generic_event_t *e) {
            if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto *n = reinterpret_cast<xcb_selection_notify_event_t *>(e);
            // A refusal may name no target (a toolkit whose drag data has gone answers so): it
            // is the answer to this request all the same, which is the only one waiting.
            return n->requestor == x.window && n->selection == x.selection
                && (n->target == target || n->property == XCB_ATOM_NONE);
        },
        &why);
    if (!notified) {
        m_outcome = why;
        return std::nullopt;
    }
    if (reinterpret_cast<xcb_selection_notify_event_t *>(notified.get())->property == XCB_ATOM_NONE) {
        m_outcome = Outcome::refused;
        return std::nullopt;
    }
    QByteArray bytes;
    xcb_atom_t kind = XCB_ATOM_NONE;
    if (!x.takeProperty(&kind, &bytes, maxBytes, &why)) {
        m_outcome = why;
        return std::nullopt;
    }
    if (kind == x.incr) {
        // The owner sends the data in pieces, each once we have taken (deleted) the one before;
        // a piece of no bytes ends it. The INCR property itself is gone already.
        xcb_flush(x.c);
        bytes.clear();
        for (;;) {
            const auto piece = x.next(
                [&](xcb_generic_event_t *e) {
                    if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                        return false;
                    const auto *p = reinterpret_cast<xcb_property_notify_event_t *>(e);
                    return p->window == x.window && p->atom == x.property && p->state == XCB_PROPERTY_NEW_VALUE;
                },
                &why);
            if (!piece) {
                m_outcome = why;
                return std::nullopt;
            }
            const qsizetype before = bytes.size();
            if (!x.takeProperty(&kind, &bytes, maxBytes, &why)) {
                m_outcome = why;
                return std::nullopt;
            }
            xcb_flush(x.c);
            if (bytes.size() == before)
                break;
        }
    }
    m_outcome = Outcome::ok;
    return bytes;
}
