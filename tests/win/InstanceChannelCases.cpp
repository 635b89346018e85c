/*
 * Registers cases for the pieces that keep one instance per user and key. InstanceChannel lets a
 * later start ask the running one and read its answer line by line; InstanceLock is a named mutex;
 * and the user identity is also checked. A case makes a listener with listen and an asker with ask
 * on a channel of the same key. It waits for the channel's handle, takes the requests, and answers
 * through each request's connection, while the asker reads until Closed. Keys carry this process's
 * id, so runs in different processes use different names. Some cases open the pipe or mutex by its
 * system name to check its owner and access list, or make an object of that name first to see the
 * platform side refuse it.
 */
#include "platform/InstanceChannel.h"
#include "platform/InstanceLock.h"
#include "platform/UserIdentity.h"
#include "platform/win/WideText.h"
#include "platform/win/Win32.h"
#include "tests/win/Cases.h"

#include <aclapi.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace wintest {

namespace {

using platform::ChannelConnection;
using platform::InstanceChannel;
using platform::InstanceLock;

// A bound on waits that should end at once, so that a fault fails the case instead of
// hanging the run.
constexpr DWORD Stuck = 20000;

std::string keyOfThisRun(const std::string& name)
{
    return "Updater-wintest-" + std::to_string(::GetCurrentProcessId()) + "-" + name;
}

// The handle is a waitable object, and the cases expect it to be signalled only while askers wait
// to be taken. A wait of 0 just polls it.
bool signalled(const InstanceChannel& channel, DWORD waitMs = 0)
{
    return ::WaitForSingleObject(reinterpret_cast<HANDLE>(channel.handle()), waitMs) == WAIT_OBJECT_0;
}

// Takes requests off the channel, waiting for askers, until `count` have come.
std::vector<InstanceChannel::Request> takeAtLeast(InstanceChannel& channel, std::size_t count)
{
    // takeRequests may return fewer requests than wanted, so the loop waits up to Stuck each time
    // and keeps gathering. The result may hold more than count.
    std::vector<InstanceChannel::Request> requests;
    while (requests.size() < count) {
        CHECK(signalled(channel, Stuck));
        for (InstanceChannel::Request& request : channel.takeRequests())
            requests.push_back(std::move(request));
    }
    return requests;
}

// Everything the other side says until it hangs up.
std::vector<std::string> linesUntilClosed(ChannelConnection& connection)
{
    std::vector<std::string> lines;
    std::string line;
    ChannelConnection::Read read;
    // Stops at the first read that is not a line. Only Closed passes the check, so a wait that
    // runs out after Stuck fails the case.
    while ((read = connection.readLine(line, Stuck)) == ChannelConnection::Read::Line)
        lines.push_back(line);
    CHECK(read == ChannelConnection::Read::Closed);
    return lines;
}

// The pipe's name as the channel of `key` forms it in this session.
std::wstring pipeNameOf(const std::string& key)
{
    // The session id is part of the name, so the same key in another session names another pipe.
    DWORD session = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    return platform::win::wideFromUtf8("\\\\.\\pipe\\" + key + "-session" + std::to_string(session));
}

// The object behind `object` belongs to the user who runs the test, and its access list
// admits that user alone.
void checkOwnedByTheUserAlone(HANDLE object)
{
    PSID owner = nullptr;
    ACL* acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Reads the object's owner and access list. Both point into descriptor, which owns their
    // memory and is freed at the end.
    const DWORD read = ::GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                         &owner, nullptr, &acl, nullptr, &descriptor);
    CHECK_EQ(read, DWORD{ERROR_SUCCESS});

