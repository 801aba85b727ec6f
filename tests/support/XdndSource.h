#pragma once
#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>

#include <xcb/xcb.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// Sends a 32-bit client message to a window (its owner gets it, as from another program).
void sendClientMessage(xcb_connection_t *c, xcb_window_t window, xcb_atom_t type, const uint32_t (&data)[5]);

// Another program dragging onto a window over XDND (protocol version 5), on an X connection and a
// thread of its own: it owns the XdndSelection, names its types in XdndEnter, moves with
// XdndPosition, drops with XdndDrop, and answers the target's requests for the data of a type,
// or, when silent, never answers them, or refuses each (no property and no target in its answer,
// as a toolkit does whose drag data has gone). What comes back (the target's statuses and its finish)
// and its order with the events the test notes (note()) are recorded.
class XdndSource
{
public:
    enum class Answers { yes, never, refuses };

    // types and their bytes, in the order they are offered.
    XdndSource(QList<std::pair<QByteArray, QByteArray>> offer, Answers answers);
    ~XdndSource();
    XdndSource(const XdndSource &) = delete;
    XdndSource &operator=(const XdndSource &) = delete;

    bool isValid() const { return m_valid; }

    // Enters target (a top-level window, once per drag) and moves to a point of the root window;
    // the target's answer to that position (whether it would take a drop there), or nothing
    // when none came within timeoutMs.
    std::optional<bool> moveTo(xcb_window_t target, QPoint root, int timeoutMs = 10000);
    // Drops where the last move was.
    void drop();
    // Leaves the target without dropping.
    void leave();
    // Whether the target took the drop (its XdndFinished), or nothing when it did not say so
    // within timeoutMs.
    std::optional<bool> waitFinished(int timeoutMs);

    // The target's requests for data so far (answered or not).
    int requests() const { return m_requests.load(); }
    // The time line: "status", "request <type>", "finished" as the source saw them, and the
    // test's own notes, in order.
    QList<QString> events() const;
    void note(const QString &what);

private:
    void serve();
    void send(xcb_atom_t type, const uint32_t (&data)[5]);
    void answer(const xcb_selection_request_event_t *request);
    xcb_atom_t atom(const char *name) const;
    uint32_t serverTime();

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_window = 0;
    xcb_window_t m_target = 0;
    bool m_valid = false;
    Answers m_answers;
    QList<std::pair<QByteArray, QByteArray>> m_offer;
    QList<xcb_atom_t> m_types;
    uint32_t m_time = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    int m_statuses = 0;
    bool m_accepts = false;
    std::optional<bool> m_finished;
    QList<QString> m_events;
    std::thread m_thread;
};
