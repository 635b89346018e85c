#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One conversation over the instance channel: a request line one way, answer lines the
// other. Closed when the other side has hung up.
class ChannelConnection {
public:
    ChannelConnection() = default;
    explicit ChannelConnection(std::intptr_t handle) : handle_(handle) {}
    ~ChannelConnection();
    ChannelConnection(ChannelConnection&& other) noexcept;
    ChannelConnection& operator=(ChannelConnection&& other) noexcept;
    ChannelConnection(const ChannelConnection&) = delete;
    ChannelConnection& operator=(const ChannelConnection&) = delete;

    bool isOpen() const { return handle_ != -1; }
    // Sends `line` and its line end. False when the other side is gone.
    bool sendLine(const std::string& line);

    enum class Read { Line, Closed, TimedOut };
    // Reads the next line, without its line end, into `line`. A negative `timeoutMs` waits
    // for as long as it takes.
    Read readLine(std::string& line, int timeoutMs = -1);

    void close();

private:
    std::intptr_t handle_ = -1;
    std::string received_; // read past the last line handed out
};

// The place where a later start of the program, or the command line, finds the instance
// already running, for one user: a local socket on POSIX systems, a named pipe of the
// session on Windows. Only that user can reach it, and an asker talks only to a listener of
// that user.
class InstanceChannel {
public:
    // `key` names the installation and the user; letters, digits and '-' only.
    explicit InstanceChannel(std::string key);
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    // Sends `request` (one line) to the instance of this user that listens on the key, and
    // returns the conversation for its answer; nothing when no instance listens.
    std::optional<ChannelConnection> ask(const std::string& request);

    // Starts listening for later starts; only the holder of the instance lock (InstanceLock)
    // does, so whatever it finds in its place was left by an instance that has ended. False
    // when listening is not possible, for example when another user's file stands in the way.
    bool listen();

    // What to watch while listening: a file descriptor that turns readable on POSIX systems,
    // an event handle that turns signalled when an asker connects on Windows; -1 before.
    std::intptr_t handle() const { return handle_; }

    // One request taken off the channel: its line (empty when the asker sent none) and the
    // conversation to answer it on.
    struct Request {
        std::string line;
        ChannelConnection connection;
    };
    // Takes the waiting requests off the channel.
    std::vector<Request> takeRequests();

private:
    struct Listening; // what a system keeps between two requests beside the handle
    std::string path_;
    std::intptr_t handle_ = -1;
    std::unique_ptr<Listening> listening_;
};

} // namespace platform
