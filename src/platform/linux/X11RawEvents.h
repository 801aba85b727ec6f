#pragma once
#include <xcb/xcb.h>

#include <QtGlobal>

#include <atomic>
#include <functional>

// A connection of a watcher's own to the display, for the XInput extension's raw events, read on
// a thread of the watcher's own.
namespace X11RawEvents {
struct Connection
{
    xcb_connection_t *c = nullptr; // none when the display offers no raw events to everyone
    quint8 inputOpcode = 0;        // the XInput extension's major opcode
    xcb_window_t root = 0;
    int wake = -1;                 // wakes the reader (an event counter)
};

// Connects and selects the raw events of mask (XCB_INPUT_XI_EVENT_MASK_…) of devices on the root
// window. Before XInput 2.1 raw events go only to the client that holds a grab: no connection then.
Connection open(quint16 devices, uint32_t mask);
void close(Connection &connection);
void wakeReader(const Connection &connection);
// The reader: before each read, `before` (what the reader asks the server and waits for, off any
// lock); `readAll` takes what has come. Returns once stopping is set (and the reader woken), or
// the display went away.
void read(const Connection &connection, const std::atomic<bool> &stopping, const std::function<void()> &before,
          const std::function<void()> &readAll);
// An input-only window, never shown, that tells its property changes; and a change to a window's
// property, whose notice says when it comes that the server has got that far.
xcb_window_t noticeWindow(xcb_connection_t *c, xcb_window_t root);
void touch(xcb_connection_t *c, xcb_window_t window);
} // namespace X11RawEvents