    HANDLE token = nullptr;
    CHECK(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    // 256 bytes are taken as enough for TOKEN_USER and its SID; if they are not,
    // GetTokenInformation fails and the check reports it.
    std::vector<BYTE> information(256);
    DWORD size = 0;
    const DWORD capacity = static_cast<DWORD>(information.size());
    CHECK(::GetTokenInformation(token, TokenUser, information.data(), capacity, &size));
    ::CloseHandle(token);
    const PSID user = reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid;

    CHECK(owner != nullptr && ::EqualSid(owner, user));
    CHECK(acl != nullptr);
    // Every entry must allow access and name this user, so a deny entry or any other account
    // fails. The acl test in the condition stops the loop from reading a null list if the check
    // above does not end the case.
    for (DWORD i = 0; acl != nullptr && i < acl->AceCount; ++i) {
        void* ace = nullptr;
        CHECK(::GetAce(acl, i, &ace));
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        CHECK_EQ(int{allowed->Header.AceType}, int{ACCESS_ALLOWED_ACE_TYPE});
        // An allow entry's SID begins at SidStart. The cast removes const because EqualSid takes a
        // non-const PSID.
        CHECK(::EqualSid(const_cast<DWORD*>(&allowed->SidStart), user));
    }
    ::LocalFree(descriptor);
}

// An empty answer means the listener only hangs up.
struct ExchangeRow {
    std::string name;
    std::string request;
    std::vector<std::string> answer;
};

} // namespace

