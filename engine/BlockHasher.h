#pragma once

#include "engine/Sha256.h"

#include <QByteArray>

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>

// SHA-256 of a file on a thread of its own, one block at a time, so that hashing a block
// overlaps with reading and writing the next: a copy from a share then costs no more time
// than without it.
class BlockHasher {
public:
    BlockHasher();
    ~BlockHasher();
    BlockHasher(const BlockHasher&) = delete;
    BlockHasher& operator=(const BlockHasher&) = delete;

    // Hands a block over and returns once the block before it is hashed: `data` must stay as
    // it is until the next call of add() or finish().
    void add(const char* data, std::size_t length);
    // The digest of every block handed over since the last finish(). Throws what hashing
    // met (CryptoError).
    QByteArray finish();

private:
    void waitUntilIdle(std::unique_lock<std::mutex>& lock);
    void hashBlocks();

    Sha256 hash_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const char* data_ = nullptr;
    std::size_t length_ = 0;
    bool busy_ = false;
    bool ending_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};
