#pragma once

#include "platform/FileAccess.h"
#include "platform/FileLock.h"
#include "platform/FolderTurn.h"
#include "platform/ReplacementJournal.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Several files of one folder replaced together, all or nothing, also across a crash. Each
// new content is written in full through a ReplacingFile created under the name
// stagingPathFor() gives, and staged here; commit() flushes every staged file to disk (on
// Linux with one sync of their file system, not one per file), then puts each in its
// target's place. Should one of them fail to take its place, those already placed get
// their old content back. Until commit() succeeds the targets keep their contents;
// destroying an uncommitted set removes its staged files.
//
// A target's old content is given a second name (staged name + ".old") before the new one
// is renamed over it, so the target never goes missing, and whether a target was replaced
// shows in which names exist, on any file system, also in a copy of the folder. Where a
// file system has no second names (FAT), the old content is renamed aside instead.
//
// Only one process at a time changes a folder's files: the set takes the folder's turn
// (FolderTurn) at its first staged file and gives it back once its targets are placed. It
// keeps a journal in the folder from its first staged file until the folder is whole
// again: first only its tag, which every staged name carries, then, before the first
// target changes, every staged file with its target and length. The set holds the
// journal's lock (FileLock) all that time, so no recovery mistakes a live set for a dead
// one; a process that dies on the way leaves the journal unlocked, and recover() makes the
// folder whole from it.
class ReplacementSet {
public:
    // How long a set waits for another process's update of the folder to end by default.
    static constexpr std::chrono::milliseconds DefaultPatience{10000};

    explicit ReplacementSet(std::string folder, std::chrono::milliseconds patience = DefaultPatience);
    ~ReplacementSet();
    ReplacementSet(const ReplacementSet&) = delete;
    ReplacementSet& operator=(const ReplacementSet&) = delete;

    // The name under which the new content of `target` (a file of the folder) is to be
    // written. The first call takes the folder's turn (FolderBusy when another process
    // keeps it past the patience), makes whole what a dead process left (and throws what
    // recover() would report), and records the set's journal.
    std::string stagingPathFor(const std::string& target);
    // Takes the folder's turn and makes whole what a dead process left, as the first
    // stagingPathFor() would, without a journal yet: what is decided from the folder's files
    // from now on sees them as no other update leaves them, until commit() or destruction.
    void holdFolder();
    bool empty() const { return entries_.empty(); } // no file staged
    void add(ReplacingFile& file); // stages the file, complete
    // Puts every staged file's content on disk, so that commit() has only names left to
    // change: called before a program is closed for its update, it keeps the flush out of
    // the time the program is down. commit() flushes what is not flushed yet.
    void flush();
    // Puts every staged file in place, or throws with every target as it was. On return
    // every target holds its new content, durably: the replacement has happened, and the
    // folder's turn is given back. The old contents stay under their kept names, with the
    // journal, until removeOldContents() (or the destructor) removes them: deleting many
    // files can take seconds that nobody needs to wait for.
    void commit();
    // After commit(): removes the old contents, makes that durable, then removes the
    // journal. What cannot be removed comes back as messages, and stays with the journal
    // for the next recover().
    std::vector<std::string> removeOldContents();

    // Acts on every journal in `folder` whose set's process has ended (whose lock is free):
    // every target of that set gets its old content back, or, where that is no longer to
    // be had, its new one; then the set's staged and kept files and its journal go. A
    // journal that cannot be read is set aside (setAsideJournalName()) and named in the
    // returned messages. Nothing else in the folder is touched; a folder that another
    // process is updating now is left to it. A missing folder has nothing to recover.
    static std::vector<std::string> recover(const std::string& folder);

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
    // recover() with the folder's turn held, from a listing of the folder.
    static std::vector<std::string> recoverHeld(const std::string& folder, const std::vector<std::string>& names);
    // The targets of one journal all old or all new.
    static void makeWhole(const std::string& folder, const std::vector<journal::Entry>& entries);
    // Platform side: `from` renamed over `to` (0, or the system's error code); the folder's
    // renames and removals made durable.
    static int renameOver(const std::string& from, const std::string& to);
    static void makeDurable(const std::string& folder);

    std::string folder_;
    std::string tag_;
    std::chrono::milliseconds patience_;
    std::optional<FolderTurn> turn_;
    std::optional<FileLock> journalLock_;
    bool journalWritten_ = false;
    bool flushed_ = false;
    bool committed_ = false;
    std::vector<Entry> entries_;
};

} // namespace platform
