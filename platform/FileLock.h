#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// A lock on a file of ours that the system lets go of when its process ends, however it
// ends (flock on Linux, LockFileEx on Windows), so that nothing a crash leaves behind keeps
// anyone out. It binds only those who ask for it: the file can be read and written meanwhile.
class FileLock {
public:
    // The lock of the file `path`, taken at once. Nothing when another open of it (in any
    // process, this one included) holds it, when there is no such file and `create` is false,
    // or when the file was removed or replaced before the lock was had: whoever holds a lock
    // knows that `path` names its file. With `create`, a missing file is made (readable by
    // everyone, for the lock of a folder that several users update).
    static std::optional<FileLock> tryTake(const std::string& path, bool create);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock(); // lets go; the file stays

    // Removes the file, then lets go: whoever waited for it finds it gone and looks again.
    void releaseRemoving();
    const std::string& path() const { return path_; }

private:
    FileLock(std::string path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}
    void close() noexcept;

    std::string path_;
    std::intptr_t handle_ = -1;
};

} // namespace platform
