#pragma once
#include <QList>
#include <QRect>
#include <QRegion>

#include <xcb/xcb.h>

// What lies beneath windows of ours that are about to be hidden for a grab. Once they are gone
// the X server paints the root window's background where they were at once; another client's
// window there has to draw itself again, which takes it a moment. Taken on Qt's own connection,
// on the main thread.
namespace X11Beneath {
// The root window's children, bottom to top (none when it cannot be read).
QList<xcb_window_t> stack(xcb_connection_t *c, xcb_window_t root);

struct Ours {
    QList<xcb_window_t> tops; // the root's children that hold them (their frames, or themselves)
    QList<QRect> rects;       // where those are on the root window
};

// Ours as they stand now, before they are hidden (on Qt's connection, or the one given).
Ours take(const QList<xcb_window_t> &windows);
Ours take(xcb_connection_t *c, xcb_window_t root, const QList<xcb_window_t> &windows);

struct Others {
    // Other clients' windows below the highest of ours that are shown, draw and overlap ours (the
    // root's children: frames or the windows themselves).
    QList<xcb_window_t> windows;
    // Where hiding ours uncovers them (root coordinates, on the screen): ours, less what other
    // windows above them hide, within those windows.
    QRegion uncovered;
    bool oursShown = true; // every top of ours is viewable
};
// What lies beneath ours, read on the given connection (none without one).
Others beneath(xcb_connection_t *c, xcb_window_t root, const Ours &ours);

enum class After {
    framesShown, // a frame of theirs is still on screen: the window manager has yet to take it away
    othersBeneath, // another client's window lay beneath them and draws itself again
    rootAlone, // only the root window lay beneath: the screen shows what it will show
};
// What lies where they were, once they were hidden. Without X11 (or when nothing can be told),
// othersBeneath, so that the caller waits as before.
After after(const Ours &ours);
} // namespace X11Beneath
