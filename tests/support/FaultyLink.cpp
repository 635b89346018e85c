/*
 * Runs a loopback proxy. The constructor listens on a port the system picks and starts serve() on
 * a thread. serve() hands each accepted client to relay() on a thread of its own, faulty while
 * fewer than faultyConnections_ connections came before it. relay() connects to the real server
 * and copies bytes both ways until an end closes, an error occurs or the fault cuts it. All these
 * loops poll the pipe wake_, so one byte written to it by the destructor ends them all.
 */
#include "tests/support/FaultyLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(port));
    return address;
}

} // namespace

FaultyLink::FaultyLink(int serverPort, Fault fault, std::int64_t afterBytes, int faultyConnections,
                       std::chrono::milliseconds trickleInterval)
    : serverPort_(serverPort), fault_(fault), afterBytes_(afterBytes), faultyConnections_(faultyConnections),
      trickleInterval_(trickleInterval)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system choose a free port; getsockname then reads the chosen one back into
    // address.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe(wake_) != 0)
        throw std::runtime_error("the faulty link cannot listen");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

FaultyLink::~FaultyLink()
{
    // The byte is never read, so the pipe stays readable for serve() and for every relay() alike.
    const char end = 'x';
    (void)!::write(wake_[1], &end, 1);
    // serve() joins its relays before returning, so the sockets and pipe are closed only once no
    // thread polls them.
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

QString FaultyLink::location() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }

void FaultyLink::serve()
{
    int connections = 0;
    std::vector<std::thread> relays;
    for (;;) {
        pollfd waiting[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(waiting, 2, -1) < 0 || (waiting[1].revents & POLLIN))
            break;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0)
            continue;
        // Counted in accept order: with faultyConnections_ 1, connection 0 gives 0 < 1 and is
        // faulty, while connection 1 gives 1 < 1 and is not.
        const bool faulty = connections++ < faultyConnections_;
        relays.emplace_back([this, client, faulty] {
            relay(client, faulty);
            ::close(client);
        });
    }
    for (std::thread& relay : relays)
        relay.join();
}

void FaultyLink::relay(int client, bool faulty)
{
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(serverPort_);
    // When the server cannot be reached, the relay just returns and the thread's lambda closes the
    // client.
    if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (server >= 0)
            ::close(server);
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::int64_t answered = 0;
    bool silent = false;
    bool trickling = false;
    Clock::time_point nextByte; // while trickling
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        bool listen = !silent;
        int timeout = -1;
        // While trickling, the server is not polled until the next byte is due; the timeout,
        // rounded up, wakes poll at that moment.
        if (trickling && Clock::now() < nextByte) {
            listen = false;
            timeout = int(std::chrono::ceil<std::chrono::milliseconds>(nextByte - Clock::now()).count());
        }
        pollfd ends[3] = {{client, POLLIN, 0}, {server, short(listen ? POLLIN : 0), 0}, {wake_[0], POLLIN, 0}};
        if (::poll(ends, 3, timeout) < 0 || (ends[2].revents & POLLIN))
            break;
        if (ends[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::read(client, buffer.data(), buffer.size());
            // A silent link still reads the client's bytes but drops them instead of passing them
            // on.
            if (got <= 0 || (!silent && ::write(server, buffer.data(), std::size_t(got)) != got))
                break;
        }
        if (ends[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            // A faulty connection reads no further than afterBytes_: with 1000 and 600 already
            // answered, at most 400 bytes are read, so the fault falls exactly at byte 1000. With
            // afterBytes_ 0, wanted is 0 and the fault fires without a read.
            std::size_t wanted = buffer.size();
            if (trickling)
                wanted = 1;
            else if (faulty)
                wanted = std::size_t(std::min<std::int64_t>(std::int64_t(wanted), afterBytes_ - answered));
            const ssize_t got = wanted > 0 ? ::read(server, buffer.data(), wanted) : 0;
            if (got <= 0 && wanted > 0)
                break;
            if (got > 0 && ::write(client, buffer.data(), std::size_t(got)) != got)
                break;
            answered += got;
            if (trickling) {
                nextByte = Clock::now() + trickleInterval_;
            } else if (faulty && answered >= afterBytes_) {
                // faultsMade_ is atomic because the test thread reads it while relays run.
                ++faultsMade_;
                if (fault_ == Fault::Cut)
                    break;
                if (fault_ == Fault::Stall)
                    silent = true; // open, but nothing more comes
                trickling = fault_ == Fault::Trickle;
                nextByte = Clock::now() + trickleInterval_;
            }
        }
    }
    ::close(server);
}
