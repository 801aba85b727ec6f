#pragma once
#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

// Small helpers over Qt's own X connection: atoms by name and window properties. Every function
// answers nothing (or does nothing) when the application does not run on X11.
class QObject;

namespace X11Props {
// A reply of xcb's, freed as xcb asks.
struct FreeReply
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t *connection();
// The root window of the default screen; 0 without X11.
xcb_window_t root();
// The atom of a name (interned once and cached); 0 without X11.
xcb_atom_t atom(const char *name);
// The atom of a name on a connection of the caller's (asked each time); 0 when none is given.
xcb_atom_t atomOn(xcb_connection_t *c, const char *name);

// The 32-bit values of a property of the given type (CARDINAL, WINDOW, ATOM, …), or nothing
// when the window has no such property.
std::optional<QList<quint32>> values(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
std::optional<quint32> value(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
// The same in two steps, so that many questions wait for the server once: ask sends the question
// (a connection is needed), answer waits for its reply and reads it as values() does.
xcb_get_property_cookie_t ask(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
std::optional<QList<quint32>> answer(xcb_get_property_cookie_t asked, xcb_atom_t type);
// The bytes of an 8-bit property of any type.
std::optional<QByteArray> bytes(xcb_window_t window, xcb_atom_t property);

// The X server's time now (a round trip on a private connection); 0 (CurrentTime) when it
// cannot be had.
quint32 serverTime();

// Adds events to those this connection hears of a window (another client's, or the root), keeping
// what it heard before (Qt's own selections among them).
void hear(xcb_window_t window, uint32_t events);
// The same without waiting for the server: what it heard before is asked, and the events added
// once it has answered (not at all when context goes first). Main thread only.
void hearSoon(QObject *context, xcb_window_t window, uint32_t events);

// Sends a 32-bit client message about window to the root window, as window managers expect.
void sendToRoot(xcb_window_t window, xcb_atom_t type, const quint32 (&data)[5]);
} // namespace X11Props
