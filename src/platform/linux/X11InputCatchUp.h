#pragma once
#include "platform/InputCatchUp.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <xcb/xcb.h>

#include <deque>
#include <memory>
#include <optional>
#include <thread>

// The display server's own account of the user's input, read through the XInput extension's raw
// events (version 2.1 or later) on a connection of its own. Each press or release of a device's
// key or button is told twice: once by the device itself as it happens, and once more by the
// master device it is attached to as the server hands it on to windows, which a client's
// synchronous grab (a window manager's click to focus) holds up until that client lets it go.
// Input told by its device and not yet by its master is held back.
//
// Whether this process's windows have been given what was handed on is told by a mark put through
// the toolkit's own connection: events come to a client in the order the server sent them, so the
// mark, sent once the server has handed the input on, comes after it.
class X11InputCatchUp final : public InputCatchUp, public QAbstractNativeEventFilter
{
public:
    X11InputCatchUp();
    ~X11InputCatchUp() override;
    X11InputCatchUp(const X11InputCatchUp &) = delete;
    X11InputCatchUp &operator=(const X11InputCatchUp &) = delete;

    // Whether the display offers raw events and both connections hold.
    bool isWorking() const;

    Ticket whenCaughtUp(int waitMs, std::function<void(bool)> done) override;
    void cancel(Ticket ticket) override;
    bool heldBack() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Account;
    struct Waiter
    {
        Ticket ticket = 0;
        quint64 sync = 0;              // the question whose answer says what came before
        std::optional<quint64> mark;   // the mark put through the toolkit's connection, once sent
        std::function<void(bool)> done;
    };

    void moveOn();
    void ranOut(Ticket ticket);
    void sendMark();

    std::unique_ptr<Account> m_account; // what the reader and the main thread share
    std::thread m_reader;
    QObject m_context;                  // the main thread's turns: answers and time limits
    std::deque<Waiter> m_waiters;
    Ticket m_nextTicket = 1;
    xcb_window_t m_markWindow = 0;      // on the toolkit's connection
    quint64 m_marksSent = 0;
    quint64 m_marksSeen = 0;
};
