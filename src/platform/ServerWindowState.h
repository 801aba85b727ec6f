#pragma once
#include <optional>

class QWindow;

// A top-level window as the display server and the window manager keep it, read back from the
// server rather than from the flags the window was made with. Nothing on a platform without an X
// display (the offscreen one of tests). Main thread only.
namespace ServerWindowState {

struct State
{
    bool mapped = false;
    bool bypassesManager = false; // override-redirect: no window manager frames, stacks or activates it
    bool takesFocus = true;       // the input hint of WM_HINTS (true without one)
    bool focused = false;         // it holds the input focus now
    bool below = false;           // _NET_WM_STATE holds _NET_WM_STATE_BELOW
    bool skipsTaskbar = false;    // _NET_WM_STATE holds _NET_WM_STATE_SKIP_TASKBAR
    bool listed = false;          // it is in the window manager's _NET_CLIENT_LIST
    int othersBelow = 0;          // mapped windows of other programs that the manager keeps, stacked below it
};

std::optional<State> read(const QWindow *window);

} // namespace ServerWindowState
