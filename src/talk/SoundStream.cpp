/*
 * A mutex-guarded queue of sound buffers with one condition variable. put appends and wakes one
 * waiter. finish sets a flag that rejects later puts and wakes all waiters. next blocks until a
 * buffer is queued or the stream is finished, and readerWaiting reports whether that wait is
 * happening right now.
 */
#include "SoundStream.h"

void SoundStream::put(SoundBuffer buffer)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
        m_buffers.push_back(std::move(buffer));
    }
    m_ready.notify_one();
}

void SoundStream::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_ready.notify_all();
}

bool SoundStream::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

bool SoundStream::hasQueued() const
{
    std::lock_guard lock(m_mutex);
    return !m_buffers.empty();
}

bool SoundStream::readerWaiting() const
{
    std::lock_guard lock(m_mutex);
    return m_readerWaiting && m_buffers.empty() && !m_finished;
}

std::optional<SoundBuffer> SoundStream::next()
{
    std::unique_lock lock(m_mutex);
    m_readerWaiting = true;
    // The predicate guards against spurious wakeups. A finish with buffers still queued lets them
    // be drained before nullopt is returned.
    m_ready.wait(lock, [this] { return m_finished || !m_buffers.empty(); });
    m_readerWaiting = false;
    if (m_buffers.empty())
        return std::nullopt;
    SoundBuffer b = std::move(m_buffers.front());
    m_buffers.pop_front();
    return b;
}
