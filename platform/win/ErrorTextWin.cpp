/*
 * Turns system error numbers and the program's own I/O error kinds into short English texts for
 * messages. errorText asks the system for its own wording, causeText maps common codes to a plain
 * cause, and kindText names the program's own kinds. Only causeText looks at the path, to tell a
 * failing network share from a failing local disk.
 */
#include "platform/IoError.h"
#include "platform/win/WideText.h"
#include "platform/win/Win32.h"

namespace platform {

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which not every SDK's headers define.
constexpr DWORD DiskQuotaExceeded = 1295;

// Whether `path` lies on a network share: a UNC path, or a drive letter mapped to one.
bool onShare(const std::string& path)
{
    // Two leading separators of either kind, as in "\\server\share" or "//server/share", mark a
    // UNC path.
    if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/'))
        return true;
    if (path.size() < 2 || path[1] != ':')
        return false;
    // "D:\notes" gives the root "D:\"; GetDriveTypeW reports DRIVE_REMOTE for a letter mapped to a
    // share.
    const std::wstring root{static_cast<wchar_t>(path[0]), L':', L'\\'};
    return ::GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

} // namespace

std::string errorText(int systemError)
{
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(systemError), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // FORMAT_MESSAGE_ALLOCATE_BUFFER has the system allocate the text, hence the
    // pointer-to-pointer cast and the LocalFree below.
    if (length == 0 || buffer == nullptr)
        return "Unknown system error";
    std::wstring text(buffer, length);
    ::LocalFree(buffer);
    // Without the line end and full stop it comes with, since the message goes on after it.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return win::utf8FromWide(text);
}

std::string causeText(int systemError, const std::string& path)
{
    switch (static_cast<DWORD>(systemError)) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case DiskQuotaExceeded: return "disk full";
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED: return "permission denied";
    case ERROR_WRITE_PROTECT: return "the disk or share may only be read";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "out of memory";
    case ERROR_BAD_NETPATH:
    case ERROR_NETWORK_BUSY:
    case ERROR_REM_NOT_LIST:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_BAD_NET_NAME:
    case ERROR_NETNAME_DELETED:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_HOST_UNREACHABLE:
    case ERROR_CONNECTION_ABORTED:
    case ERROR_CONNECTION_REFUSED:
    case ERROR_NO_NETWORK:
    case ERROR_SEM_TIMEOUT: return "the share is not reachable";
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    // These low-level faults mean a bad medium on a local disk but usually a dropped connection on
    // a share, so the path decides which text is given.
    case ERROR_IO_DEVICE: return onShare(path) ? "the share is not reachable" : "the disk reported a read or write error";
    // Any other code has no cause text of its own.
    default: return {};
    }
}

std::string kindText(IoError::Kind kind)
{
    switch (kind) {
    case IoError::Kind::PathTooLong: return "The file name is too long";
    case IoError::Kind::ShortRead: return "The file ended before a whole record was read";
    case IoError::Kind::ShortWrite: return "Not every byte could be written";
    case IoError::Kind::TooManyRecords: return "The file is larger than a list may be";
    case IoError::Kind::System: break;
    }
    // System errors get no text here: their words come from errorText.
    return {};
}

} // namespace platform
