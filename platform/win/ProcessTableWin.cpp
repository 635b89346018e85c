/*
 * Lists running processes from a Toolhelp snapshot and opens each one to read its image path and
 * owner, skipping any whose image file name no longer matches the listed name because its id was
 * reused. An entry that the caller's selection accepts, and that could be opened with the right to
 * end it, keeps that open handle inside a ProcessHandleWin, which pins the id and is what
 * terminate and waitForEnd act on. waitForEnd waits on those handles one after another against one
 * shared deadline. The table is a single static instance reached through systemProcessTable.
 */
#include "platform/ProcessTable.h"
#include "platform/win/WideText.h"
#include "platform/win/Win32.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cwchar>

namespace platform {

namespace {

// The walk refuses an entry whose size field is not the layout's own: 556 bytes in a 32-bit
// program, 568 in a 64-bit one (the heap identifier is pointer-sized).
static_assert(sizeof(PROCESSENTRY32W) == (sizeof(void*) == 4 ? 556 : 568));

// Closes a handle whichever way the walk ends.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle = nullptr) : handle_(handle) {}
    ~OwnedHandle()
    {
        if (valid())
            ::CloseHandle(handle_);
    }
    // Copying is deleted so that each handle is closed exactly once, by its one owner.
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    // Both null and INVALID_HANDLE_VALUE count as empty: OpenProcess reports failure with null,
    // CreateToolhelp32Snapshot with INVALID_HANDLE_VALUE.
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    void reset(HANDLE handle)
    {
        if (valid())
            ::CloseHandle(handle_);
        handle_ = handle;
    }
    // Hands the handle out without closing it; the holder is left null, so its destructor does
    // nothing.
    HANDLE release()
    {
        const HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }

private:
    HANDLE handle_;
};

// The process handle is the hold: while it is open, the system gives the process's id to no
// other process.
class ProcessHandleWin final : public ProcessHandle {
public:
    explicit ProcessHandleWin(HANDLE process) : process_(process) {}
    // Windows has no request a program must answer; it is ended at once.
    bool askToEnd() override { return false; }
    // Needs PROCESS_TERMINATE. Only handles opened with that right are wrapped in this class, so
    // this call has it.
    bool terminate() override { return ::TerminateProcess(process_.get(), 0) != FALSE; }
    HANDLE get() const { return process_.get(); }

private:
    OwnedHandle process_;
};

// Text after the last backslash, slash or colon; "C:\Apps\tool.exe" gives "tool.exe", and a path
// with none of these comes back whole.
std::wstring fileNamePart(const std::wstring& path)
{
    const auto separator = path.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// Only a–z are folded to A–Z; every other character must match exactly, so "Tool.EXE" equals
// "tool.exe" but strings of different lengths never match.
bool sameIgnoringAsciiCase(const std::wstring& a, const std::wstring& b)
{
    const auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](wchar_t x, wchar_t y) { return upper(x) == upper(y); });
}

std::wstring imagePath(HANDLE process)
{
    // length goes in as the buffer's capacity and comes back as the count of characters written,
    // without the terminator, which the resize trims to. A failed query gives an empty path.
    std::wstring path(32768, L'\0');
    DWORD length = static_cast<DWORD>(path.size());
    if (!::QueryFullProcessImageNameW(process, 0, path.data(), &length))
        return {};
    path.resize(length);
    return path;
}

// The user this program runs as, read once.
const std::vector<unsigned char>& ownUser()
{
    // A function-local static, so the token is read once, on first use. If it cannot be read the
    // vector stays empty and runsAsOwnUser then answers false for every process.
    static const std::vector<unsigned char> user = [] {
        std::vector<unsigned char> bytes;
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
            return bytes;
        const OwnedHandle owned(token);
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        bytes.resize(size);
        if (size == 0 || !::GetTokenInformation(token, TokenUser, bytes.data(), size, &size))
            bytes.clear();
        return bytes;
    }();
    return user;
}

