// A Unix domain socket in the user's private runtime folder. A request is one line; the
// answer, when the request has one, is streamed back on the same connection until it is
// closed. Each side asks the kernel who the other is (SO_PEERCRED) and talks only to the
// same user: the folder keeps others out, and this keeps them out should the folder not.
#include "platform/InstanceChannel.h"

#include "platform/linux/RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// How long the listening side waits for the request line of a connection it accepted.
constexpr int RequestLineWait = 1000;

bool addressOf(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A file at the path that belongs to someone else is left alone: not replaced.
bool ownedByOthers(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && info.st_uid != ::getuid();
}

// Whether the process at the other end of `socket` runs as this user, as it was when it
// connected or listened.
bool peerIsThisUser(int socket)
{
    ucred peer {};
    socklen_t size = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::getuid();
}

int connectTo(const std::string& path)
{
    sockaddr_un address;
    if (!addressOf(path, address))
        return -1;
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return -1;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || !peerIsThisUser(socket)) {
        ::close(socket);
        return -1;
    }
    return socket;
}

} // namespace

void ChannelConnection::close()
{
    if (handle_ != -1)
        ::close(static_cast<int>(handle_));
    handle_ = -1;
}

bool ChannelConnection::sendLine(const std::string& line)
{
    if (handle_ == -1)
        return false;
    const std::string text = line + '\n';
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t written = ::send(static_cast<int>(handle_), text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable{static_cast<int>(handle_), POLLOUT, 0};
            ::poll(&writable, 1, -1);
            continue;
        }
        if (written <= 0)
            return false;
        sent += static_cast<std::size_t>(written);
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
        pollfd readable{static_cast<int>(handle_), POLLIN, 0};
        const int ready = ::poll(&readable, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return Read::TimedOut;
        char buffer[4096];
        const ssize_t count = ready < 0 ? -1 : ::recv(static_cast<int>(handle_), buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) { // a last line without its line end is not a whole line
            close();
            return Read::Closed;
        }
        received_.append(buffer, static_cast<std::size_t>(count));
    }
}

// The listening socket is all there is.
struct InstanceChannel::Listening {};

InstanceChannel::InstanceChannel(std::string key) : path_(runtimeFolder() + "/" + key + ".socket") {}

InstanceChannel::~InstanceChannel()
{
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
        ::unlink(path_.c_str());
    }
}

std::optional<ChannelConnection> InstanceChannel::ask(const std::string& request)
{
    const int socket = connectTo(path_);
    if (socket < 0)
        return std::nullopt;
    ChannelConnection connection(socket);
    // A listener that went away at once has taken nothing: the conversation reads as closed.
    connection.sendLine(request);
    return connection;
}

bool InstanceChannel::listen()
{
    sockaddr_un address;
    if (handle_ >= 0 || !addressOf(path_, address) || ownedByOthers(path_))
        return false;
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0)
        return false;
    auto bound = [&] { return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0; };
    bool ok = bound();
    // Left by an instance that ended without cleaning up: the caller holds the instance
    // lock, so no live instance listens there.
    if (!ok && errno == EADDRINUSE)
        ok = ::unlink(path_.c_str()) == 0 && bound();
    ok = ok && ::chmod(path_.c_str(), 0600) == 0 && ::listen(socket, 8) == 0;
    if (!ok) {
        ::close(socket);
        return false;
    }
    handle_ = socket;
    return true;
}

std::vector<InstanceChannel::Request> InstanceChannel::takeRequests()
{
    std::vector<Request> requests;
    for (;;) {
        const int accepted = ::accept4(static_cast<int>(handle_), nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0) {
            if (errno == EINTR)
                continue;
            return requests;
        }
        Request request{{}, ChannelConnection(accepted)};
        if (!peerIsThisUser(accepted))
            continue; // another user's process: hung up on, unheard
        // An asker that sends no line within the wait (an older start) asks to be shown.
        if (request.connection.readLine(request.line, RequestLineWait) != ChannelConnection::Read::Line)
            request.line.clear();
        requests.push_back(std::move(request));
    }
}

} // namespace platform
