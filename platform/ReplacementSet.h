#pragma once

#include "platform/FileAccess.h"
#include "platform/ReplacementJournal.h"

#include <string>
#include <vector>

namespace platform {

// Several files of one folder replaced together, all or nothing, also across a crash. Each
// new content is written in full through a ReplacingFile created under the name
// stagingPathFor() gives, and staged here; commit() flushes every staged file to disk (on
// Linux with one sync of their file system, not one per file), then puts each in its
// target's place. Should one of them fail to take its place, those already placed get
// their old content back (where the file system can swap two names atomically, as ext4,
// xfs, btrfs and tmpfs can; on Windows where it can give a file a second name, as NTFS
// can). Until commit() succeeds the targets keep their contents; destroying an uncommitted
// set removes its staged files.
//
// The set keeps a journal in the folder from its first staged file until the folder is
// whole again: first only its tag, which every staged name carries, then, before the first
// target changes, every staged file with its target. A process that dies on the way leaves
// the journal behind, and recover() makes the folder whole from it.
class ReplacementSet {
public:
    explicit ReplacementSet(std::string folder);
    ~ReplacementSet();
    ReplacementSet(const ReplacementSet&) = delete;
    ReplacementSet& operator=(const ReplacementSet&) = delete;

    // The name under which the new content of `target` (a file of the folder) is to be
    // written. The first call records the set's journal.
    std::string stagingPathFor(const std::string& target);
    void add(ReplacingFile& file); // stages the file, complete
    // Puts every staged file's content on disk, so that commit() has only names left to
    // change: called before a program is closed for its update, it keeps the flush out of
    // the time the program is down. commit() flushes what is not flushed yet.
    void flush();
    // Puts every staged file in place, or throws with every target as it was. On return
    // every target holds its new content: the replacement has happened. The old contents
    // stay under the staged names, with the journal, until removeOldContents() (or the
    // destructor, or the next recover()) removes them: deleting many files can take seconds
    // that nobody needs to wait for.
    void commit();
    // After commit(): removes the old contents and the journal. What cannot be removed comes
    // back as messages, and stays with the journal for the next recover(); what is gone
    // already (a recover() was quicker) is no fault.
    std::vector<std::string> removeOldContents();

    // Acts on every journal that a set left in `folder` when its process ended: every
    // target of that set gets its old content back, or, where that is no longer to be had,
    // its new one; then the set's staged files and its journal go. Nothing else in the
    // folder is touched. A missing folder has nothing to recover.
    static void recover(const std::string& folder);

private:
    enum class Placement { Staged, Swapped, Created, Overwritten };
    struct Entry {
        StagedFile file;
        Placement placement = Placement::Staged;
    };

    void writeJournal(const std::vector<journal::Entry>& entries);
    std::vector<journal::Entry> journalEntries() const; // every staged file with its target
    void place(Entry& entry);
    bool restore(std::size_t placedCount) noexcept;
    void removeStaged() noexcept;
    // Platform side of recover(): the targets of one journal all old or all new.
    static void makeWhole(const std::string& folder, const std::vector<journal::Entry>& entries);

    std::string folder_;
    std::string tag_;
    bool journalWritten_ = false;
    bool flushed_ = false;
    bool committed_ = false;
    std::vector<Entry> entries_;
};

} // namespace platform
