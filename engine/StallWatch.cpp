/*
 * A thread samples the heartbeat and calls `stalled` once if it has not moved for the limit; the
 * destructor sets the end flag under the mutex, wakes the thread and joins it.
 */
#include "engine/StallWatch.h"

#include <algorithm>

StallWatch::StallWatch(const std::atomic<std::uint64_t>& heartbeat, std::chrono::milliseconds limit,
                       std::function<void()> stalled)
    : heartbeat_(heartbeat), limit_(limit), stalled_(std::move(stalled)), thread_([this] { watch(); })
{
}

StallWatch::~StallWatch()
{
    {
        std::lock_guard lock(mutex_);
        end_ = true;
    }
    ending_.notify_all();
    thread_.join();
}

void StallWatch::watch()
{
    using Clock = std::chrono::steady_clock;
    // A look a few times within the limit: a stall is told at most a quarter late.
    const std::chrono::milliseconds look =
        std::clamp(limit_ / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
    std::uint64_t last = heartbeat_.load(std::memory_order_relaxed);
    Clock::time_point movedAt = Clock::now();
    std::unique_lock lock(mutex_);
    while (!ending_.wait_for(lock, look, [this] { return end_; })) {
        const std::uint64_t now = heartbeat_.load(std::memory_order_relaxed);
        if (now != last) {
            last = now;
            movedAt = Clock::now();
        } else if (Clock::now() - movedAt >= limit_) {
            // Unlocked so that the destructor can set end_ while `stalled` runs; it then waits in
            // join until the call returns.
            lock.unlock();
            stalled_();
            return;
        }
    }
}
