#pragma once
#include "platform/BoundedWorkers.h"

#include <condition_variable>
#include <mutex>

// What a worker hands back to the main thread once: filled on the worker's thread, read on the
// main thread, which may wait a moment for it (BoundedWorkers::waitBriefly).
template <class T>
struct WorkerAnswer
{
    std::mutex lock;
    std::condition_variable filled;
    bool done = false;
    bool stalled = false; // a read that hung was passed over on the way
    T value{};

    void fill(T answer, bool passedOver)
    {
        const std::lock_guard hold(lock);
        value = std::move(answer);
        stalled = passedOver;
        done = true;
        filled.notify_all();
    }

    // Waits within what is left of this turn's allowance; whether the answer is there.
    bool waitBriefly()
    {
        std::unique_lock l(lock);
        return BoundedWorkers::waitBriefly(l, filled, [this] { return done; });
    }
};
