// A named pipe of the session (\\.\pipe\KEY-sessionN), in byte mode and overlapped. The
// listener keeps one instance of the pipe waiting for the next asker, with the event of its
// overlapped ConnectNamedPipe as the handle to watch; each asker that connects gets that
// instance as its conversation, and a fresh one waits for the next. A request is one line;
// the answer, when the request has one, is streamed back on the same instance until it is
// closed. Only the current user may open the pipe, and an asker talks only to a pipe that
// user owns, so no one else can listen in its place or ask in its name.
#include "platform/InstanceChannel.h"

#include "platform/win/CurrentUser.h"
#include "platform/win/WideText.h"
#include "platform/win/Win32.h"

#include <aclapi.h>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// How long the listening side waits for the request line of a conversation it took.
constexpr DWORD RequestLineWait = 1000;
// How long an asker waits for a free instance: between two askers that come at once, the
// listener puts up the next instance as soon as it takes the first one's request.
constexpr DWORD FreeInstanceWait = 1000;
constexpr DWORD PipeBuffer = 64 * 1024;

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// A new instance of the pipe; the first one only where no instance of that name exists,
// whoever made it.
HANDLE createInstance(const std::wstring& name, bool first)
{
    win::CurrentUserOnly security;
    if (security.attributes() == nullptr)
        return INVALID_HANDLE_VALUE;
    const DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    const DWORD pipeMode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
    const HANDLE pipe = ::CreateNamedPipeW(name.c_str(), openMode, pipeMode, PIPE_UNLIMITED_INSTANCES, PipeBuffer,
                                           PipeBuffer, 0, security.attributes());
    // Not every implementation of the system refuses a first instance whose name is taken
    // (Wine joins it): the first instance is also the only one, or it is not ours.
    DWORD instances = 0;
    if (first && pipe != INVALID_HANDLE_VALUE &&
        (!::GetNamedPipeHandleStateW(pipe, nullptr, &instances, nullptr, nullptr, nullptr, 0) || instances != 1)) {
        ::CloseHandle(pipe);
        return INVALID_HANDLE_VALUE;
    }
    return pipe;
}

// Whether the pipe at the other end of `pipe` belongs to the current user.
bool ownedByCurrentUser(HANDLE pipe)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(pipe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS)
        return false;
    const bool owned = win::isCurrentUser(owner);
    ::LocalFree(descriptor);
    return owned;
}

enum class Transfer { Done, TimedOut, Broken };

// One overlapped read or write on `pipe`, waited for up to `timeoutMs` (INFINITE: as long
// as it takes); `moved` is the number of bytes it moved. A read cut short by the timeout
// keeps what it had read by then.
Transfer transfer(HANDLE pipe, bool write, void* buffer, DWORD size, DWORD& moved, DWORD timeoutMs)
{
    moved = 0;
    OVERLAPPED overlapped{};
    overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (overlapped.hEvent == nullptr)
        return Transfer::Broken;
    const BOOL started = write ? ::WriteFile(pipe, buffer, size, nullptr, &overlapped)
                               : ::ReadFile(pipe, buffer, size, nullptr, &overlapped);
    if (!started && ::GetLastError() != ERROR_IO_PENDING) {
        ::CloseHandle(overlapped.hEvent);
        return Transfer::Broken;
    }
    bool timedOut = false;
    if (::WaitForSingleObject(overlapped.hEvent, timeoutMs) != WAIT_OBJECT_0) {
        ::CancelIoEx(pipe, &overlapped);
        timedOut = true;
    }
    // The buffer and the OVERLAPPED must outlive the operation, also a cancelled one.
    const BOOL finished = ::GetOverlappedResult(pipe, &overlapped, &moved, TRUE);
    const DWORD error = ::GetLastError();
    ::CloseHandle(overlapped.hEvent);
    if (finished)
        return Transfer::Done;
    return timedOut && error == ERROR_OPERATION_ABORTED ? Transfer::TimedOut : Transfer::Broken;
}

} // namespace

// What was written and not read yet stays readable for the other side until it has read it
// (closing, unlike disconnecting, does not throw it away).
void ChannelConnection::close()
{
    if (handle_ != -1)
        ::CloseHandle(handleOf(handle_));
    handle_ = -1;
}

bool ChannelConnection::sendLine(const std::string& line)
{
    if (handle_ == -1)
        return false;
    std::string text = line + '\n';
    std::size_t sent = 0;
    while (sent < text.size()) {
        DWORD written = 0;
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(text.size() - sent, PipeBuffer));
        if (transfer(handleOf(handle_), true, text.data() + sent, size, written, INFINITE) != Transfer::Done ||
            written == 0)
            return false;
        sent += written;
    }
    return true;
}

