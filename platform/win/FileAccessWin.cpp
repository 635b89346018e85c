/*
 * Windows file access for the program: existence and size checks, removal, link resolution,
 * reading a file that others may change or replace, and writing a replacement safely. InputFile
 * opens with every sharing mode and records the file's identity at open, so changedSinceOpened can
 * compare both the open handle and whatever the name now leads to against it. ReplacingFile writes
 * into a temporary file; commit flushes it, renames it over the target and clears the temporary
 * path, while discard, also run by the destructor, closes and deletes any temporary left. stage
 * instead hands the closed temporary on for a later rename. Failures come out as IoError with the
 * system error code.
 */
#include "platform/FileAccess.h"
#include "platform/FolderListing.h"
#include "platform/IoError.h"
#include "platform/TemporaryNames.h"
#include "platform/win/LongPath.h"
#include "platform/win/MoveOver.h"
#include "platform/win/WideText.h"
#include "platform/win/Win32.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace platform {

namespace {

using win::fileCallPath;

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t valueOf(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }
// The integer form of INVALID_HANDLE_VALUE marks an InputFile or ReplacingFile that holds no
// handle.
const std::intptr_t NoHandle = valueOf(INVALID_HANDLE_VALUE);

int lastError() { return static_cast<int>(::GetLastError()); }

// Errors that say nothing is there: a missing file or folder, a name the system cannot
// have, a drive or share that is not reachable.
bool meansAbsent(DWORD error)
{
    // Callers turn these errors into false or nullopt and throw IoError for any other.
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY: // a file where a folder should be
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return true;
    default:
        return false;
    }
}

// The rename with POSIX semantics (Windows 10 1607 and later, on NTFS): it replaces a
// target that readers hold open, if they let it be deleted. False where it is not to be had.
bool renameOverOpenTarget(HANDLE file, const std::wstring& target)
{
    constexpr auto RenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22); // FileRenameInfoEx
    constexpr DWORD ReplaceIfExists = 0x1;
    constexpr DWORD PosixSemantics = 0x2;
    struct RenameInfo { // FILE_RENAME_INFO with its flags
        DWORD flags;
        HANDLE rootDirectory;
        DWORD fileNameLength;
        wchar_t fileName[1];
    };
    const std::wstring name = win::verbatimPath(target);
    const std::size_t nameBytes = name.size() * sizeof(wchar_t);
    // Room for the header up to fileName, the name's bytes and one zero wchar_t as terminator; the
    // buffer starts zeroed, so the terminator needs no write. A 10-character name takes the offset
    // plus 20 plus 2 bytes.
    std::vector<unsigned char> buffer(offsetof(RenameInfo, fileName) + nameBytes + sizeof(wchar_t), 0);
    auto* info = reinterpret_cast<RenameInfo*>(buffer.data());
    info->flags = ReplaceIfExists | PosixSemantics;
    info->rootDirectory = nullptr;
    // The length is in bytes and leaves out the terminator.
    info->fileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(info->fileName, name.c_str(), nameBytes);
    // FALSE also where the system or file system lacks this information class; commit then falls
    // back to moveOver.
    return ::SetFileInformationByHandle(file, RenameInfoEx, info, static_cast<DWORD>(buffer.size())) != FALSE;
}

// Attributes of the old file that the new one keeps (read-only refuses the save instead).
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::string temporaryNameFor(const std::string& path)
{
    const std::string_view folder = folderPartOf(path);
    // A bare name with no separator gets no folder prefix, so its temporary lands in the current
    // folder; a path with a separator keeps the folder part and a backslash, even when that folder
    // part is empty.
    return (folder.empty() && path.find_first_of("\\/") == std::string::npos ? std::string() : std::string(folder) + "\\") +
           temporaryName(namePartOf(path), randomTag());
}

std::int64_t timeOf(const FILETIME& time)
{
    // The two 32-bit halves are joined into one 64-bit tick count.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

// The identity of an open file; false when the system does not tell.
bool identityOf(HANDLE file, FileIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info))
        return false;
    identity.device = info.dwVolumeSerialNumber;
    // Volume serial and 64-bit file index tell one file from another; size and times let
    // changedSinceOpened notice a rewrite in place.
    identity.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    identity.modified = timeOf(info.ftLastWriteTime);
    FILE_BASIC_INFO basic{};
    // When FileBasicInfo cannot be read, changed is 0 and the identity still counts as known.
    identity.changed = ::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)
                           ? static_cast<std::int64_t>(basic.ChangeTime.QuadPart)
                           : 0;
    return true;
}

