#include "platform/ReplacementSet.h"

#include "platform/IoError.h"
#include "platform/TemporaryNames.h"
#include "platform/linux/FolderSync.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace platform {

namespace {

// The file system has no second names for a file.
bool withoutLinks(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK; }

} // namespace

int ReplacementSet::renameOver(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void ReplacementSet::makeDurable(const std::string& folder) { linux_files::syncFolder(folder); }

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
            // Old contents under the kept names: they and the journal stay for recover().
            entries_.clear();
            journalLock_.reset();
            journalWritten_ = false;
        }
        throw;
    }

    // Every target holds its new content; the old ones are under the kept names until
    // removeOldContents(). Another process may change the folder from now on.
    committed_ = true;
    turn_.reset();
}

void ReplacementSet::place(Entry& entry)
{
    StagedFile& file = entry.file;
    const std::string kept = file.temporaryPath + ".old";
    enum { Linked, RenamedAside, NoTarget } old = Linked;
    if (::link(file.target.c_str(), kept.c_str()) != 0) {
        const int error = errno;
        if (error == ENOENT)
            old = NoTarget;
        else if (withoutLinks(error) && ::rename(file.target.c_str(), kept.c_str()) == 0)
            old = RenamedAside;
        else
            throw IoError(withoutLinks(error) ? errno : error, "replace", file.target);
    }
    if (::rename(file.temporaryPath.c_str(), file.target.c_str()) != 0) {
        const int error = errno;
        if (old == Linked)
            ::unlink(kept.c_str());
        else if (old == RenamedAside)
            ::rename(kept.c_str(), file.target.c_str());
        throw IoError(error, "replace", file.target);
    }
    if (old == NoTarget) {
        entry.placement = Placement::Created;
    } else {
        file.temporaryPath = kept;
        entry.placement = Placement::Swapped;
    }
}

bool ReplacementSet::restore(std::size_t placedCount) noexcept
{
    bool whole = true;
    for (std::size_t i = placedCount; i-- > 0;) {
        Entry& entry = entries_[i];
        StagedFile& file = entry.file;
        if (entry.placement == Placement::Swapped && ::rename(file.temporaryPath.c_str(), file.target.c_str()) == 0) {
            file.temporaryPath.clear(); // the new content went with the rename
            entry.placement = Placement::Staged;
        } else if (entry.placement == Placement::Created &&
                   ::rename(file.target.c_str(), file.temporaryPath.c_str()) == 0) {
            entry.placement = Placement::Staged;
        } else {
            whole = false;
        }
    }
    return whole;
}

} // namespace platform
