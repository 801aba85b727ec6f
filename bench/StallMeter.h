#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>

// The main thread's longest stall: a timer on the main thread notes each turn of its event loop
// from the moment the meter is made, and the stall is the longest time between two turns (work
// done on the main thread between them among it).
class StallMeter
{
public:
    StallMeter()
    {
        m_clock.start();
        m_beat.setInterval(0);
        QObject::connect(&m_beat, &QTimer::timeout, [this] { note(); });
        m_beat.start();
    }

    // The longest time between two turns so far, including the one under way, in milliseconds.
    double longestMs() const { return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6; }
    // Turns the event loop for `ms` milliseconds, unmeasured: what is due meanwhile is done.
    static void idle(double ms) { StallMeter().runUntil([] { return true; }, ms); }

    // Milliseconds since the meter was made.
    double elapsedMs() const { return double(m_clock.nsecsElapsed()) / 1e6; }

    // Turns the event loop until done() holds (then for `afterMs` more), at most `limitMs` in all;
    // false when done() did not hold by then.
    bool runUntil(const std::function<bool()> &done, double afterMs = 0, double limitMs = 120000)
    {
        while (!done()) {
            if (elapsedMs() > limitMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        const double until = elapsedMs() + afterMs;
        while (elapsedMs() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return true;
    }

private:
    void note()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QElapsedTimer m_clock;
    QTimer m_beat;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};
