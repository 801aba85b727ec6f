#pragma once
#include "platform/linux/X11Beneath.h"

#include <QList>

#include <functional>
#include <memory>
#include <thread>

#include <xcb/xcb.h>

// Keeps windows of ours out of what the screen shows for a grab while they stay mapped: in their
// place among the other windows, with the focus they have, and unknown to the window manager.
// Without a compositing manager the X server is asked to draw their top-level windows off screen
// (Composite's manual redirection), which it does at once; the clients beneath then draw again
// what ours covered. A compositing manager redirects every window already and holds that
// redirection: there ours are made fully transparent (_NET_WM_WINDOW_OPACITY) and it draws the
// screen without them. Either way the object hears, through the DAMAGE extension, when what ours
// covered shows what lies beneath. Everything goes through a connection of its own, read by a
// thread of its own; should the process end meanwhile, the X server undoes the redirection with
// the connection. Destroying the object shows ours again.
class X11KeepOut
{
public:
    enum class Way {
        redirected,  // drawn off screen by the X server
        transparent, // left out by the compositing manager
    };
    // Called once, on a thread of the object's own (or within start when nothing has to be drawn
    // again), when what ours covered shows what lies beneath them and a quiet moment has passed
    // with no more drawing. Never called when that cannot be heard (no DAMAGE extension).
    using Redrawn = std::function<void()>;

    // Takes ours (as X11Beneath::take found them, with what lay beneath them) off the screen;
    // clients are the windows of ours within those tops. Null when the X server cannot leave them
    // out this way (no Composite extension, no connection).
    static std::unique_ptr<X11KeepOut> start(const X11Beneath::Ours &ours, const X11Beneath::Others &others,
                                             const QList<xcb_window_t> &clients, Redrawn redrawn);
    ~X11KeepOut();
    X11KeepOut(const X11KeepOut &) = delete;
    X11KeepOut &operator=(const X11KeepOut &) = delete;

    Way way() const;

private:
    struct Connection;
    explicit X11KeepOut(std::unique_ptr<Connection> connection);
    void run();

    std::unique_ptr<Connection> m_x;
    std::thread m_thread;
};
