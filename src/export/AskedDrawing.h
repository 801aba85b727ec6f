#pragma once
#include "capture/SessionPage.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SlowSign;

// A drawing of a page the user asked for and waits on (a drag-out, a rail card's drop) on this
// thread, while it lives: how far it has got (PageDrawingProgress) goes to its sign, on the main
// thread, at each whole percent.
class AskedDrawing
{
public:
    explicit AskedDrawing(std::shared_ptr<SlowSign> sign);

    // The sign's text: "Preparing the picture…".
    static QString signText();
    // A sign of signText for a drawing made off the main thread, shown above the pointer whatever
    // window closes meanwhile. Main thread.
    static std::shared_ptr<SlowSign> startSign();
    // Ends the sign from any thread (on the main thread's next turn).
    static void finish(const std::shared_ptr<SlowSign> &sign);
    AskedDrawing(const AskedDrawing &) = delete;
    AskedDrawing &operator=(const AskedDrawing &) = delete;

    // A drawing someone listens to (a PageDrawingProgress around it: the user waits for it),
    // counted while it lives, its progress passed on to the listener.
    class Counted
    {
    public:
        Counted();
        ~Counted();
        Counted(const Counted &) = delete;
        Counted &operator=(const Counted &) = delete;

    private:
        PageDrawingProgress m_listening;
    };
    // The progress of the least advanced drawing counted (0 to 1); none when none is under way.
    // A quit that waits for the pictures shows it. Any thread.
    static std::optional<double> least();

private:
    std::shared_ptr<SlowSign> m_sign;
    int m_percent = -1;
    PageDrawingProgress m_listening;
};
