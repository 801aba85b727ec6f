#pragma once
#include <QObject>

#include <optional>

struct xcb_connection_t;
struct _XCBKeySymbols;
class QSocketNotifier;

// The user's last press anywhere on the display: a key going down (not a modifier key on its own,
// not a repeat) or a mouse button going down (not the wheel). Key releases and pointer motion do
// not count. Seen through the XInput extension's raw events (version 2.1 or later, which the
// server sends whoever holds a grab) on a connection of its own, and timed by the server's clock,
// so that a press read late is still placed when it happened. Main thread only.
class X11PressWatch : public QObject
{
public:
    X11PressWatch();
    ~X11PressWatch() override;

    // Whether the display offers raw presses and the watch's connection to it holds; when not,
    // the watch sees none.
    bool isWorking() const;
    // Seconds since the last press seen since the watch started; nothing when there was none or
    // the watch does not work. Every press made before the call is counted (one round trip).
    std::optional<double> secondsSinceLastPress();

private:
    void readEvents();
    void take(void *event);
    std::optional<quint32> serverTimeNow();

    xcb_connection_t *m_connection = nullptr;
    _XCBKeySymbols *m_symbols = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    quint32 m_clockWindow = 0;   // an input-only window whose property changes give the time
    quint8 m_inputOpcode = 0;    // the XInput extension's major opcode
    std::optional<quint32> m_lastPress; // server time of the last press
    std::optional<quint32> m_now;       // server time of the clock window's last change
};
