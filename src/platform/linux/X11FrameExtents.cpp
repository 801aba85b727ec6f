/*
 * Finds the frame a window manager puts around a normal window, in device pixels and in points for
 * a given screen. The first call under xcb asks the manager once, on a connection of its own, and
 * keeps that answer for later calls; on other platforms the frame is empty. While a margins value
 * is set for testing, it is returned instead, and clearing it drops the kept answer so the next
 * call asks again. Points are pixels divided by the screen's device pixel ratio, and around rounds
 * them up to whole points.
 */
#include "platform/WindowFrame.h"
#include "platform/linux/X11Asked.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
// xcb hands out replies allocated with malloc that the caller must release with free, so every
// Reply owns one and frees it when it goes.
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Set only through the testing setters, and when set it wins over the window manager's answer.
std::optional<QMargins> testExtents;
// Holds the first answer, an empty one included, so a desktop without a window manager is not
// asked again on each call.
std::optional<QMargins> cached;

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    Reply<xcb_intern_atom_reply_t> r(
        static_cast<xcb_intern_atom_reply_t *>(X11Asked::replyTo(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name).sequence)));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Reads the first 32-bit word of a WINDOW-typed property, or nothing when it is unset or shorter
// than one word; used to find the manager's supporting window.
std::optional<quint32> windowProperty(xcb_connection_t *c, xcb_window_t w, xcb_atom_t property)
{
    Reply<xcb_get_property_reply_t> r(
        static_cast<xcb_get_property_reply_t *>(X11Asked::replyTo(c, xcb_get_property(c, 0, w, property, XCB_ATOM_WINDOW, 0, 1).sequence)));
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4)
        return std::nullopt;
    return *static_cast<const quint32 *>(xcb_get_property_value(r.get()));
}

// _NET_FRAME_EXTENTS: left, right, top, bottom.
std::optional<QMargins> frameExtents(xcb_connection_t *c, xcb_window_t w, xcb_atom_t extents)
{
    Reply<xcb_get_property_reply_t> r(
        static_cast<xcb_get_property_reply_t *>(X11Asked::replyTo(c, xcb_get_property(c, 0, w, extents, XCB_ATOM_CARDINAL, 0, 4).sequence)));
    // Four 32-bit values make 16 bytes; anything shorter is taken as no answer.
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 16)
        return std::nullopt;
    const auto *v = static_cast<const quint32 *>(xcb_get_property_value(r.get()));
    // A value past any screen is no frame (a negative one written as a cardinal).
    const auto edge = [](quint32 value) { return value > 4096 ? 0 : int(value); };
    // The property runs left, right, top, bottom while QMargins takes left, top, right, bottom, so
    // v[2] and v[1] swap places.
    return QMargins(edge(v[0]), edge(v[2]), edge(v[1]), edge(v[3]));
}

// Asks the window manager, on a connection of our own, what frame it would give a normal
// window: an unmapped window of ours sends _NET_REQUEST_FRAME_EXTENTS and waits (at most half a
// second) for the answer to be set on it. The answer is in device pixels.
QMargins askWindowManager()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return {};
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(display.constData(), &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return {};
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    const xcb_screen_t *screen = it.data;
    QMargins frame;
    const xcb_atom_t check = internAtom(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t extents = internAtom(c, "_NET_FRAME_EXTENTS");
    const xcb_atom_t request = internAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    // Without a window manager (no supporting window), no frame.
    if (screen && windowProperty(c, screen->root, check)) {
        // The window is created but never mapped, and it selects property changes so the manager's
        // setting of _NET_FRAME_EXTENTS on it arrives as an event.
        const xcb_window_t w = xcb_generate_id(c);
        const uint32_t mask = XCB_CW_EVENT_MASK;
        const uint32_t values[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, mask, values);
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = request;
        // Sent to the root with the substructure masks, which is where the window manager listens
        // for such requests.
        xcb_send_event(c, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&ev));
        xcb_flush(c);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        std::optional<QMargins> got;
        // Queued events are drained first; only when none answered is the socket polled for the
        // time left, and a timeout or poll error ends the wait.
        while (!got) {
            while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
                // The 0x80 bit marks sent events and is masked off so they match too.
                const bool answer = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                                    && reinterpret_cast<xcb_property_notify_event_t *>(e)->atom == extents;
                std::free(e);
                if (answer)
                    got = frameExtents(c, w, extents);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (got || left.count() <= 0)
                break;
            pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
            if (::poll(&fd, 1, int(left.count())) <= 0)
                break;
        }
        // One last read picks up extents that were set even though their notice was not seen in
        // time.
        if (!got)
            got = frameExtents(c, w, extents);
        xcb_destroy_window(c, w);
        xcb_flush(c);
        if (got)
            frame = *got;
    }
    xcb_disconnect(c);
    return frame;
}
} // namespace

QMargins WindowFrame::extentsPixels()
{
    if (testExtents)
        return *testExtents;
    if (!cached)
        cached = QGuiApplication::platformName() == QLatin1String("xcb") ? askWindowManager() : QMargins();
    return *cached;
}

double WindowFrame::titleBarPixels()
{
    return extentsPixels().top();
}

double WindowFrame::titleBarHeight(const QScreen *screen)
{
    return extents(screen).top();
}

QMarginsF WindowFrame::extents(const QScreen *screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // A missing screen or a non-positive ratio counts as 1, so a 37 pixel top at ratio 2 is 18.5
    // points, and at no screen 37.
    const double scale = screen && screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
    return QMarginsF(extentsPixels()) / scale;
}

QMargins WindowFrame::around(const QScreen *screen)
{
    // Rounded up: a frame counted a fraction of a point short would leave a pixel row outside.
    const QMarginsF f = extents(screen);
    // The 1e-6 keeps float noise from adding a point: 18.5 becomes 19, but 18.0000001 stays 18.
    return QMargins(int(std::ceil(f.left() - 1e-6)), int(std::ceil(f.top() - 1e-6)), int(std::ceil(f.right() - 1e-6)),
                    int(std::ceil(f.bottom() - 1e-6)));
}

void WindowFrame::setTitleBarHeightForTesting(std::optional<double> pixels)
{
    // Only the top margin is set, rounded to whole pixels, so 24.6 gives a 25 pixel title bar and
    // no side or bottom frame.
    setExtentsForTesting(pixels ? std::optional<QMargins>(QMargins(0, qRound(*pixels), 0, 0)) : std::nullopt);
}

void WindowFrame::setExtentsForTesting(std::optional<QMargins> pixels)
{
    testExtents = pixels;
    // Clearing the override also drops the kept answer, so the next call asks the window manager
    // afresh.
    if (!pixels)
        cached.reset();
}
