#pragma once

#include <QtGlobal>

#include <functional>

// Whether the user's input made before now has reached this application's windows. A window
// manager that takes a press first (to focus or raise the window under it) holds the pointer's
// later input back in the display server until it lets the press go, while keys go on: a key read
// now may come after a press, a drag and a release that the application has not been given yet.
// What takes the page for the user on a key waits for that input first. Main thread only.
class InputCatchUp
{
public:
    using Ticket = quint64;

    virtual ~InputCatchUp() = default;

    // Calls done(true) once every press and release of a key or button made before this call has
    // been handed to this process's windows and handled, or done(false) when waitMs pass first.
    // done runs in a later turn of the event loop, in the order asked, or inside this call when
    // nothing can be held back (no display server to ask). A cancelled ticket's done never runs.
    virtual Ticket whenCaughtUp(int waitMs, std::function<void(bool caughtUp)> done) = 0;
    // Cancelling a ticket that has run, was cancelled or is 0 does nothing.
    virtual void cancel(Ticket ticket) = 0;
    // Without waiting: whether some input made before now is known to be held back still.
    virtual bool heldBack() = 0;

    // The process's: the display server's account on X11, else one that holds nothing back.
    static InputCatchUp &shared();
    // A test's own in place of the process's; nullptr gives the process's back.
    static void setShared(InputCatchUp *catchUp);
};