void addInstanceChannelCases(Runner& runner)
{
    // With no listener, ask returns nothing, the handle reads -1 and no requests are queued.
    runner.add("instance channel: nobody listens, nobody is asked", [] {
        InstanceChannel later(keyOfThisRun("nobody"));
        CHECK(!later.ask("show"));
        CHECK_EQ(later.handle(), std::intptr_t{-1});
        CHECK(later.takeRequests().empty());
    });

    // The asker reads on a thread of its own, so that an answer larger than the pipe's
    // buffer cannot stall the listener's writes.
    runner.table<ExchangeRow>(
        "instance channel: a request and its answer, streamed back on the same conversation",
        {
            {"show, answered by hanging up", "show", {}},
            {"update-all, its outcome line by line", "update-all close-running",
             {"out Tool\tupdated\t1 -> 2", "out Editor\tnot updated\tit is running", "exit 1"}},
            {"busy", "update-all", {"busy an update is in progress"}},
            {"an answer larger than the pipe's buffer", "update-all",
             {"out " + std::string(200000, 'x'), "out Zoë \xE2\x9C\x93", "exit 0"}},
        },
        [](const ExchangeRow& row) {
            const std::string key = keyOfThisRun("exchange");
            InstanceChannel running(key);
            CHECK(running.listen());
            // A fresh listener is not signalled and has nothing to take.
            CHECK(!signalled(running));
            CHECK(running.takeRequests().empty());

            std::vector<std::string> heard;
            bool asked = false;
            std::jthread asker([&] { // joined also when a check fails
                InstanceChannel later(key);
                std::optional<ChannelConnection> conversation = later.ask(row.request);
                // asked records whether a conversation opened, so a failed ask shows up as a check
                // after the join.
                asked = conversation && conversation->isOpen();
                if (asked)
                    heard = linesUntilClosed(*conversation);
            });
            // Only the first request is answered; the size check after the join shows it was the
            // only one.
            std::vector<InstanceChannel::Request> requests = takeAtLeast(running, 1);
            for (const std::string& line : row.answer)
                CHECK(requests.front().connection.sendLine(line));
            // Closing the connection is what ends the asker's read loop with Closed.
            requests.front().connection.close();
            asker.join();

            CHECK_EQ(requests.size(), std::size_t{1});
            CHECK_EQ(requests.front().line, row.request);
            CHECK(asked);
            CHECK(heard == row.answer);
            // Once the answer is given, the channel must be quiet again.
            CHECK(!signalled(running));
            CHECK(running.takeRequests().empty());
        });

    runner.add("instance channel: askers that come at once are all taken, each with its own conversation", [] {
        const std::string key = keyOfThisRun("at once");
        InstanceChannel running(key);
        CHECK(running.listen());
        std::vector<std::string> heard(3);
        std::vector<std::jthread> askers; // joined also when a check fails
        for (std::size_t i = 0; i < heard.size(); ++i)
            askers.emplace_back([&heard, key, i] {
                InstanceChannel later(key);
                // Retried as a start does while the listener is busy with another asker.
                for (int attempt = 0; attempt < 20; ++attempt)
                    if (std::optional<ChannelConnection> conversation = later.ask("asker " + std::to_string(i))) {
                        std::string line;
                        if (conversation->readLine(line, Stuck) == ChannelConnection::Read::Line)
                            heard[i] = line;
                        return;
                    }
            });
        // Waits until all three askers are taken, then answers each with its own line echoed back.
        // A crossed conversation would show as a wrong answer in some asker's slot.
        std::vector<InstanceChannel::Request> requests = takeAtLeast(running, heard.size());
        for (InstanceChannel::Request& request : requests)
            CHECK(request.connection.sendLine("answer to " + request.line));
        requests.clear();
        // Each asker wrote only its own slot of heard, so the results are checked per asker once
        // all are joined.
        for (std::jthread& asker : askers)
            asker.join();
        for (std::size_t i = 0; i < heard.size(); ++i)
            CHECK_EQ(heard[i], "answer to asker " + std::to_string(i));
    });

    runner.add("instance channel: an asker that goes away mid-answer does not hold up the listener", [] {
        const std::string key = keyOfThisRun("gone");
        InstanceChannel running(key);
        CHECK(running.listen());
        InstanceChannel later(key);
        std::optional<ChannelConnection> conversation = later.ask("update-all");
        CHECK(conversation && conversation->isOpen());
        std::vector<InstanceChannel::Request> requests = takeAtLeast(running, 1);
        CHECK_EQ(requests.front().line, "update-all");
        CHECK(requests.front().connection.sendLine("out Tool\tupdated\t1 -> 2"));
        conversation.reset(); // Ctrl+C on the command line
        // Larger than the pipe's buffer: a write that waited for a reader would never end.
        CHECK(!requests.front().connection.sendLine(std::string(200000, 'x')));
        // Writes after the asker has gone keep failing rather than blocking.
        CHECK(!requests.front().connection.sendLine("exit 0"));
        requests.front().connection.close();

        // And the next asker is heard as before.
        std::optional<ChannelConnection> next = later.ask("show");
        CHECK(next && next->isOpen());
        requests = takeAtLeast(running, 1);
        CHECK_EQ(requests.front().line, "show");
    });

    runner.add("instance channel: a listener that goes away mid-answer leaves the asker what it said, then closed", [] {
        const std::string key = keyOfThisRun("listener gone");
        // Kept in an optional so the listener can be destroyed with reset in the middle of an
        // answer.
        std::optional<InstanceChannel> running(std::in_place, key);
        CHECK(running->listen());
        InstanceChannel later(key);
        std::optional<ChannelConnection> conversation = later.ask("update-all");
        CHECK(conversation.has_value());
        {
            std::vector<InstanceChannel::Request> requests = takeAtLeast(*running, 1);
            CHECK(requests.front().connection.sendLine("out Tool\tupdated\t1 -> 2"));
            CHECK(requests.front().connection.sendLine("out half a li"));
            running.reset();
        }
        const std::vector<std::string> said{"out Tool\tupdated\t1 -> 2", "out half a li"};
        // Both lines sent before the listener went away are still read, and then the read reports
        // Closed.
        CHECK(linesUntilClosed(*conversation) == said);
        std::string line;
        // Once closed, a read with no wait keeps reporting Closed.
        CHECK(conversation->readLine(line, 0) == ChannelConnection::Read::Closed);
        // With no listener left, a new ask fails.
        CHECK(!later.ask("show"));
    });

    runner.add("instance channel: a request not answered yet reads as timed out, not closed", [] {
        const std::string key = keyOfThisRun("waiting");
        InstanceChannel running(key);
        CHECK(running.listen());
        InstanceChannel later(key);
        std::optional<ChannelConnection> conversation = later.ask("update-all");
        CHECK(conversation.has_value());
        std::string line;
        // Before any answer, a 50 ms read reports TimedOut, which tells a waiting request apart
        // from a closed one.
        CHECK(conversation->readLine(line, 50) == ChannelConnection::Read::TimedOut);
        std::vector<InstanceChannel::Request> requests = takeAtLeast(running, 1);
        CHECK(requests.front().connection.sendLine("exit 0"));
        CHECK(conversation->readLine(line, Stuck) == ChannelConnection::Read::Line);
        CHECK_EQ(line, "exit 0");
    });

    runner.add("instance channel: a second listener is refused, also one that made the pipe's name first", [] {
        const std::string key = keyOfThisRun("second");
        std::optional<InstanceChannel> running(std::in_place, key);
        CHECK(running->listen());
        // Listening a second time on a channel that already listens fails.
        CHECK(!running->listen());
        InstanceChannel second(key);
        // A second channel with the same key cannot listen and keeps no handle, until the first is
        // destroyed.
        CHECK(!second.listen());
        CHECK_EQ(second.handle(), std::intptr_t{-1});
        running.reset();
        CHECK(second.listen());

        // Someone else's pipe of that name, open to everyone: not joined, not asked.
        const std::string taken = keyOfThisRun("taken");
        const HANDLE squatter = ::CreateNamedPipeW(pipeNameOf(taken).c_str(), PIPE_ACCESS_DUPLEX,
                                                   PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
        CHECK(squatter != INVALID_HANDLE_VALUE);
        InstanceChannel blocked(taken);
        // The channel will not join a pipe of its name that was made elsewhere; once that pipe is
        // closed, it can listen.
        CHECK(!blocked.listen());
        ::CloseHandle(squatter);
        CHECK(blocked.listen());
    });

    runner.add("instance channel: the pipe belongs to the user and admits no one else", [] {
        const std::string key = keyOfThisRun("own");
        InstanceChannel running(key);
        CHECK(running.listen());
        // READ_CONTROL is enough to read the owner and access list of the pipe the listener made.
        const HANDLE pipe = ::CreateFileW(pipeNameOf(key).c_str(), READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        CHECK(pipe != INVALID_HANDLE_VALUE);
        checkOwnedByTheUserAlone(pipe);
        ::CloseHandle(pipe);
    });

    runner.add("instance lock: a second start cannot take it; once the first ends it is free", [] {
        std::optional<InstanceLock> first(std::in_place, keyOfThisRun("locked"));
        CHECK(first->tryLock());
        CHECK(first->tryLock()); // held already
        InstanceLock second(keyOfThisRun("locked"));
        CHECK(!second.tryLock());
        // A different key is a different lock, taken while the first is held.
        InstanceLock other(keyOfThisRun("other installation"));
        CHECK(other.tryLock());
        // Destroying the first InstanceLock frees it for the second.
        first.reset();
        CHECK(second.tryLock());
    });

    runner.add("instance lock: the mutex belongs to the user and admits no one else", [] {
        const std::string key = keyOfThisRun("own lock");
        InstanceLock held(key);
        CHECK(held.tryLock());
        // The mutex is opened by the name "Local\" + key + "-lock".
        const HANDLE mutex = ::OpenMutexW(READ_CONTROL, FALSE, platform::win::wideFromUtf8("Local\\" + key + "-lock").c_str());
        CHECK(mutex != nullptr);
        checkOwnedByTheUserAlone(mutex);
        ::CloseHandle(mutex);

        // A mutex of that name that someone else made first stays theirs: not taken.
        const std::string taken = keyOfThisRun("taken lock");
        // Made by the test with default security before any lock of that key. The lock must refuse
        // it until it is closed.
        const HANDLE squatter = ::CreateMutexW(nullptr, FALSE, platform::win::wideFromUtf8("Local\\" + taken + "-lock").c_str());
        CHECK(squatter != nullptr);
        InstanceLock blocked(taken);
        CHECK(!blocked.tryLock());
        ::CloseHandle(squatter);
        CHECK(blocked.tryLock());
    });

    runner.add("instance key: the user is named by the system, not by the environment", [] {
        const std::string identity = platform::currentUserIdentity();
        // The identity is a SID string starting with "S-1-", and changing USERNAME must not change
        // it.
        CHECK(identity.rfind("S-1-", 0) == 0);
        const std::wstring saved = [] {
            wchar_t value[256] = L"";
            ::GetEnvironmentVariableW(L"USERNAME", value, 256);
            return std::wstring(value);
        }();
        ::SetEnvironmentVariableW(L"USERNAME", L"someone else");
        CHECK_EQ(platform::currentUserIdentity(), identity);
        ::SetEnvironmentVariableW(L"USERNAME", saved.c_str());
    });
}

} // namespace wintest
