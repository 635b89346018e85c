/*
 * Hashes blocks on a background thread, one at a time. add only stores the pointer after any
 * previous block has finished, so a caller's buffer must stay valid until its next add or finish.
 * finish waits for the last block, then rethrows the first hashing error or returns the digest.
 */
#include "engine/BlockHasher.h"

#include <utility>

BlockHasher::BlockHasher() : thread_([this] { hashBlocks(); }) {}

BlockHasher::~BlockHasher()
{
    {
        std::unique_lock lock(mutex_);
        waitUntilIdle(lock);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void BlockHasher::waitUntilIdle(std::unique_lock<std::mutex>& lock)
{
    changed_.wait(lock, [this] { return !busy_; });
}

void BlockHasher::add(const char* data, std::size_t length)
{
    {
        std::unique_lock lock(mutex_);
        waitUntilIdle(lock);
        data_ = data;
        length_ = length;
        busy_ = true;
    }
    changed_.notify_all();
}

QByteArray BlockHasher::finish()
{
    std::unique_lock lock(mutex_);
    waitUntilIdle(lock);
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
    return hash_.finish();
}

void BlockHasher::hashBlocks()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || ending_; });
        // Woken only for ending, the thread returns; the destructor waits for idle before it sets
        // ending_, so a pending block is never dropped.
        if (!busy_)
            return;
        const char* data = data_;
        const std::size_t length = length_;
        // The lock is released while hashing, so add and finish can wait on the condition
        // meanwhile.
        lock.unlock();
        std::exception_ptr failure;
        try {
            hash_.add(data, length);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !failure_)
            failure_ = failure;
        busy_ = false;
        changed_.notify_all();
    }
}