ChannelConnection::Read ChannelConnection::readLine(std::string& line, int timeoutMs)
{
    for (;;) {
        if (const std::size_t end = received_.find('\n'); end != std::string::npos) {
            line = received_.substr(0, end);
            received_.erase(0, end + 1);
            return Read::Line;
        }
        if (handle_ == -1)
            return Read::Closed;
        char buffer[4096];
        DWORD count = 0;
        const Transfer read = transfer(handleOf(handle_), false, buffer, sizeof buffer, count,
                                       timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        received_.append(buffer, count);
        if (read == Transfer::TimedOut && received_.find('\n') == std::string::npos)
            return Read::TimedOut;
        if (read == Transfer::Broken) { // a last line without its line end is not a whole line
            close();
            if (received_.find('\n') == std::string::npos)
                return Read::Closed;
        }
    }
}

// The instance that waits for the next asker, and its pending connection.
struct InstanceChannel::Listening {
    std::wstring name;
    HANDLE waiting = INVALID_HANDLE_VALUE;
    OVERLAPPED connect{}; // its event is the channel's handle
    bool connectedAtOnce = false; // the asker came before the connection was waited for

    ~Listening()
    {
        if (waiting != INVALID_HANDLE_VALUE) {
            // A connection still waited for must be over before its OVERLAPPED goes.
            if (!connectedAtOnce) {
                ::CancelIoEx(waiting, &connect);
                DWORD ignored = 0;
                ::GetOverlappedResult(waiting, &connect, &ignored, TRUE);
            }
            ::CloseHandle(waiting);
        }
        if (connect.hEvent != nullptr)
            ::CloseHandle(connect.hEvent);
    }

    // Lets the waiting instance take the next asker; the event turns signalled once one
    // has connected, at once when one did before this call.
    bool arm()
    {
        ::ResetEvent(connect.hEvent);
        const HANDLE event = connect.hEvent;
        connect = {};
        connect.hEvent = event;
        connectedAtOnce = ::ConnectNamedPipe(waiting, &connect) != FALSE || ::GetLastError() == ERROR_PIPE_CONNECTED;
        if (connectedAtOnce)
            return ::SetEvent(event) != FALSE;
        return ::GetLastError() == ERROR_IO_PENDING;
    }

    // Whether an asker is connected to the waiting instance; call once the event is signalled.
    bool connected()
    {
        DWORD ignored = 0;
        return connectedAtOnce || ::GetOverlappedResult(waiting, &connect, &ignored, FALSE);
    }

    // No instance waits any more: later starts find no one to ask, as if this one had ended.
    void stop()
    {
        ::ResetEvent(connect.hEvent);
        if (waiting != INVALID_HANDLE_VALUE)
            ::CloseHandle(waiting);
        waiting = INVALID_HANDLE_VALUE;
    }
};

InstanceChannel::InstanceChannel(std::string key)
{
    DWORD session = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    path_ = "\\\\.\\pipe\\" + key + "-session" + std::to_string(session);
}

InstanceChannel::~InstanceChannel() = default;

std::optional<ChannelConnection> InstanceChannel::ask(const std::string& request)
{
    const std::wstring name = win::wideFromUtf8(path_);
    // Identification only: a listener has no use for acting in the asker's name.
    const DWORD flags = FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
    const auto open = [&] {
        return ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags, nullptr);
    };
    HANDLE pipe = open();
    if (pipe == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_PIPE_BUSY &&
        ::WaitNamedPipeW(name.c_str(), FreeInstanceWait))
        pipe = open();
    if (pipe == INVALID_HANDLE_VALUE)
        return std::nullopt;
    ChannelConnection connection(reinterpret_cast<std::intptr_t>(pipe));
    // A pipe of that name that another user put up is left alone, unasked.
    if (!ownedByCurrentUser(pipe))
        return std::nullopt;
    // A listener that went away at once has taken nothing: the conversation reads as closed.
    connection.sendLine(request);
    return connection;
}

bool InstanceChannel::listen()
{
    if (listening_)
        return false;
    auto listening = std::make_unique<Listening>();
    listening->name = win::wideFromUtf8(path_);
    // Reset by hand: whoever watches the event for the owner must not take the signal away
    // before takeRequests() sees it.
    listening->connect.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (listening->connect.hEvent == nullptr)
        return false;
    // Only the holder of the instance lock listens, and the pipe goes with the last handle
    // of the instance that made it: a pipe of that name that is there already is someone
    // else's, and stays theirs.
    listening->waiting = createInstance(listening->name, true);
    if (listening->waiting == INVALID_HANDLE_VALUE || !listening->arm())
        return false;
    handle_ = reinterpret_cast<std::intptr_t>(listening->connect.hEvent);
    listening_ = std::move(listening);
    return true;
}

std::vector<InstanceChannel::Request> InstanceChannel::takeRequests()
{
    std::vector<Request> requests;
    while (listening_ && listening_->waiting != INVALID_HANDLE_VALUE &&
           ::WaitForSingleObject(listening_->connect.hEvent, 0) == WAIT_OBJECT_0) {
        Listening& listening = *listening_;
        const bool connected = listening.connected();
        ChannelConnection connection(reinterpret_cast<std::intptr_t>(listening.waiting));
        // The taken instance still holds the name while the next one is made.
        listening.waiting = createInstance(listening.name, false);
        if (listening.waiting == INVALID_HANDLE_VALUE || !listening.arm())
            listening.stop(); // out of resources
        if (!connected)
            continue;
        Request request{{}, std::move(connection)};
        // An asker that sends no line within the wait asks to be shown.
        if (request.connection.readLine(request.line, RequestLineWait) != ChannelConnection::Read::Line)
            request.line.clear();
        requests.push_back(std::move(request));
    }
    return requests;
}

} // namespace platform