// A handle for looking at `path` itself (a link, not what it leads to), or INVALID_HANDLE_VALUE.
HANDLE openForLooking(const std::string& path, DWORD extraFlags)
{
    // Every sharing mode lets this open succeed while others hold the file;
    // FILE_FLAG_BACKUP_SEMANTICS lets folders open too. Only FILE_FLAG_OPEN_REPARSE_POINT in
    // extraFlags opens a link itself; with 0, as resolvedPath and changedSinceOpened pass, the
    // system follows it.
    return ::CreateFileW(fileCallPath(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | extraFlags, nullptr);
}

} // namespace

bool fileExists(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(fileCallPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return !meansAbsent(::GetLastError()); // e.g. access denied: let the open say why
    // A folder at the path counts as no file.
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool directoryExists(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(fileCallPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::uint64_t> fileSizeOf(const std::string& path)
{
    // With FILE_FLAG_OPEN_REPARSE_POINT the size is the link's own, not its target's.
    const HANDLE file = openForLooking(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) {
        if (meansAbsent(::GetLastError()))
            return std::nullopt;
        throw IoError(lastError(), "look at", path);
    }
    FileIdentity identity;
    const bool known = identityOf(file, identity);
    // The error is taken before CloseHandle, which may change the last error.
    const int error = lastError();
    ::CloseHandle(file);
    if (!known)
        throw IoError(error, "look at", path);
    return static_cast<std::uint64_t>(identity.size);
}

bool removeFile(const std::string& path)
{
    if (::DeleteFileW(fileCallPath(path).c_str()))
        return true;
    if (meansAbsent(::GetLastError()))
        return false;
    throw IoError(lastError(), "remove", path);
}

bool isSymbolicLink(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(fileCallPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::optional<std::string> resolvedPath(const std::string& path)
{
    const HANDLE file = openForLooking(path, 0);
    if (file == INVALID_HANDLE_VALUE) {
        // A link the system cannot resolve also counts as nothing there.
        if (meansAbsent(::GetLastError()) || ::GetLastError() == ERROR_CANT_RESOLVE_FILENAME)
            return std::nullopt;
        throw IoError(lastError(), "look at", path);
    }
    std::wstring resolved(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(file, resolved.data(), static_cast<DWORD>(resolved.size()), 0);
    // When the buffer is too small the call returns the size needed, terminator included; on
    // success it returns the length without it, so a result at or above the buffer size means one
    // more call with length + 1.
    if (length >= resolved.size()) {
        resolved.resize(length + 1);
        length = ::GetFinalPathNameByHandleW(file, resolved.data(), static_cast<DWORD>(resolved.size()), 0);
    }
    const int error = lastError();
    ::CloseHandle(file);
    // Zero means failure; a length still too large means the path grew between the two calls.
    if (length == 0 || length >= resolved.size())
        throw IoError(error, "look at", path);
    // The prefix strip below drops the 8 characters of "\\?\UNC\" and puts back two backslashes,
    // or drops the 4 of "\\?\".
    resolved.resize(length);
    // "\\?\C:\..." and "\\?\UNC\server\..." as the paths the program writes.
    if (resolved.starts_with(L"\\\\?\\UNC\\"))
        resolved = L"\\\\" + resolved.substr(8);
    else if (resolved.starts_with(L"\\\\?\\"))
        resolved = resolved.substr(4);
    return win::utf8FromWide(resolved);
}

void removeLeftTemporaries(const std::string& path)
{
    // Each file in the target's folder whose name isTemporaryNameOf the target's name is removed;
    // a failure other than absence throws and ends the sweep.
    const std::string folder(folderPartOf(path));
    const std::string_view name = namePartOf(path);
    for (const std::string& candidate : filesIn(folder))
        if (isTemporaryNameOf(candidate, name))
            removeFile(pathIn(folder, candidate));
}

InputFile::InputFile(const std::string& path) : path_(path), handle_(NoHandle)
{
    // Others may go on reading and writing the file, and may replace it, while it is read.
    const HANDLE file = ::CreateFileW(fileCallPath(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw IoError(lastError(), "open", path); // a folder gives access denied
    // A device or pipe reached through a name ("CON", "\\.\pipe\...") is no file to read.
    const int error = ::GetFileType(file) != FILE_TYPE_DISK ? ERROR_NOT_SUPPORTED
                      : !identityOf(file, identity_)        ? lastError()
                                                           : 0;
    // The disk-type check comes first, so identityOf runs only on a disk file; either failure
    // closes the handle before throwing, since no destructor runs for a constructor that throws.
    if (error != 0) {
        ::CloseHandle(file);
        throw IoError(error, "open", path);
    }
    // handle_ is set only at the end, so an InputFile that exists always holds a disk file with
    // identity_ filled in.
    handle_ = valueOf(file);
    // Windows files carry no permission bits; permissions_ stays 0.
}

InputFile::~InputFile()
{
    if (handle_ != NoHandle)
        ::CloseHandle(handleOf(handle_));
}

bool InputFile::changedSinceOpened() const
{
    // The handle is checked first: a write through another handle changes size or times. Then the
    // name: a file renamed over the path has a different index even when the opened file is
    // untouched.
    FileIdentity now;
    if (!identityOf(handleOf(handle_), now))
        throw IoError(lastError(), "read", path_);
    if (now != identity_)
        return true;
    const HANDLE named = openForLooking(path_, 0);
    if (named == INVALID_HANDLE_VALUE) {
        // The name no longer leading anywhere also counts as a change.
        if (meansAbsent(::GetLastError()))
            return true;
        throw IoError(lastError(), "read", path_);
    }
    const bool known = identityOf(named, now);
    const int error = lastError();
    ::CloseHandle(named);
    if (!known)
        throw IoError(error, "read", path_);
    return now != identity_;
}

std::size_t InputFile::read(void* buffer, std::size_t length)
{
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        // ReadFile takes a DWORD length, so reads go in chunks of at most 1 << 30 bytes; 3 GiB
        // take at least three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length - done, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(handleOf(handle_), bytes + done, chunk, &got, nullptr))
            throw IoError(lastError(), "read", path_);
        // Zero bytes read with success means end of file; done may then be less than length.
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

std::size_t InputFile::readAt(std::int64_t offset, void* buffer, std::size_t length)
{
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length - done, 1u << 30));
        // Each chunk carries its absolute offset: offset 2^32 + 5 gives OffsetHigh 1 and Offset 5.
        const auto at = static_cast<std::uint64_t>(offset) + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        if (!::ReadFile(handleOf(handle_), bytes + done, chunk, &got, &where)) {
            const int error = lastError();
            // A read at or past the end fails with ERROR_HANDLE_EOF rather than returning zero
            // bytes; both end the loop with what was read.
            if (error == ERROR_HANDLE_EOF)
                break;
            throw IoError(error, "read", path_);
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// Windows files carry no permission bits to give the new file; it keeps the hidden and
// system attributes of the old one instead. There are no unnamed files either: the
// temporary file has its name from the start.
// Windows copies through the process, in the caller's large blocks.
std::optional<std::size_t> ReplacingFile::copyFrom(InputFile&, std::size_t) { return std::nullopt; }

ReplacingFile::ReplacingFile(const std::string& path, std::optional<unsigned> permissions)
    : path_(path), handle_(NoHandle)
{
    // A null staging path means a fresh random temporary name; the permissions are not used on
    // Windows.
    open(permissions, nullptr);
}

ReplacingFile::ReplacingFile(const std::string& path, std::optional<unsigned> permissions,
                             const std::string& stagingPath)
    : path_(path), handle_(NoHandle)
{
    open(permissions, &stagingPath);
}

void ReplacingFile::open(std::optional<unsigned>, const std::string* stagingPath)
{
    const std::string& path = path_;
    const std::wstring target = win::wideFromUtf8(path);
    DWORD attributes = ::GetFileAttributesW(fileCallPath(target).c_str());
    // Whether a target exists is kept for stage to pass on.
    replacing_ = attributes != INVALID_FILE_ATTRIBUTES;
    if (replacing_) {
        // What opening the old file for writing would refuse, the replace refuses too.
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
            throw IoError(ERROR_ACCESS_DENIED, "create", path);
    } else {
        // A new file has no attributes to carry over.
        attributes = 0;
    }
    // A set's staged file has its name from the set, and only that one.
    for (int attempt = 0; attempt < (stagingPath != nullptr ? 1 : 16) && handle_ == NoHandle; ++attempt) {
        // With a staging path there is one attempt; otherwise up to 16 random names, tried again
        // only on ERROR_FILE_EXISTS, since CREATE_NEW never opens an existing file.
        const std::string temporary = stagingPath != nullptr ? *stagingPath : temporaryNameFor(path);
        // DELETE access lets commit rename the file through this handle; sharing only reading
        // keeps others from writing into it meanwhile.
        const HANDLE file =
            ::CreateFileW(fileCallPath(temporary).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | (attributes & KeptAttributes), nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            handle_ = valueOf(file);
            temporaryPath_ = temporary;
        } else if (::GetLastError() != ERROR_FILE_EXISTS) {
            throw IoError(lastError(), "create", path);
        }
    }
    // Every attempt met an existing file.
    if (handle_ == NoHandle)
        throw IoError(ERROR_FILE_EXISTS, "create", path);
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() noexcept
{
    // Handle and temporary path are cleared as they go, so a second call does nothing.
    if (handle_ != NoHandle) {
        ::CloseHandle(handleOf(handle_));
        handle_ = NoHandle;
    }
    if (!temporaryPath_.empty()) {
        ::DeleteFileW(fileCallPath(temporaryPath_).c_str());
        temporaryPath_.clear();
    }
}

void ReplacingFile::write(const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < length) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length - done, 1u << 30));
        DWORD put = 0;
        const bool written = ::WriteFile(handleOf(handle_), bytes + done, chunk, &put, nullptr) != FALSE;
        // A success that moved zero bytes would loop forever, so it counts as a short write.
        if (!written || put == 0) {
            const int error = written ? 0 : lastError();
            discard();
            // Bytes already written or no system error give ShortWrite with the code attached: a
            // disk that fills after 4 MB gives ShortWrite carrying ERROR_DISK_FULL. A first chunk
            // that fails gives the plain system error.
            throw done > 0 || error == 0 ? IoError(IoError::ShortWrite, "write", path_, error)
                                         : IoError(error, "write", path_);
        }
        done += put;
    }
}

void ReplacingFile::close()
{
    // handle_ is cleared whatever the result, so the discard below only deletes the temporary.
    const bool closed = ::CloseHandle(handleOf(handle_)) != FALSE;
    handle_ = NoHandle;
    if (!closed) {
        const int error = lastError();
        discard();
        throw IoError(error, "write", path_);
    }
}

void ReplacingFile::commit()
{
    // The data is flushed before any rename, so the target's name comes to the file only once its
    // bytes are on disk.
    if (!::FlushFileBuffers(handleOf(handle_))) {
        const int error = lastError();
        discard();
        throw IoError(error, "write", path_);
    }
    // The rename by handle needs the handle still open, so it comes before close(); moveOver works
    // on names and runs only after the close.
    const bool renamed = renameOverOpenTarget(handleOf(handle_), win::wideFromUtf8(path_));
    close();
    if (!renamed) {
        const DWORD error = win::moveOver(temporaryPath_, path_);
        if (error != ERROR_SUCCESS) {
            discard();
            throw IoError(static_cast<int>(error), "replace", path_);
        }
    }
    // Cleared once the file carries the target's name, so a later discard deletes nothing.
    temporaryPath_.clear();
}

StagedFile ReplacingFile::stage()
{
    FileIdentity identity;
    // The size is read while the handle is still open, before close().
    if (!identityOf(handleOf(handle_), identity)) {
        const int error = lastError();
        discard();
        throw IoError(error, "write", path_);
    }
    close();
    // std::exchange moves the path out and leaves temporaryPath_ empty, so the destructor's
    // discard keeps the staged file.
    return {std::exchange(temporaryPath_, {}), path_, replacing_, static_cast<std::uint64_t>(identity.size)};
}

} // namespace platform
