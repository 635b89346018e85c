#pragma once

#include "platform/ProcessTable.h"

#include <QList>

#include <algorithm>
#include <memory>
#include <vector>

// A process table whose processes and answers the test sets. A process asked to end, or
// ended, leaves the table when the test says it does.
class FakeProcessTable final : public platform::ProcessTable {
public:
    struct Process {
        platform::ProcessEntry entry;
        bool endsWhenAsked = false;      // heeds the request to end
        bool terminationAccepted = true; // the system lets us signal it at all
        bool endsWhenTerminated = true;  // and it then goes
    };

    std::vector<Process> processes;
    QList<std::uint32_t> asked;      // requests to end, in order
    QList<std::uint32_t> terminated; // accepted terminations, in order

    void add(platform::ProcessEntry entry, bool endsWhenAsked = false, bool terminationAccepted = true,
             bool endsWhenTerminated = true)
    {
        processes.push_back({std::move(entry), endsWhenAsked, terminationAccepted, endsWhenTerminated});
    }

    std::vector<platform::ProcessEntry> snapshot(const platform::ProcessSelection& hold) override
    {
        std::vector<platform::ProcessEntry> entries;
        for (const Process& process : processes) {
            platform::ProcessEntry entry = process.entry;
            if (hold && hold(entry))
                entry.handle = std::make_shared<Handle>(*this, entry.pid);
            entries.push_back(std::move(entry));
        }
        return entries;
    }

    bool waitForEnd(const std::vector<std::shared_ptr<platform::ProcessHandle>>& handles,
                    std::chrono::milliseconds) override
    {
        return std::all_of(handles.begin(), handles.end(), [this](const auto& handle) {
            return !running(static_cast<const Handle&>(*handle).pid);
        });
    }

    bool running(std::uint32_t pid) const
    {
        return std::any_of(processes.begin(), processes.end(), [pid](const Process& process) {
            return process.entry.pid == pid;
        });
    }

private:
    struct Handle final : platform::ProcessHandle {
        Handle(FakeProcessTable& table, std::uint32_t pid) : table(table), pid(pid) {}
        bool askToEnd() override { return table.request(pid, false); }
        bool terminate() override { return table.request(pid, true); }
        FakeProcessTable& table;
        std::uint32_t pid;
    };

    bool request(std::uint32_t pid, bool terminate)
    {
        const auto process = std::find_if(processes.begin(), processes.end(), [pid](const Process& candidate) {
            return candidate.entry.pid == pid;
        });
        if (process == processes.end() || !process->terminationAccepted)
            return false;
        (terminate ? terminated : asked) << pid;
        if (terminate ? process->endsWhenTerminated : process->endsWhenAsked)
            processes.erase(process);
        return true;
    }
};
