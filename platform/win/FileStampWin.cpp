/*
 * Reads a file's size, last write time and volume and index identity without asking for any
 * access, so a stamp taken now can be compared with a later one to tell whether the file was
 * changed or replaced. systemTimeNow gives the current time on the same nanosecond scale. Missing
 * paths and folders have no stamp.
 */
#include "platform/FileStamp.h"
#include "platform/IoError.h"
#include "platform/win/LongPath.h"
#include "platform/win/Win32.h"

namespace platform {

namespace {

// 100-nanosecond intervals since 1601 → nanoseconds since 1970.
std::int64_t nanosecondsSinceEpoch(const FILETIME& time)
{
    const std::int64_t ticks = (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    constexpr std::int64_t ticksFrom1601To1970 = 116'444'736'000'000'000;
    // The offset maps 1601 to 1970: a tick count equal to it gives 0, and 10,000,000 ticks more
    // give 1,000,000,000 nanoseconds.
    return (ticks - ticksFrom1601To1970) * 100;
}

} // namespace

std::optional<FileStamp> fileStamp(const std::string& path)
{
    // No access asked for, every sharing mode granted: looking at the file never stands in
    // the way of a program that writes, renames or deletes it.
    const HANDLE file = ::CreateFileW(win::fileCallPath(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return std::nullopt;
        throw IoError(static_cast<int>(error), "open", path);
    }
    BY_HANDLE_FILE_INFORMATION info {};
    const bool read = ::GetFileInformationByHandle(file, &info) != FALSE;
    // The error is taken before CloseHandle, which may change the last error.
    const DWORD error = read ? 0 : ::GetLastError();
    ::CloseHandle(file);
    if (!read)
        throw IoError(static_cast<int>(error), "open", path);
    // FILE_FLAG_BACKUP_SEMANTICS let a folder open above, so a folder ends here as no stamp rather
    // than as an error.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    FileStamp stamp;
    // High 1 and low 0 give 4,294,967,296 bytes.
    stamp.size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.modified = nanosecondsSinceEpoch(info.ftLastWriteTime);
    stamp.hasIdentity = true;
    stamp.volume = info.dwVolumeSerialNumber;
    stamp.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return stamp;
}

std::int64_t systemTimeNow()
{
    FILETIME now {};
    ::GetSystemTimeAsFileTime(&now);
    return nanosecondsSinceEpoch(now);
}

} // namespace platform
