#pragma once
#include "platform/linux/X11Beneath.h"

#include <QRegion>

#include <functional>
#include <memory>
#include <thread>

// Hears other clients draw again what windows of ours uncover once hidden, through the DAMAGE
// extension on the windows beneath them, so that a grab need wait no longer than they take.
// Started before ours are hidden, on a connection of its own read by a thread of its own (Qt's
// reader never sees its events). The X server paints the uncovered windows' backgrounds itself
// when it unmaps ours; only the drawing that comes after counts (see Connection::take).
class X11RedrawWatch
{
public:
    // Called once, on the watch's thread, when drawing since ours went has covered what they
    // uncovered and a quiet moment has passed with no more of it.
    using Redrawn = std::function<void()>;

    // A watch over the others beneath ours (as X11Beneath::beneath found them); null without
    // DAMAGE, when no other window lies beneath, or when anything fails.
    static std::unique_ptr<X11RedrawWatch> start(const X11Beneath::Ours &ours, const X11Beneath::Others &others,
                                                 Redrawn redrawn);
    ~X11RedrawWatch();
    X11RedrawWatch(const X11RedrawWatch &) = delete;
    X11RedrawWatch &operator=(const X11RedrawWatch &) = delete;

private:
    struct Connection;
    explicit X11RedrawWatch(std::unique_ptr<Connection> connection);
    void run();

    std::unique_ptr<Connection> m_x;
    std::thread m_thread;
};
