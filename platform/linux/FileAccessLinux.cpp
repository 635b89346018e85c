#include "platform/FileAccess.h"
#include "platform/IoError.h"
#include "platform/PassingErrors.h"
#include "platform/TemporaryNames.h"
#include "platform/linux/FolderSync.h"

#include <cstdlib>
#include <dirent.h>

#include <cerrno>
#include <thread>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using linux_files::folderOf;

int fd(std::intptr_t handle) { return static_cast<int>(handle); }

std::string temporaryNameFor(const std::string& path)
{
    const std::string_view folder = folderPartOf(path);
    return (folder.empty() && path.find('/') == std::string::npos ? std::string() : std::string(folder) + "/") +
           temporaryName(namePartOf(path), randomTag());
}

FileIdentity identityOf(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

// The process's file creation mask, read once (umask() cannot read it without changing
// it); nothing when the system does not tell.
std::optional<mode_t> creationMask()
{
    static const std::optional<mode_t> mask = []() -> std::optional<mode_t> {
        std::FILE* status = std::fopen("/proc/self/status", "re");
        if (status == nullptr)
            return std::nullopt;
        std::optional<mode_t> found;
        char line[256];
        unsigned value = 0;
        while (!found && std::fgets(line, sizeof line, status) != nullptr)
            if (std::sscanf(line, "Umask: %o", &value) == 1)
                found = static_cast<mode_t>(value);
        std::fclose(status);
        return found;
    }();
    return mask;
}

} // namespace

bool fileExists(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return errno != ENOENT && errno != ENOTDIR; // e.g. EACCES: let the open say why
    return !S_ISDIR(info.st_mode);
}

bool directoryExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::uint64_t> fileSizeOf(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0)
        return static_cast<std::uint64_t>(info.st_size);
    if (errno == ENOENT)
        return std::nullopt;
    throw IoError(errno, "look at", path);
}

bool removeFile(const std::string& path)
{
    if (::unlink(path.c_str()) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    throw IoError(errno, "remove", path);
}

bool isSymbolicLink(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::optional<std::string> resolvedPath(const std::string& path)
{
    char* const resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR)
            return std::nullopt;
        throw IoError(errno, "look at", path);
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

void removeLeftTemporaries(const std::string& path)
{
    const std::string folder = folderOf(path);
    const std::string_view name = namePartOf(path);
    DIR* const listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        throw IoError(errno, "search", folder);
    std::vector<std::string> left;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr)
            break;
        if (isTemporaryNameOf(entry->d_name, name))
            left.emplace_back(entry->d_name);
    }
    const int error = errno;
    ::closedir(listing);
    if (error != 0)
        throw IoError(error, "search", folder);
    for (const std::string& temporary : left)
        removeFile(folder + "/" + temporary);
}

InputFile::InputFile(const std::string& path) : path_(path), handle_(-1)
{
    // Not blocking: a pipe without a writer must not hold the caller until one turns up.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        throw IoError(errno, "open", path);
    struct stat info {};
    const int error = ::fstat(descriptor, &info) != 0 ? errno
                      : S_ISDIR(info.st_mode)          ? EISDIR
                      : !S_ISREG(info.st_mode)         ? EINVAL
                                                       : 0;
    if (error != 0) {
        ::close(descriptor);
        throw IoError(error, "open", path);
    }
    handle_ = descriptor;
    identity_ = identityOf(info);
    permissions_ = info.st_mode & 0777;
    // Read front to back: the system may read further ahead (a share answers large reads
    // far better than many small ones). Only advice; nothing depends on it.
    (void)::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
}

