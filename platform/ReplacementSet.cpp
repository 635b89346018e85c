#include "platform/ReplacementSet.h"

#include "platform/FolderListing.h"
#include "platform/IoError.h"
#include "platform/TemporaryNames.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace platform {

namespace {

#ifdef _WIN32
constexpr int NotFound = 2;  // ERROR_FILE_NOT_FOUND
constexpr int Damaged = 1392; // ERROR_FILE_CORRUPT
#else
constexpr int NotFound = ENOENT;
constexpr int Damaged = EIO;
#endif

constexpr std::string_view keptSuffix = ".old";

std::string keptPathOf(const std::string& stagedPath) { return stagedPath + std::string(keptSuffix); }

std::string setAsideNotice(const std::string& folder, const std::string& journal, const std::string& setAside,
                           const std::string& why)
{
    return "The record of an interrupted update in the folder \"" + folder + "\" could not be read (" + why +
           "), so the files it names were left as they are. It was renamed to \"" + setAside + "\" (from \"" +
           journal + "\") so that later updates can go on; if the program does not start, update or reinstall it.";
}

} // namespace

ReplacementSet::ReplacementSet(std::string folder, std::chrono::milliseconds patience)
    : folder_(std::move(folder)), tag_(randomTag()), patience_(patience)
{
}

ReplacementSet::~ReplacementSet()
{
    if (!committed_) {
        removeStaged();
    } else {
        try {
            removeOldContents();
        } catch (...) {
            // Left for the next recover().
        }
    }
    journalLock_.reset();
    turn_.reset();
}

std::vector<std::string> ReplacementSet::removeOldContents()
{
    std::vector<std::string> problems;
    if (!committed_)
        return problems;
    committed_ = false;
    for (const Entry& entry : entries_) {
        if (entry.placement != Placement::Swapped)
            continue;
        try {
            removeFile(entry.file.temporaryPath);
        } catch (const IoError& error) {
            problems.emplace_back(error.what());
        }
    }
    entries_.clear();
    if (problems.empty() && journalWritten_) {
        try {
            // A journal removed before the removals above are on disk would leave the old
            // contents hidden in the folder for good after a power cut.
            makeDurable(folder_);
            if (journalLock_)
                journalLock_->releaseRemoving();
            else
                removeFile(pathIn(folder_, journalName(tag_)));
        } catch (const IoError& error) {
            problems.emplace_back(error.what());
        }
    }
    journalLock_.reset(); // whatever is left, recover() removes
    journalWritten_ = false;
    return problems;
}

std::string ReplacementSet::stagingPathFor(const std::string& target)
{
    if (!journalWritten_) {
        holdFolder();
        writeJournal({});
    }
    return pathIn(folder_, temporaryName(namePartOf(target), tag_));
}

void ReplacementSet::holdFolder()
{
    if (turn_)
        return;
    turn_.emplace(folder_, patience_);
    std::vector<std::string> notices = recoverHeld(folder_, filesIn(folder_));
    if (!notices.empty())
        throw std::runtime_error(notices.front());
}

void ReplacementSet::writeJournal(const std::vector<journal::Entry>& entries)
{
    // The set holds the folder's turn: nobody looks at the journal while it is replaced.
    journalLock_.reset();
    // Also when the write fails: it may have failed after the journal took its name.
    journalWritten_ = true;
    const std::string path = pathIn(folder_, journalName(tag_));
    journal::write(folder_, journalName(tag_), entries);
    journalLock_ = FileLock::tryTake(path, false);
    if (!journalLock_)
        throw IoError(NotFound, "lock", path);
}

std::vector<journal::Entry> ReplacementSet::journalEntries() const
{
    std::vector<journal::Entry> record;
    record.reserve(entries_.size());
    for (const Entry& entry : entries_)
        record.push_back({std::string(namePartOf(entry.file.temporaryPath)), std::string(namePartOf(entry.file.target)),
                          entry.file.targetExisted, entry.file.size});
    return record;
}

void ReplacementSet::add(ReplacingFile& file)
{
    // Room first, so that nothing can fail once the file is staged.
    if (entries_.size() == entries_.capacity())
        entries_.reserve(std::max<std::size_t>(16, 2 * entries_.capacity()));
    entries_.push_back({file.stage()});
    flushed_ = false;
}

