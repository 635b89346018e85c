#include "platform/InstanceChannel.h"
#include "platform/InstanceLock.h"
#include "platform/win/WideText.h"
#include "platform/win/Win32.h"
#include "tests/win/Cases.h"

#include <optional>
#include <string>
#include <vector>

namespace wintest {

namespace {

using platform::InstanceChannel;
using platform::InstanceLock;

std::string keyOfThisRun(const std::string& name)
{
    return "Updater-wintest-" + std::to_string(::GetCurrentProcessId()) + "-" + name;
}

// The request lines taken off the channel.
std::vector<std::string> requestsOf(InstanceChannel& channel)
{
    std::vector<std::string> lines;
    for (InstanceChannel::Request& request : channel.takeRequests()) {
        CHECK(!request.connection.isOpen()); // an event carries no answer
        lines.push_back(request.line);
    }
    return lines;
}

bool signalled(const InstanceChannel& channel)
{
    return ::WaitForSingleObject(reinterpret_cast<HANDLE>(channel.handle()), 0) == WAIT_OBJECT_0;
}

} // namespace

void addInstanceChannelCases(Runner& runner)
{
    runner.add("instance channel: nobody listens, nobody is asked", [] {
        InstanceChannel later(keyOfThisRun("nobody"));
        CHECK(!later.ask("show"));
        CHECK_EQ(later.handle(), std::intptr_t{-1});
        CHECK(!InstanceChannel::carriesAnswers());
    });

    runner.add("instance channel: a later start asks the listening one, once per request", [] {
        InstanceChannel running(keyOfThisRun("asked"));
        CHECK(running.listen());
        CHECK(!signalled(running));
        CHECK(requestsOf(running).empty());
        InstanceChannel later(keyOfThisRun("asked"));
        std::optional<platform::ChannelConnection> asked = later.ask("show");
        CHECK(asked && !asked->isOpen());
        CHECK(signalled(running));
        CHECK(requestsOf(running) == std::vector<std::string>{"show"});
        CHECK(!signalled(running));
        CHECK(requestsOf(running).empty());
        InstanceChannel other(keyOfThisRun("other installation"));
        CHECK(!other.ask("show"));
        CHECK(!signalled(running));
    });

    runner.add("instance lock: a second start cannot take it; once the first ends it is free", [] {
        std::optional<InstanceLock> first(std::in_place, keyOfThisRun("locked"), "");
        CHECK(first->tryLock());
        CHECK(first->tryLock()); // held already
        InstanceLock second(keyOfThisRun("locked"), "");
        CHECK(!second.tryLock());
        InstanceLock other(keyOfThisRun("other installation"), "");
        CHECK(other.tryLock());
        first.reset();
        CHECK(second.tryLock());
    });

    runner.add("instance channel: the lock holder listens also while a later start holds the event open", [] {
        std::optional<InstanceChannel> ended(std::in_place, keyOfThisRun("held open"));
        CHECK(ended->listen());
        // A later start's handle on the event outlives the instance that made it.
        const std::wstring name = platform::win::wideFromUtf8("Local\\" + keyOfThisRun("held open"));
        const HANDLE later = ::OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name.c_str());
        CHECK(later != nullptr);
        ended.reset();
        InstanceChannel next(keyOfThisRun("held open"));
        CHECK(next.listen());
        CHECK(::SetEvent(later) != FALSE);
        CHECK(signalled(next));
        CHECK(requestsOf(next) == std::vector<std::string>{"show"});
        ::CloseHandle(later);
    });
}

} // namespace wintest
