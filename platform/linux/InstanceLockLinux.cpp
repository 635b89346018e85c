// flock on a file in the user's private runtime folder. The file is never removed: removing
// it would let a start that opened it before the removal lock a file nobody else looks at.
#include "platform/InstanceLock.h"

#include "platform/IoError.h"
#include "platform/linux/RuntimeFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

struct InstanceLock::Held {
    explicit Held(int descriptor) : fd(descriptor) {}
    ~Held() { ::close(fd); }
    int fd;
};

InstanceLock::InstanceLock(std::string key) : key_(std::move(key)) {}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::tryLock()
{
    if (held_)
        return true;
    const std::string path = runtimeFolder() + "/" + key_ + ".lock";
    // Read access is enough to lock, and nothing is ever written.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw IoError(errno, "open", path);
    auto file = std::make_unique<Held>(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw IoError(errno, "open", path);
    if (!S_ISREG(info.st_mode) || info.st_uid != ::getuid())
        throw IoError(EACCES, "use the instance lock", path);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return false; // held by a running instance
        throw IoError(errno, "lock", path);
    }
    held_ = std::move(file);
    return true;
}

} // namespace platform
