#pragma once
#include <functional>

class QObject;
class QWindow;

// Takes the keyboard for one of the application's windows (on X11 an active keyboard grab, which
// no window manager gives a window it does not manage). Main thread only.
namespace KeyboardGrab {
// Asks for the keyboard for window and tells done whether it was given (not while another client
// holds it). A server that answers within the toolkit's brief look (as a free one does) has done
// told before this returns; one another client holds (a server grab) is not waited for: done is
// told in a later turn of the event loop once it answers. Nothing is told when context goes first,
// nor when the server has not answered within giveUpMs. Off X11 the toolkit's own grab is asked
// and done told at once.
void ask(QObject *context, QWindow *window, std::function<void(bool taken)> done, int giveUpMs = 30000);
} // namespace KeyboardGrab
