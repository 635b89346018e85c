#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A hold on one running process, taken while a snapshot listed it (a pidfd, a process
// handle): what is asked of it reaches that process, never another that has since been
// given its id.
class ProcessHandle {
public:
    virtual ~ProcessHandle() = default;

    // Asks the process to end on its own account (SIGTERM). False when the request was
    // refused, or where the system has no such request: the caller then ends it at once.
    virtual bool askToEnd() = 0;
    // Ends the process at once (SIGKILL; TerminateProcess with exit code 0); true when the
    // system accepted it. Does not wait for the process to end.
    virtual bool terminate() = 0;
};

// One running process as a snapshot lists it. Names are UTF-8.
struct ProcessEntry {
    std::uint32_t pid = 0;
    // The executable the system reports for the process: on Linux the full path the "exe"
    // link gives (the file it was started from, also once replaced or removed), on Windows
    // its file name. Empty when it cannot be read.
    std::string exeFile;
    // The full path of the file the process was started from; empty when it cannot be read.
    std::string executablePath;
    // Further names the process is known by, for programs started through a loader, whose
    // own executable is the loader's (on Linux: argv[0] and the kernel's short name).
    std::vector<std::string> alternateNames;
    // The process runs as the user who runs this program.
    bool ownedByUser = false;
    // For the processes the snapshot was asked to hold, and only for those it could.
    std::shared_ptr<ProcessHandle> handle;
};

// Which listed processes a snapshot is to hold.
using ProcessSelection = std::function<bool(const ProcessEntry&)>;

// The system's list of running processes.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;

    // Every process running now; empty when no snapshot can be taken. Processes that end
    // while the list is taken, or cannot be read, are left out. Those that `hold` selects
    // come with a handle taken as they were listed; one that ends before it is held is left
    // out, one that cannot be held (no rights) is listed without a handle.
    virtual std::vector<ProcessEntry> snapshot(const ProcessSelection& hold = {}) = 0;

    // Blocks until every one of `processes` has ended or `limit` has passed; true when every
    // one has. It blocks: call it on a thread that has nothing else to do.
    virtual bool waitForEnd(const std::vector<std::shared_ptr<ProcessHandle>>& processes,
                            std::chrono::milliseconds limit) = 0;
};

// The table of this machine.
ProcessTable& systemProcessTable();

// The id of the calling process.
std::uint32_t currentProcessId();

} // namespace platform
