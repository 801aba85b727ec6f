#include "platform/linux/X11PressWatch.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <memory>

namespace {
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Keys that only modify others: Shift, Ctrl, Caps Lock, Shift Lock, Meta, Alt, Super, Hyper,
// the ISO level and group keys, Mode_switch and Num_Lock.
bool isModifierKeysym(xcb_keysym_t sym)
{
    return (sym >= 0xffe1 && sym <= 0xffee) || (sym >= 0xfe01 && sym <= 0xfe13) || sym == 0xff7e || sym == 0xff7f;
}

// Buttons 4 to 7 are the wheel's steps, not presses.
bool isWheelButton(quint32 button)
{
    return button >= 4 && button <= 7;
}
} // namespace

X11PressWatch::X11PressWatch()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_input_id);
    Reply<xcb_input_xi_query_version_reply_t> version(
        ext && ext->present ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr)
                            : nullptr);
    // Before 2.1 raw events go only to the client that holds a grab.
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1)) {
        xcb_disconnect(c);
        return;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    Reply<xcb_generic_error_t> refused(
        xcb_request_check(c, xcb_input_xi_select_events_checked(c, screen->root, 1, &mask.head)));
    if (refused) {
        xcb_disconnect(c);
        return;
    }
    m_clockWindow = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_clockWindow, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_flush(c);
    m_connection = c;
    m_inputOpcode = ext->major_opcode;
    m_symbols = xcb_key_symbols_alloc(c);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11PressWatch::readEvents);
}

X11PressWatch::~X11PressWatch()
{
    if (!m_connection)
        return;
    delete m_notifier;
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
    xcb_disconnect(m_connection);
}

bool X11PressWatch::isWorking() const
{
    return m_connection && !xcb_connection_has_error(m_connection);
}

void X11PressWatch::readEvents()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        take(event);
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection))
        m_notifier->setEnabled(false); // the display went away: nothing more to read
}

void X11PressWatch::take(void *received)
{
    auto *event = static_cast<xcb_generic_event_t *>(received);
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
        if (notify->window == m_clockWindow)
            m_now = notify->time;
        return;
    }
    if (type == XCB_MAPPING_NOTIFY) {
        xcb_refresh_keyboard_mapping(m_symbols, reinterpret_cast<xcb_mapping_notify_event_t *>(event));
        return;
    }
    if (type != XCB_GE_GENERIC)
        return;
    const auto *generic = reinterpret_cast<xcb_ge_generic_event_t *>(event);
    if (generic->extension != m_inputOpcode)
        return;
    if (generic->event_type == XCB_INPUT_RAW_KEY_PRESS) {
        const auto *key = reinterpret_cast<xcb_input_raw_key_press_event_t *>(event);
        if (key->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT)
            return;
        if (isModifierKeysym(xcb_key_symbols_get_keysym(m_symbols, xcb_keycode_t(key->detail), 0)))
            return;
        m_lastPress = key->time;
    } else if (generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
        const auto *button = reinterpret_cast<xcb_input_raw_button_press_event_t *>(event);
        if (!isWheelButton(button->detail))
            m_lastPress = button->time;
    }
}

// The server's time now: a change to the clock window's property, waited for. Every event the
// server sent before it is read on the way.
std::optional<quint32> X11PressWatch::serverTimeNow()
{
    m_now.reset();
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_clockWindow, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(m_connection);
    while (!m_now) {
        xcb_generic_event_t *event = xcb_wait_for_event(m_connection);
        if (!event)
            return std::nullopt; // the connection broke
        take(event);
        std::free(event);
    }
    return *m_now;
}

std::optional<double> X11PressWatch::secondsSinceLastPress()
{
    if (!isWorking())
        return std::nullopt;
    const std::optional<quint32> now = serverTimeNow();
    if (!now || !m_lastPress)
        return std::nullopt;
    // Server times are milliseconds that wrap round after 49.7 days.
    return quint32(*now - *m_lastPress) / 1000.0;
}
