#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Watches a counter that a copy moves at every block and every file: when it stands still
// for `limit`, calls `stalled` once, on a thread of its own. The copy cannot tell by itself:
// a read of a share whose server froze waits in the system until the share client gives up,
// minutes later.
class StallWatch {
public:
    StallWatch(const std::atomic<std::uint64_t>& heartbeat, std::chrono::milliseconds limit,
               std::function<void()> stalled);
    ~StallWatch(); // stops watching; waits for a call of `stalled` in progress
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

private:
    void watch();

    const std::atomic<std::uint64_t>& heartbeat_;
    const std::chrono::milliseconds limit_;
    const std::function<void()> stalled_;
    std::mutex mutex_;
    std::condition_variable ending_;
    bool end_ = false;
    std::thread thread_;
};
