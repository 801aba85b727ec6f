#pragma once

#include <functional>

class QObject;

// The display server's side of what this process has drawn.
namespace DisplaySync {
// Returns once the display server has handled every request this process sent it so far (a frame
// handed over is then on the screen), without handling any of this process's events meanwhile;
// or after waitBoundMs, when it has not (a server another program holds, which would otherwise
// hold this thread as long). Returns at once without an X display (the offscreen platform of the
// tests). Whether the server had handled them. Main thread only.
constexpr int waitBoundMs = 250;
bool waitForServer();
// Whether the display server answers now, looked for as long as a reply is waited for on this
// thread at most (a busy server is given time; one another program holds is found so once, and
// later looks during the same hold do not wait). True without an X display. Main thread only.
bool serverAnswers();
// The same without waiting: done runs in a later turn of this thread's event loop, once the display
// server has handled every request sent before this call (in the next turn without an X display).
// The thread goes on meanwhile. Nothing runs when context goes first, nor when the server has not
// answered in two seconds. Main thread only.
void whenServerDone(QObject *context, std::function<void()> done);
// Runs done once the display server answers, for work whose requests the toolkit waits on (it
// shows, activates and grabs with a round trip each): a server another client holds (a grab) then
// holds up nothing of this thread. A server that answers within briefMs (as a free one does) has
// done run before this returns; otherwise the thread goes on, and done runs in a later turn of its
// event loop once the server has answered (or after giveUpMs without an answer, when the server is
// taken for gone and done runs anyway). Without an X display done runs at once. Nothing runs when
// context goes first. Main thread only.
constexpr int briefMs = 50;
void whenServerAnswers(QObject *context, std::function<void()> done, int giveUpMs = 30000);
// From now on a window of the application is drawn only while the display server answers: the
// toolkit waits for the server before it paints over a picture it handed over, and a server
// another program holds (a grab) would hold this thread as long. A window's drawing asked for
// while the server does not answer within paintLookMs waits until it does (or paintGiveUpMs have
// passed), and nothing else waits meanwhile. Nothing without an X display. Main thread only.
constexpr int paintLookMs = 5;
constexpr int paintGiveUpMs = 30000;
void paintOnlyWhileAnswering();
// From now on the display server's word about a window of the application (its state, its place,
// its being mapped or exposed, the pointer coming into it), about the screen's free area and
// about the desktop's settings is taken in by the toolkit only while the server answers: the
// toolkit reads back what each tells of with a round trip of its own (and draws an exposed window
// at once), and a server another program holds would hold this thread as long. Such word come
// while the server does not answer within paintLookMs is sent back to this process through the
// server, so that it comes again once the server has let go; what comes after it waits behind
// it, in order. (The pointer's coming in cannot be sent back: it is brought about again once the
// server answers, if the pointer is still there.) Nothing without an X display. Main thread only.
void windowEventsOnlyWhileAnswering();
} // namespace DisplaySync