bool runsAsOwnUser(HANDLE process)
{
    const auto& own = ownUser();
    HANDLE token = nullptr;
    if (own.empty() || !::OpenProcessToken(process, TOKEN_QUERY, &token))
        return false;
    const OwnedHandle owned(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> bytes(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, bytes.data(), size, &size))
        return false;
    // Each Sid points into its own buffer, so both vectors must stay alive until this comparison
    // is done.
    return ::EqualSid(reinterpret_cast<const TOKEN_USER*>(bytes.data())->User.Sid,
                      reinterpret_cast<const TOKEN_USER*>(own.data())->User.Sid) != FALSE;
}

class ToolhelpProcessTable final : public ProcessTable {
public:
    // An entry gets a handle only when `hold` is set, accepts the entry and the process was opened
    // with the right to end it; every other handle is closed at the end of its turn through the
    // loop.
    std::vector<ProcessEntry> snapshot(const ProcessSelection& hold) override
    {
        std::vector<ProcessEntry> entries;
        const OwnedHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (!snapshot.valid())
            return entries;
        PROCESSENTRY32W listed{};
        // Process32FirstW requires dwSize to be set first.
        listed.dwSize = sizeof listed;
        for (BOOL more = ::Process32FirstW(snapshot.get(), &listed); more;
             more = ::Process32NextW(snapshot.get(), &listed)) {
            // Bounded by MAX_PATH, so a name with no terminator cannot be read past the array; an
            // entry with an empty name is left out.
            const std::size_t length = ::wcsnlen(listed.szExeFile, MAX_PATH);
            if (length == 0)
                continue;
            const std::wstring name(listed.szExeFile, length);
            ProcessEntry entry;
            entry.pid = listed.th32ProcessID;
            entry.exeFile = win::utf8FromWide(name);

            // Opened with the rights to end it where the user has them, so that the handle
            // that was read is the one that is held.
            OwnedHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE,
                                              FALSE, listed.th32ProcessID));
            const bool mayEnd = process.valid();
            // Query-only rights are enough to read the path and owner. mayEnd stays false, so such
            // an entry never gets a handle.
            if (!mayEnd)
                process.reset(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, listed.th32ProcessID));
            if (process.valid()) {
                const std::wstring path = imagePath(process.get());
                // The id may have been given to another process since the list was taken.
                if (!path.empty() && !sameIgnoringAsciiCase(fileNamePart(path), name))
                    continue;
                entry.executablePath = win::utf8FromWide(path);
                entry.ownedByUser = runsAsOwnUser(process.get());
            }
            if (hold && hold(entry) && mayEnd)
                entry.handle = std::make_shared<ProcessHandleWin>(process.release());
            // A process that could not be opened at all is still listed, with its id and name
            // only.
            entries.push_back(std::move(entry));
        }
        return entries;
    }

    bool waitForEnd(const std::vector<std::shared_ptr<ProcessHandle>>& processes,
                    std::chrono::milliseconds limit) override
    {
        // A negative limit counts as zero. One deadline covers the whole list rather than each
        // process.
        const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(std::max<std::int64_t>(limit.count(), 0));
        for (const auto& process : processes) {
            // A handle not made by this table ends the wait with false at once.
            const auto* held = dynamic_cast<const ProcessHandleWin*>(process.get());
            if (held == nullptr)
                return false;
            const ULONGLONG now = ::GetTickCount64();
            // Kept below INFINITE so the wait never becomes endless. Past the deadline each
            // remaining wait only polls. With a 5000 ms limit and a first process that ends after
            // 3000 ms, the second gets about 2000 ms.
            const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, INFINITE - 1));
            // A timeout or a failed wait returns false at once, leaving the rest of the list
            // unchecked.
            if (::WaitForSingleObject(held->get(), left) != WAIT_OBJECT_0)
                return false;
        }
        return true;
    }
};

} // namespace

ProcessTable& systemProcessTable()
{
    static ToolhelpProcessTable table;
    return table;
}

std::uint32_t currentProcessId() { return ::GetCurrentProcessId(); }

} // namespace platform