// An uncommitted set, or one whose commit put every target back: every file of its tag goes
// (the staged ones, and any that a failed write left), then its journal. Whatever cannot
// be removed keeps the journal, so that the next recover() removes it.
void ReplacementSet::removeStaged() noexcept
{
    if (!journalWritten_)
        return;
    try {
        // Staged files that go one by one must not read as placed (see recoverHeld).
        if (!entries_.empty())
            writeJournal({});
        for (const std::string& name : filesIn(folder_))
            if (isTemporaryNameWithTag(name, tag_))
                removeFile(pathIn(folder_, name));
        if (journalLock_)
            journalLock_->releaseRemoving();
        else
            removeFile(pathIn(folder_, journalName(tag_)));
    } catch (...) {
        // Left for the next recover().
    }
    journalLock_.reset();
    journalWritten_ = false;
    entries_.clear();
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
            makeDurable(folder_);
    } catch (...) {
        bool whole = restore(placed);
        // The placings undone reach the disk before the staged files go: a staged name
        // missing tells recovery that its target was placed.
        if (whole && placed > 0) {
            try {
                makeDurable(folder_);
            } catch (...) {
                whole = false;
            }
        }
        if (!whole) {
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

bool ReplacementSet::restore(std::size_t placedCount) noexcept
{
    // As recovery goes back (makeWhole): each new content returns to its staged name first,
    // and only once that is durable does each old content take its target's name again, so
    // that no crash in between leaves a target without a staged or a kept name (placed, with
    // nothing to go back to).
    bool whole = true;
    std::vector<std::size_t> keptToPlace;
    for (std::size_t i = placedCount; i-- > 0;) {
        Entry& entry = entries_[i];
        StagedFile& file = entry.file;
        if (entry.placement == Placement::Overwritten) {
            whole = false; // its old content is gone
        } else if (entry.placement == Placement::Created) {
            if (renameOver(file.target, file.temporaryPath) == 0)
                entry.placement = Placement::Staged;
            else
                whole = false;
        } else if (entry.placement == Placement::Swapped) {
            const std::string staged = file.temporaryPath.substr(0, file.temporaryPath.size() - keptSuffix.size());
            if (renameOver(file.target, staged) == 0)
                keptToPlace.push_back(i);
            else
                whole = false;
        }
    }
    if (!keptToPlace.empty()) {
        try {
            makeDurable(folder_);
        } catch (...) {
            whole = false; // the old contents go back all the same; recovery makes it durable again
        }
    }
    for (const std::size_t i : keptToPlace) {
        Entry& entry = entries_[i];
        StagedFile& file = entry.file;
        if (renameOver(file.temporaryPath, file.target) == 0) {
            file.temporaryPath.resize(file.temporaryPath.size() - keptSuffix.size()); // the new content, staged again
            entry.placement = Placement::Staged;
        } else {
            whole = false;
        }
    }
    return whole;
}

std::vector<std::string> ReplacementSet::recover(const std::string& folder)
{
    std::vector<std::string> names;
    try {
        names = filesIn(folder);
    } catch (const IoError&) {
        if (!directoryExists(folder) && !fileExists(folder))
            return {}; // a program folder on a drive not there now: nothing of ours in it either
        throw;
    }
    // A folder with nothing of ours is left alone, also where this user may not write.
    const bool oursLeft = std::any_of(names.begin(), names.end(), [](const std::string& name) {
        return !tagOfJournal(name).empty() || isJournalTemporary(name) || name == turnFileName();
    });
    if (!oursLeft)
        return {};
    std::optional<FolderTurn> turn = FolderTurn::tryTake(folder);
    if (!turn)
        return {}; // another process is changing the folder; what it leaves, the next start sees
    return recoverHeld(folder, filesIn(folder));
}

std::vector<std::string> ReplacementSet::recoverHeld(const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> notices;
    for (const std::string& name : names) {
        const std::string tag = tagOfJournal(name);
        if (tag.empty())
            continue;
        const std::string journalPath = pathIn(folder, name);
        std::optional<FileLock> lock = FileLock::tryTake(journalPath, false);
        if (!lock)
            continue; // its set is alive (its update is removing its old contents), or gone
        std::vector<journal::Entry> entries;
        try {
            entries = journal::read(journalPath);
        } catch (const IoError& error) {
            const std::string setAside = pathIn(folder, setAsideJournalName(tag));
            if (const int failed = renameOver(journalPath, setAside); failed != 0)
                throw IoError(failed, "set aside", journalPath);
            notices.push_back(setAsideNotice(folder, journalPath, setAside, error.what()));
            continue;
        }
        makeWhole(folder, entries);
        // Which names exist is what tells the next recovery what was placed: the folder,
        // whole now, reaches the disk, then the journal keeps only its tag, so that the
        // removals below, cut short in any order, read as nothing placed rather than as new
        // contents placed with no old ones to go back to.
        makeDurable(folder);
        if (!entries.empty()) {
            // The folder's turn keeps everyone else away while the journal is replaced; a
            // lock held on it would keep Windows from replacing it.
            lock.reset();
            journal::write(folder, name, {});
        }
        // Listed again: going back gives new contents their staged names once more.
        for (const std::string& other : filesIn(folder))
            if (isTemporaryNameWithTag(other, tag))
                removeFile(pathIn(folder, other));
        // The removals reach the disk before the journal that explains them goes.
        makeDurable(folder);
        if (lock)
            lock->releaseRemoving();
        else
            removeFile(journalPath);
    }
    // A journal whose process ended between writing it and renaming it into place.
    for (const std::string& name : names)
        if (isJournalTemporary(name))
            removeFile(pathIn(folder, name));
    return notices;
}

// A staged name that is still there was never placed; a kept name holds a placed target's
// old content (or, while a target is renamed aside, the target itself).
void ReplacementSet::makeWhole(const std::string& folder, const std::vector<journal::Entry>& entries)
{
    struct Found {
        std::string staged, kept, target;
        std::optional<std::uint64_t> stagedSize;
        bool hasKept = false, hasTarget = false;
        bool placed() const { return !stagedSize; }
    };
    std::vector<Found> found;
    found.reserve(entries.size());
    bool allPlaced = true;
    bool canGoBack = true;
    for (const journal::Entry& entry : entries) {
        Found f;
        f.staged = pathIn(folder, entry.stagedName);
        f.kept = keptPathOf(f.staged);
        f.target = pathIn(folder, entry.targetName);
        f.stagedSize = fileSizeOf(f.staged);
        f.hasKept = fileSizeOf(f.kept).has_value();
        f.hasTarget = fileSizeOf(f.target).has_value();
        allPlaced = allPlaced && f.placed();
        // A placed target whose old content is gone can only stay new.
        canGoBack = canGoBack && (!f.placed() || f.hasKept || !entry.targetExisted);
        found.push_back(std::move(f));
    }
    if (allPlaced)
        return;
    const auto check = [](int failed, const std::string& target) {
        if (failed != 0)
            throw IoError(failed, "restore", target);
    };
    if (!canGoBack) {
        // Only a complete new content goes forward.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Found& f = found[i];
            if (f.placed())
                continue;
            if (*f.stagedSize != entries[i].stagedSize)
                throw IoError(Damaged, "restore", f.target);
            check(renameOver(f.staged, f.target), f.target);
        }
        return;
    }
    // Backwards, in two steps that each leave names this function reads the same way, in
    // whatever order a power cut lets them reach the disk: first each placed new content
    // goes back under its staged name (the target now reads as not placed, its old content
    // kept), then each kept old content takes its target's name again. Renaming the old
    // content over the new at once would leave neither a staged nor a kept name: placed,
    // with nothing to go back to, and the next recovery would go forwards from a folder
    // half old.
    bool anyPlaced = false;
    for (std::size_t i = entries.size(); i-- > 0;) {
        const Found& f = found[i];
        if (f.placed() && f.hasTarget) {
            check(renameOver(f.target, f.staged), f.target);
            anyPlaced = true;
        }
    }
    if (anyPlaced)
        makeDurable(folder);
    for (std::size_t i = entries.size(); i-- > 0;) {
        const Found& f = found[i];
        // Placed just now, or renamed aside before the new content came in.
        if (f.hasKept && (f.placed() || !f.hasTarget))
            check(renameOver(f.kept, f.target), f.target);
    }
}

} // namespace platform
