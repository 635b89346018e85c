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

} // namespace platform
