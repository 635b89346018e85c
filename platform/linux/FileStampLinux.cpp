/*
 * Reads a file's size, modification time in nanoseconds and device and inode identity through
 * stat, reporting a missing path or a folder as no file and throwing IoError on other failures.
 * systemTimeNow reads the wall clock in the same nanosecond units.
 */
#include "platform/FileStamp.h"
#include "platform/IoError.h"

#include <cerrno>
#include <ctime>
#include <sys/stat.h>

namespace platform {

std::optional<FileStamp> fileStamp(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throw IoError(errno, "open", path);
    }
    if (S_ISDIR(info.st_mode))
        return std::nullopt; // a folder is no file of that name; opening it says so
    FileStamp stamp;
    stamp.size = info.st_size;
    // Seconds times 1e9 plus nanoseconds: 12 s and 5 ns make 12000000005, so this value compares
    // directly with systemTimeNow.
    stamp.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    stamp.hasIdentity = true;
    stamp.volume = static_cast<std::uint64_t>(info.st_dev);
    stamp.file = static_cast<std::uint64_t>(info.st_ino);
    return stamp;
}

std::int64_t systemTimeNow()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace platform