bool InputFile::changedSinceOpened() const
{
    struct stat info {};
    if (::fstat(fd(handle_), &info) != 0)
        throw IoError(errno, "read", path_);
    if (identityOf(info) != identity_)
        return true;
    if (::stat(path_.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return true;
        throw IoError(errno, "read", path_);
    }
    return identityOf(info) != identity_;
}

InputFile::~InputFile()
{
    if (handle_ >= 0)
        ::close(fd(handle_));
}

// Reads until `length` bytes or the end of the file, as often as the system hands back less.
template <typename ReadOnce>
static std::size_t readUntilFullOrEnd(void* buffer, std::size_t length, const std::string& path, ReadOnce readOnce)
{
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = readOnce(bytes + done, length - done, done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw IoError(errno, "read", path);
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t InputFile::read(void* buffer, std::size_t length)
{
    return readUntilFullOrEnd(buffer, length, path_, [this](char* into, std::size_t wanted, std::size_t) {
        return ::read(fd(handle_), into, wanted);
    });
}

std::size_t InputFile::readAt(std::int64_t offset, void* buffer, std::size_t length)
{
    return readUntilFullOrEnd(buffer, length, path_, [this, offset](char* into, std::size_t wanted, std::size_t done) {
        return ::pread(fd(handle_), into, wanted, static_cast<off_t>(offset) + static_cast<off_t>(done));
    });
}

ReplacingFile::ReplacingFile(const std::string& path, std::optional<unsigned> permissions)
    : path_(path), handle_(-1)
{
    open(permissions, nullptr);
}

ReplacingFile::ReplacingFile(const std::string& path, std::optional<unsigned> permissions,
                             const std::string& stagingPath)
    : path_(path), handle_(-1)
{
    open(permissions, &stagingPath);
}

void ReplacingFile::open(std::optional<unsigned> permissions, const std::string* stagingPath)
{
    const std::string& path = path_;
    struct stat info {};
    replacing_ = ::stat(path.c_str(), &info) == 0;
    if (replacing_ && S_ISDIR(info.st_mode))
        throw IoError(EISDIR, "create", path);
    std::optional<mode_t> wanted;
    if (permissions)
        wanted = static_cast<mode_t>(*permissions);
    else if (replacing_)
        wanted = info.st_mode & 07777;
    const mode_t mode = wanted ? *wanted & 0777 : 0666;

    if (stagingPath != nullptr) {
        const int descriptor = ::open(stagingPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (descriptor < 0)
            throw IoError(errno, "create", path);
        handle_ = descriptor;
        temporaryPath_ = *stagingPath;
    } else {
        const int unnamed = ::open(folderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (unnamed >= 0)
            handle_ = unnamed;
        else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            throw IoError(errno, "create", path);
        // else: the file system has no unnamed files; name it from the start.
    }
    for (int attempt = 0; attempt < 16 && handle_ < 0; ++attempt) {
        temporaryPath_ = temporaryNameFor(path);
        const int descriptor = ::open(temporaryPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (descriptor >= 0)
            handle_ = descriptor;
        else if (errno != EEXIST) {
            const int error = errno;
            temporaryPath_.clear();
            throw IoError(error, "create", path);
        }
    }
    if (handle_ < 0) {
        temporaryPath_.clear();
        throw IoError(EEXIST, "create", path);
    }
    // The creation mask may have taken bits away, and special bits are not set on creation.
    const auto mask = creationMask();
    if (wanted && (!mask || (*wanted & *mask) != 0 || (*wanted & ~mode_t{0777}) != 0)) {
        if (::fchmod(fd(handle_), *wanted) != 0) {
            const int error = errno;
            discard();
            throw IoError(error, "set the permissions of", path);
        }
    }
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() noexcept
{
    if (handle_ >= 0) {
        ::close(fd(handle_));
        handle_ = -1;
    }
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
}

void ReplacingFile::write(const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t put = ::write(fd(handle_), bytes + done, length - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            discard();
            // Part written: a short write, with the system's reason (a full disk) beside it.
            throw done > 0 ? IoError(IoError::ShortWrite, "write", path_, error) : IoError(error, "write", path_);
        }
        done += static_cast<std::size_t>(put);
    }
    written_ += length;
    writeBackEarly();
}

std::optional<std::size_t> ReplacingFile::copyFrom(InputFile& source, std::size_t length)
{
    for (;;) {
        const ssize_t copied = ::copy_file_range(fd(source.handle_), nullptr, fd(handle_), nullptr, length, 0);
        if (copied >= 0) {
            written_ += static_cast<std::uint64_t>(copied);
            writeBackEarly();
            return static_cast<std::size_t>(copied);
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP)
            return std::nullopt;
        discard();
        // No room: told as a write of this file is (part written: a short write).
        if (error == ENOSPC || error == EDQUOT || error == EFBIG)
            throw written_ > 0 ? IoError(IoError::ShortWrite, "write", path_, error) : IoError(error, "write", path_);
        // Either side may have failed (a bad sector, a lost share): the message names both.
        throw IoError(error, "copy \"" + source.path() + "\" into", path_);
    }
}

void ReplacingFile::writeBackEarly()
{
    // Left to itself the system keeps a large file in memory, and the disk its own cache,
    // until the file is flushed: the flush at the end of a large update then takes a second
    // or more between the last block and the finished message. Each window is handed to
    // the disk as soon as it is complete, so the final flush has little left to do. The copy
    // never waits for the disk here: waiting for each window, or flushing every few, made a
    // large copy twice as slow as the same copy with one flush at its end.
    constexpr std::uint64_t window = 8u << 20;
    if (!writesBackEarly_ || written_ - writeBackStarted_ < window)
        return;
    const auto start = static_cast<off64_t>(writeBackStarted_);
    const auto length = static_cast<off64_t>(written_ - writeBackStarted_);
    if (::sync_file_range(fd(handle_), start, length, SYNC_FILE_RANGE_WRITE) != 0) {
        // A file system that cannot do it is written at the final flush, as without it.
        if (errno == EINVAL || errno == ESPIPE || errno == EOPNOTSUPP || errno == ENOSYS) {
            writesBackEarly_ = false;
            return;
        }
        const int error = errno;
        discard();
        throw IoError(error, "write", path_);
    }
    writeBackStarted_ = written_;
}

// Gives the unnamed file a name beside the target, to rename it over the target.
void ReplacingFile::nameTemporary()
{
    if (!temporaryPath_.empty())
        return;
    const std::string self = "/proc/self/fd/" + std::to_string(fd(handle_));
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = temporaryNameFor(path_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporaryPath_ = name;
            return;
        }
        if (errno != EEXIST)
            break;
    }
    const int error = errno;
    discard();
    throw IoError(error, "replace", path_);
}

void ReplacingFile::close()
{
    const int closed = ::close(fd(handle_));
    handle_ = -1;
    if (closed != 0) {
        const int error = errno;
        discard();
        throw IoError(error, "write", path_);
    }
}

void ReplacingFile::commit()
{
    if (::fsync(fd(handle_)) != 0) {
        const int error = errno;
        discard();
        throw IoError(error, "write", path_);
    }
    nameTemporary();
    close();
    // A file on a share that a client holds open cannot be renamed over ("busy"), and
    // clients reading it one after the other leave it free only for moments: the rename
    // alone is tried again, often and for a while, before the caller hears of it (it may
    // then write the whole file again, at far fewer tries a second).
    // Through smbnetfs the same reaches us as "File exists", which a rename over a file
    // never means otherwise: it is told as busy.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
        const int error = errno == EEXIST ? EBUSY : errno;
        if (error == EINTR || (isBusyError(error) && std::chrono::steady_clock::now() < giveUp)) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            continue;
        }
        discard();
        throw IoError(error, "replace", path_);
    }
    temporaryPath_.clear();
    // The rename itself must survive a crash too.
    linux_files::syncFolder(folderOf(path_));
}

StagedFile ReplacingFile::stage()
{
    nameTemporary();
    struct stat info {};
    if (::fstat(fd(handle_), &info) != 0) {
        const int error = errno;
        discard();
        throw IoError(error, "write", path_);
    }
    close();
    return {std::exchange(temporaryPath_, {}), path_, replacing_, static_cast<std::uint64_t>(info.st_size)};
}

} // namespace platform
