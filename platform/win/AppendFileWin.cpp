#include "platform/AppendFile.h"
#include "platform/IoError.h"
#include "platform/win/LongPath.h"
#include "platform/win/Win32.h"

#include <limits>

namespace platform {

void appendToFile(const std::string& path, std::string_view bytes)
{
    // FILE_APPEND_DATA alone: every write goes to the end, also when another process appends.
    const HANDLE file = ::CreateFileW(win::fileCallPath(path).c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw IoError(static_cast<int>(::GetLastError()), "open", path);
    if (bytes.size() > std::numeric_limits<DWORD>::max()) {
        ::CloseHandle(file);
        throw IoError(IoError::ShortWrite, "write", path);
    }
    DWORD written = 0;
    BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // What is appended is a record of what happened: it is on disk before anyone is told.
    ok = ok && ::FlushFileBuffers(file);
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    if (!ok)
        throw IoError(static_cast<int>(error), "write", path);
    if (written != bytes.size())
        throw IoError(IoError::ShortWrite, "write", path);
}

} // namespace platform
