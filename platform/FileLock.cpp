// What a file lock's ownership is, the same on both systems; taking and letting go of the
// lock are each system's own.
#include "platform/FileLock.h"

#include <utility>

namespace platform {

FileLock::FileLock(FileLock&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1))
{
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

FileLock::~FileLock() { close(); }

} // namespace platform
