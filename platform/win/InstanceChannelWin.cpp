// A named event in the session's own namespace ("Local\"): the listening instance owns it
// and waits on it, a later start signals it. The system removes it with the last handle,
// so an instance that ended without cleaning up leaves nothing in the way. An event carries
// no words: every request is "show", and none is answered.
#include "platform/InstanceChannel.h"

#include "platform/win/WideText.h"
#include "platform/win/Win32.h"

namespace platform {

namespace {

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

} // namespace

ChannelConnection::~ChannelConnection() = default;
ChannelConnection::ChannelConnection(ChannelConnection&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
ChannelConnection& ChannelConnection::operator=(ChannelConnection&& other) noexcept
{
    handle_ = other.handle_;
    other.handle_ = -1;
    return *this;
}
void ChannelConnection::close() { handle_ = -1; }
bool ChannelConnection::sendLine(const std::string&) { return false; }
ChannelConnection::Read ChannelConnection::readLine(std::string&, int) { return Read::Closed; }

InstanceChannel::InstanceChannel(std::string key) : path_("Local\\" + key) {}

InstanceChannel::~InstanceChannel()
{
    if (handle_ != -1)
        ::CloseHandle(handleOf(handle_));
}

bool InstanceChannel::carriesAnswers() { return false; }

std::optional<ChannelConnection> InstanceChannel::ask(const std::string&)
{
    // Another user's event of that name does not open for us (access denied).
    const HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, win::wideFromUtf8(path_).c_str());
    if (event == nullptr)
        return std::nullopt;
    const bool asked = ::SetEvent(event) != FALSE;
    ::CloseHandle(event);
    if (!asked)
        return std::nullopt;
    return ChannelConnection(); // shown, and nothing to read
}

bool InstanceChannel::listen()
{
    if (handle_ != -1)
        return false;
    // Reset by hand: whoever watches the event for the owner must not take the request away
    // before takeRequests() sees it.
    // Only the holder of the instance lock listens: an event of that name that exists
    // already is held open by a later start that is asking the previous instance, and is
    // taken over as it is.
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, win::wideFromUtf8(path_).c_str());
    if (event == nullptr)
        return false;
    handle_ = reinterpret_cast<std::intptr_t>(event);
    return true;
}

// Requests that come close together are taken as one: each asks for the same thing.
std::vector<InstanceChannel::Request> InstanceChannel::takeRequests()
{
    std::vector<Request> requests;
    if (handle_ == -1 || ::WaitForSingleObject(handleOf(handle_), 0) != WAIT_OBJECT_0)
        return requests;
    ::ResetEvent(handleOf(handle_));
    requests.push_back({"show", ChannelConnection()});
    return requests;
}

} // namespace platform
