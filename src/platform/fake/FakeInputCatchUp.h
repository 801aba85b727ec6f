#pragma once

#include "platform/InputCatchUp.h"

#include <deque>
#include <utility>

// Input held back as a test says: while held, every wait is kept until the test lets the input
// through (each waits told true) or runs the waits out (each told false).
class FakeInputCatchUp final : public InputCatchUp
{
public:
    bool held = false;

    Ticket whenCaughtUp(int, std::function<void(bool)> done) override
    {
        const Ticket ticket = m_next++;
        if (!held) {
            done(true);
            return ticket;
        }
        m_waits.emplace_back(ticket, std::move(done));
        return ticket;
    }
    void cancel(Ticket ticket) override
    {
        std::erase_if(m_waits, [ticket](const auto &w) { return w.first == ticket; });
    }
    bool heldBack() override { return held; }

    int waiting() const { return int(m_waits.size()); }
    // The held input arrives: the waits are told, in the order they were asked.
    void letThrough() { tell(true); }
    // The waits run out while the input is held.
    void runOut() { tell(false); }

private:
    void tell(bool caughtUp)
    {
        held = false;
        while (!m_waits.empty()) {
            auto done = std::move(m_waits.front().second);
            m_waits.pop_front();
            done(caughtUp);
        }
    }

    Ticket m_next = 1;
    std::deque<std::pair<Ticket, std::function<void(bool)>>> m_waits;
};
