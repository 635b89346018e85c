// LockFileEx on one byte far beyond any content, so that the lock keeps no one from reading
// the file (a Windows byte lock is binding on reads of its range).
#include "platform/FileLock.h"

#include "platform/IoError.h"
#include "platform/win/LongPath.h"
#include "platform/win/Win32.h"


namespace platform {

namespace {

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// With OffsetHigh 0x7FFFFFFF and Offset 0xFFFFFFFE the locked byte sits one below the largest
// signed 64-bit offset.
OVERLAPPED farByte()
{
    OVERLAPPED where{};
    where.Offset = 0xFFFFFFFEu;
    where.OffsetHigh = 0x7FFFFFFFu;
    return where;
}

} // namespace

std::optional<FileLock> FileLock::tryTake(const std::string& path, bool create)
{
    const std::wstring name = win::fileCallPath(path);
    // Every sharing mode leaves others free to read, write or delete the file;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link at the path itself rather than following it.
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // Without create, a missing lock file means no lock to take.
        if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) && !create)
            return std::nullopt;
        // A file whose removal is pending refuses every open until its last handle closes.
        if (error == ERROR_ACCESS_DENIED && ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES)
            return std::nullopt;
        throw IoError(static_cast<int>(error), "open", path);
    }
    FileLock lock(path, reinterpret_cast<std::intptr_t>(file));
    OVERLAPPED where = farByte();
    // LOCKFILE_FAIL_IMMEDIATELY never waits: a lock someone else holds fails with
    // ERROR_LOCK_VIOLATION and gives nullopt, as does a pending request.
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
            return std::nullopt;
        throw IoError(static_cast<int>(error), "lock", path);
    }
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard))
        throw IoError(static_cast<int>(::GetLastError()), "lock", path);
    // A lock on a file being removed, or already removed, guards nothing, since a new file of that
    // name would be a separate file; this gives nullopt as a held lock does.
    if (standard.DeletePending || standard.NumberOfLinks == 0)
        return std::nullopt;
    return lock;
}

void FileLock::releaseRemoving()
{
    if (handle_ == -1)
        return;
    // The file is deleted while still locked and only then closed; a missing file counts as
    // removed.
    const bool removed = ::DeleteFileW(win::fileCallPath(path_).c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND;
    const DWORD error = ::GetLastError();
    close();
    if (!removed)
        throw IoError(static_cast<int>(error), "remove", path_);
}

void FileLock::close() noexcept
{
    if (handle_ != -1)
        ::CloseHandle(handleOf(handle_));
    // handle_ of -1 marks the closed state, so close and releaseRemoving do nothing when called
    // again.
    handle_ = -1;
}

} // namespace platform
