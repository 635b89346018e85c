/*
 * Appends bytes to a file, creating it if needed, and forces them to disk before returning. A new
 * file's folder is synced as well, so the file's name survives a crash too.
 */
#include "platform/AppendFile.h"
#include "platform/IoError.h"
#include "platform/linux/FolderSync.h"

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
    // One write only; a partial one is reported as ShortWrite below.
    int error = errno;
    // What is appended is a record of what happened: it is on disk before anyone is told.
    const bool synced = written >= 0 && ::fdatasync(file) == 0;
    if (written >= 0 && !synced)
        error = errno;
    // An end position equal to the bytes just written means the file held nothing before, and it
    // is taken as newly created.
    const bool created = synced && ::lseek(file, 0, SEEK_END) == static_cast<off_t>(written);
    ::close(file);
    if (written < 0)
        throw IoError(error, "write", path);
    if (static_cast<std::size_t>(written) != bytes.size())
        throw IoError(IoError::ShortWrite, "write", path);
    // A sync failing with EINVAL or EROFS is not reported.
    if (!synced && error != EINVAL && error != EROFS)
        throw IoError(error, "write", path);
    if (created)
        linux_files::syncFolder(linux_files::folderOf(path));
}

} // namespace platform
