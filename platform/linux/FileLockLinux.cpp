#include "platform/FileLock.h"

#include "platform/IoError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<FileLock> FileLock::tryTake(const std::string& path, bool create)
{
    // Read access is all a lock needs, so another user's file of the same name serves too.
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0);
    const int fd = ::open(path.c_str(), flags, 0444);
    if (fd < 0) {
        if (errno == ENOENT && !create)
            return std::nullopt;
        throw IoError(errno, "open", path);
    }
    FileLock lock(path, fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return std::nullopt;
        throw IoError(errno, "lock", path);
    }
    // Its holder removes the file before it lets go, and a journal is replaced by renaming
    // another over it: a file with no name left is no longer the one `path` names.
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw IoError(errno, "lock", path);
    if (info.st_nlink == 0)
        return std::nullopt;
    return lock;
}

void FileLock::releaseRemoving()
{
    if (handle_ < 0)
        return;
    const bool removed = ::unlink(path_.c_str()) == 0 || errno == ENOENT;
    const int error = errno;
    close();
    if (!removed)
        throw IoError(error, "remove", path_);
}

void FileLock::close() noexcept
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
    handle_ = -1;
}

} // namespace platform
