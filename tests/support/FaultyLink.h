#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

// A proxy on loopback in front of a web server, for the network's faults: it passes every
// connection through, except that the first `faultyConnections` connections are cut, go
// silent while staying open, or trickle on at one byte every `trickleInterval`, once
// `afterBytes` bytes of the answer have gone through.
class FaultyLink {
public:
    enum class Fault { Cut, Stall, Trickle };

    FaultyLink(int serverPort, Fault fault, std::int64_t afterBytes, int faultyConnections = 1,
               std::chrono::milliseconds trickleInterval = std::chrono::seconds(1));
    ~FaultyLink();
    FaultyLink(const FaultyLink&) = delete;
    FaultyLink& operator=(const FaultyLink&) = delete;

    // "http://127.0.0.1:PORT/", in front of the server's plain HTTP root.
    QString location() const;
    int faultsMade() const { return faultsMade_.load(); }

private:
    void serve();
    void relay(int client, bool faulty); // on a thread of its own per connection

    int serverPort_;
    Fault fault_;
    std::int64_t afterBytes_;
    int faultyConnections_;
    std::chrono::milliseconds trickleInterval_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1}; // written to when the link is to end
    std::atomic<int> faultsMade_{0};
    std::thread thread_;
};
