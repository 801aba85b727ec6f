#pragma once
#include <ctime>

// How much of the processor time the whole process spent since it was made went to the thread
// that made it (the main thread): work handed to workers shows as a small share, work done on the
// main thread as most of it. Processor time, unlike the time on the clock, does not grow when a
// busy machine keeps a thread waiting, so the share holds at any load.
class MainThreadShare
{
public:
    MainThreadShare() : m_thread(now(CLOCK_THREAD_CPUTIME_ID)), m_process(now(CLOCK_PROCESS_CPUTIME_ID)) {}
    // Processor time of the main thread and of the whole process since then, in milliseconds.
    double threadMs() const { return (now(CLOCK_THREAD_CPUTIME_ID) - m_thread) * 1e3; }
    double processMs() const { return (now(CLOCK_PROCESS_CPUTIME_ID) - m_process) * 1e3; }

private:
    static double now(clockid_t clock)
    {
        timespec t{};
        clock_gettime(clock, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
    double m_thread;
    double m_process;
};
