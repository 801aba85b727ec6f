#pragma once
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

// Another client holding the X server (a grab): no request of this process is answered until it
// lets go, which it does when told, or after 20 s so that a test whose main thread waits on the
// server cannot hang.
class ServerHeld
{
public:
    ServerHeld() : c(xcb_connect(nullptr, nullptr))
    {
        xcb_grab_server(c);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // held from here
        letGo = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex);
            told.wait_for(lock, std::chrono::seconds(20), [this] { return asked; });
            xcb_ungrab_server(c);
            xcb_flush(c);
            released = true;
        });
    }
    ~ServerHeld()
    {
        release();
        xcb_disconnect(c);
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            asked = true;
        }
        told.notify_all();
        if (letGo.joinable())
            letGo.join();
    }
    // Whether this thread's event loop turns, after what it ran before, while the server is still
    // held.
    bool loopTurnsWhileHeld()
    {
        bool turned = false;
        bool whileHeld = false;
        QTimer::singleShot(0, [&] {
            turned = true;
            whileHeld = !released;
        });
        return QTest::qWaitFor([&] { return turned; }, 10000) && whileHeld;
    }

    // How often this thread's event loop turns (a 10 ms timer's) while the server is still held,
    // up to `wanted` turns, looked at for 5 s at most: a loop that waits for a reply of the server
    // turns not at all. For work that may come to the loop at any later turn (an event on its
    // way), where one turn would prove nothing.
    int turnsWhileHeld(int wanted = 30)
    {
        int turns = 0;
        QTimer ping;
        QObject::connect(&ping, &QTimer::timeout, [&] { turns += released ? 0 : 1; });
        ping.start(10);
        QTest::qWaitFor([&] { return turns >= wanted || released; }, 5000);
        return turns;
    }

    xcb_connection_t *c;
    std::atomic<bool> released{false};

private:
    std::thread letGo;
    std::mutex mutex;
    std::condition_variable told;
    bool asked = false;
};
