#pragma once

#include "platform/ProcessTable.h"

namespace platform {

// The process table read from a proc file system (normally "/proc"). A process's executable
// is the target of its "exe" link without the " (deleted)" that the kernel appends once the
// file has been replaced or removed; argv[0] and the kernel's short name ("comm", at most
// 15 bytes) are its alternate names; its owner is the real user on its status file's "Uid:"
// line. Zombies and kernel threads are left out. Processes are held by pidfds (which only
// the real "/proc" makes sense of): SIGTERM asks one to end, SIGKILL ends it.
class ProcFsProcessTable final : public ProcessTable {
public:
    explicit ProcFsProcessTable(std::string root = "/proc");

    std::vector<ProcessEntry> snapshot(const ProcessSelection& hold = {}) override;
    bool waitForEnd(const std::vector<std::shared_ptr<ProcessHandle>>& processes,
                    std::chrono::milliseconds limit) override;

private:
    std::string root_;
};

} // namespace platform
