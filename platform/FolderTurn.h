#pragma once

#include "platform/FileLock.h"

#include <chrono>
#include <stdexcept>
#include <string>

namespace platform {

// Another process (a window, a command line run, another user's Updater) is changing the
// folder's files now.
class FolderBusy : public std::runtime_error {
public:
    explicit FolderBusy(const std::string& folder);
};

// One process at a time changes the files of a folder: its turn is the lock of a file of
// ours in that folder (turnFileName()), made when the turn is taken and removed when it is
// given back. A process that ends without giving it back leaves at most that file, whose
// lock the system has dropped, so the next taker has it at once.
class FolderTurn {
public:
    // Waits up to `patience` for the turn; throws FolderBusy when it is not had by then.
    FolderTurn(const std::string& folder, std::chrono::milliseconds patience);
    // Gives the turn back when it is still held.
    ~FolderTurn();
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;
    FolderTurn(FolderTurn&&) = default;

    // The turn of `folder` when nobody holds it now, else nothing.
    static std::optional<FolderTurn> tryTake(const std::string& folder);

    void giveBack() noexcept;

private:
    explicit FolderTurn(FileLock lock) : lock_(std::move(lock)) {}
    std::optional<FileLock> lock_;
};

} // namespace platform
