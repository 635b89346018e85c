#include "platform/ReplacementSet.h"

#include "platform/IoError.h"
#include "platform/TemporaryNames.h"
#include "platform/linux/FolderSync.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

bool swapNames(const std::string& a, const std::string& b)
{
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

} // namespace

void ReplacementSet::flush()
{
    if (flushed_)
        return;
    // A few files are flushed one by one, which leaves whatever else the machine is
    // writing alone; for many, one flush of their file system costs less than one per file.
    constexpr std::size_t flushedOneByOne = 16;
    if (entries_.size() <= flushedOneByOne) {
        for (const Entry& entry : entries_)
            linux_files::syncFile(entry.file.temporaryPath, entry.file.target);
    } else if (!entries_.empty()) {
        linux_files::syncFileSystemOf(folder_);
    }
    flushed_ = true;
}

void ReplacementSet::commit()
{
    // Every new content is on disk before any name changes, so that no crash can leave a
    // target renamed to a file whose data never reached the disk.
    flush();

    if (!entries_.empty())
        writeJournal(journalEntries());

    std::size_t placed = 0;
    try {
        for (; placed < entries_.size(); ++placed)
            place(entries_[placed]);
        if (!entries_.empty())
            linux_files::syncFolder(folder_);
    } catch (...) {
        if (!restore(placed)) {
            // Old contents under the staged names: they and the journal stay for recover().
            entries_.clear();
            journalWritten_ = false;
        }
        throw;
    }

    // Every target holds its new content; the old ones are under the staged names until
    // removeOldContents().
    committed_ = true;
}

void ReplacementSet::place(Entry& entry)
{
    const StagedFile& file = entry.file;
    int error = ENOENT;
    if (file.targetExisted) {
        if (swapNames(file.temporaryPath, file.target)) {
            entry.placement = Placement::Swapped;
            return;
        }
        error = errno;
    }
    // No target to swap with, or a file system that cannot swap: a plain rename.
    if (error == ENOENT || error == EINVAL || error == ENOSYS) {
        if (::rename(file.temporaryPath.c_str(), file.target.c_str()) == 0) {
            entry.placement = error == ENOENT ? Placement::Created : Placement::Overwritten;
            return;
        }
        error = errno;
    }
    throw IoError(error, "replace", file.target);
}

bool ReplacementSet::restore(std::size_t placedCount) noexcept
{
    bool whole = true;
    for (std::size_t i = placedCount; i-- > 0;) {
        Entry& entry = entries_[i];
        const StagedFile& file = entry.file;
        if (entry.placement == Placement::Swapped && swapNames(file.temporaryPath, file.target))
            entry.placement = Placement::Staged;
        else if (entry.placement == Placement::Created && ::rename(file.target.c_str(), file.temporaryPath.c_str()) == 0)
            entry.placement = Placement::Staged;
        else
            whole = false;
    }
    return whole;
}

void ReplacementSet::makeWhole(const std::string& folder, const std::vector<journal::Entry>& entries)
{
    struct Found {
        std::string staged, target;
        std::optional<std::uint64_t> stagedId, targetId;
        bool placed = false;
    };
    std::vector<Found> found;
    bool allPlaced = true;
    for (const journal::Entry& entry : entries) {
        Found f{pathIn(folder, entry.stagedName), pathIn(folder, entry.targetName), {}, {}, false};
        f.stagedId = fileIdOf(f.staged);
        f.targetId = fileIdOf(f.target);
        f.placed = f.targetId == entry.stagedId;
        allPlaced = allPlaced && f.placed;
        found.push_back(std::move(f));
    }
    if (allPlaced)
        return; // all new: what is left under the staged names are old contents

    // Back to the old contents, where every placed target still has its old content under
    // the staged name; else forward to the new ones.
    bool canGoBack = true;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (found[i].placed && entries[i].targetExisted && (!found[i].stagedId || *found[i].stagedId == entries[i].stagedId))
            canGoBack = false;
    for (std::size_t i = entries.size(); i-- > 0;) {
        const Found& f = found[i];
        if (canGoBack && f.placed) {
            if (!entries[i].targetExisted)
                removeFile(f.target);
            else if (!swapNames(f.staged, f.target))
                throw IoError(errno, "restore", f.target);
        } else if (!canGoBack && !f.placed) {
            if (f.stagedId != entries[i].stagedId)
                throw IoError(ENOENT, "restore", f.target);
            if (::rename(f.staged.c_str(), f.target.c_str()) != 0)
                throw IoError(errno, "restore", f.target);
        }
    }
    linux_files::syncFolder(folder);
}

} // namespace platform
