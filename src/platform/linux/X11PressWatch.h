#pragma once
#include <memory>
#include <optional>
#include <thread>

#include <QtGlobal>

// The user's last press anywhere on the display: a key going down (not a modifier key on its own,
// not a repeat) or a mouse button going down (not the wheel). Key releases and pointer motion do
// not count. Seen through the XInput extension's raw events (version 2.1 or later, which the
// server sends whoever holds a grab) on a connection of its own, and timed by the server's clock,
// so that a press read late is still placed when it happened.
//
// The connection is read on a thread of its own as events come, so that each is read moments after
// the server sent it, whatever the main thread is doing: the server's clock is placed against this
// process's by them, never asked for (a question waits for a server that may be held by another
// client or busy). Asked from the main thread only.
class X11PressWatch
{
public:
    X11PressWatch();
    ~X11PressWatch();
    X11PressWatch(const X11PressWatch &) = delete;
    X11PressWatch &operator=(const X11PressWatch &) = delete;

    // Whether the display offers raw presses and the watch's connection to it holds; when not,
    // the watch sees none.
    bool isWorking() const;
    // Seconds since the last press seen since the watch started; nothing when there was none or
    // the watch does not work. Every press the server has sent is counted; nothing waits for it.
    std::optional<double> secondsSinceLastPress();

private:
    struct Heard;
    void askTime();

    std::unique_ptr<Heard> m_heard; // what the reader and the asking thread share
    std::thread m_reader;
};
