/*
 * Lets one process at a time change a folder's files by holding a lock on a turn file inside it.
 * The file is created when the turn is taken and removed when the turn is given back.
 */
#include "platform/FolderTurn.h"

#include "platform/TemporaryNames.h"

#include <thread>

namespace platform {

FolderBusy::FolderBusy(const std::string& folder)
    : std::runtime_error("Another update of this program is in progress (its folder \"" + folder +
                         "\" is being changed by another process); try again when it has ended.")
{
}

FolderTurn::FolderTurn(const std::string& folder, std::chrono::milliseconds patience)
{
    const std::string path = pathIn(folder, turnFileName());
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // Polls every 20 ms until the deadline. A patience of zero still makes one try before
        // FolderBusy is thrown.
        lock_ = FileLock::tryTake(path, true);
        if (lock_)
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            throw FolderBusy(folder);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::optional<FolderTurn> FolderTurn::tryTake(const std::string& folder)
{
    std::optional<FileLock> lock = FileLock::tryTake(pathIn(folder, turnFileName()), true);
    if (!lock)
        return std::nullopt;
    return FolderTurn(std::move(*lock));
}

FolderTurn::~FolderTurn() { giveBack(); }

void FolderTurn::giveBack() noexcept
{
    if (!lock_)
        return;
    // The destructor calls this, so a failed removal must not escape. The lock is dropped either
    // way.
    try {
        lock_->releaseRemoving();
    } catch (...) {
        // The file stays, unlocked: the next taker uses it as it is.
    }
    lock_.reset();
}

} // namespace platform
