#include "platform/linux/X11PressWatch.h"

#include "platform/linux/X11RawEvents.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>

namespace {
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

// This process's monotonic milliseconds, wrapping as the server's do.
quint32 localMs()
{
    using namespace std::chrono;
    return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

// The connection and what its events told. Events are taken under the lock, by the reader as they
// come and by the asking thread just before it answers (a press the server sent a moment ago may
// not have woken the reader yet); the lock is never held while anything waits on the server.
struct X11PressWatch::Heard
{
    X11RawEvents::Connection raw;
    xcb_connection_t *connection = nullptr;
    quint32 clockWindow = 0; // an input-only window whose property changes give the time
    std::atomic<bool> stopping = false;
    std::atomic<bool> keymapStale = true; // the key map is (re)loaded by the reader

    std::mutex lock;
    xcb_key_symbols_t *symbols = nullptr; // none until the reader has loaded them
    std::optional<quint32> lastPress;     // server time of the last press
    // This process's milliseconds less the server's at the same moment (both wrap), as closely as
    // events read so far tell it: an event is read no earlier than it was sent, so the least is
    // kept.
    std::optional<quint32> clockAhead;

    void readAll()
    {
        const std::lock_guard<std::mutex> held(lock);
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            take(event, localMs());
            std::free(event);
        }
    }

    void take(xcb_generic_event_t *event, quint32 readAt)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
            if (notify->window == clockWindow)
                heardAt(notify->time, readAt);
            return;
        }
        if (type == XCB_MAPPING_NOTIFY) {
            // The reader loads the new map; the old one stands until then.
            if (reinterpret_cast<xcb_mapping_notify_event_t *>(event)->request == XCB_MAPPING_KEYBOARD) {
                keymapStale = true;
                wakeReader();
            }
            return;
        }
        if (type != XCB_GE_GENERIC)
            return;
        const auto *generic = reinterpret_cast<xcb_ge_generic_event_t *>(event);
        if (generic->extension != raw.inputOpcode)
            return;
        if (generic->event_type == XCB_INPUT_RAW_KEY_PRESS) {
            const auto *key = reinterpret_cast<xcb_input_raw_key_press_event_t *>(event);
            heardAt(key->time, readAt);
            if (key->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT)
                return;
            // Looked up in the map loaded already: never a question to the server here.
            if (symbols && isModifierKeysym(xcb_key_symbols_get_keysym(symbols, xcb_keycode_t(key->detail), 0)))
                return;
            lastPress = key->time;
        } else if (generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
            const auto *button = reinterpret_cast<xcb_input_raw_button_press_event_t *>(event);
            heardAt(button->time, readAt);
            if (!isWheelButton(button->detail))
                lastPress = button->time;
        }
    }

    void heardAt(quint32 serverTime, quint32 readAt)
    {
        const auto ahead = quint32(readAt - serverTime);
        if (!clockAhead || qint32(ahead - *clockAhead) < 0)
            clockAhead = ahead;
    }

    void wakeReader() const { X11RawEvents::wakeReader(raw); }

    // A fresh key map, asked for and waited on here, off the lock; taken in whole.
    void loadKeymap()
    {
        xcb_key_symbols_t *fresh = xcb_key_symbols_alloc(connection);
        if (!fresh)
            return;
        // The whole map comes with the first look-up.
        xcb_key_symbols_get_keysym(fresh, xcb_get_setup(connection)->min_keycode, 0);
        const std::lock_guard<std::mutex> held(lock);
        std::swap(symbols, fresh);
        if (fresh)
            xcb_key_symbols_free(fresh);
    }

    void run()
    {
        X11RawEvents::read(
            raw, stopping,
            [this] {
                if (keymapStale.exchange(false))
                    loadKeymap();
            },
            [this] { readAll(); });
    }
};

X11PressWatch::X11PressWatch()
{
    X11RawEvents::Connection raw = X11RawEvents::open(
        XCB_INPUT_DEVICE_ALL_MASTER, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS);
    if (!raw.c)
        return;
    m_heard = std::make_unique<Heard>();
    m_heard->raw = raw;
    m_heard->connection = raw.c;
    m_heard->clockWindow = X11RawEvents::noticeWindow(raw.c, raw.root);
    askTime(); // places the clock from the start
    m_reader = std::thread([heard = m_heard.get()] { heard->run(); });
}

X11PressWatch::~X11PressWatch()
{
    if (!m_heard)
        return;
    m_heard->stopping = true;
    m_heard->wakeReader();
    m_reader.join();
    if (m_heard->symbols)
        xcb_key_symbols_free(m_heard->symbols);
    X11RawEvents::close(m_heard->raw);
}

bool X11PressWatch::isWorking() const
{
    return m_heard && !xcb_connection_has_error(m_heard->connection);
}

// A change to the clock window's property: its notice, read when it comes, carries the server's
// time. Nothing waits for it.
void X11PressWatch::askTime()
{
    X11RawEvents::touch(m_heard->connection, m_heard->clockWindow);
}

std::optional<double> X11PressWatch::secondsSinceLastPress()
{
    if (!isWorking())
        return std::nullopt;
    // What the server has sent is taken first, without waiting.
    m_heard->readAll();
    // The clock is placed afresh for the next question.
    askTime();
    const std::lock_guard<std::mutex> held(m_heard->lock);
    if (!m_heard->clockAhead || !m_heard->lastPress)
        return std::nullopt;
    const auto now = quint32(localMs() - *m_heard->clockAhead);
    // Server times are milliseconds that wrap round after 49.7 days. A press placed up to a minute
    // after the estimated now (the clock is placed a moment behind) was just made.
    const auto since = quint32(now - *m_heard->lastPress);
    return since > quint32(-60000) ? 0.0 : since / 1000.0;
}
