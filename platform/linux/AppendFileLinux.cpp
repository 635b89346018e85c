#include "platform/AppendFile.h"
#include "platform/IoError.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

void appendToFile(const std::string& path, std::string_view bytes)
{
    const int file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0)
        throw IoError(errno, "open", path);
    ssize_t written;
    do
        written = ::write(file, bytes.data(), bytes.size());
    while (written < 0 && errno == EINTR);
    const int writeError = errno;
    ::close(file);
    if (written < 0)
        throw IoError(writeError, "write", path);
    if (static_cast<std::size_t>(written) != bytes.size())
        throw IoError(IoError::ShortWrite, "write", path);
}

} // namespace platform
