#include "platform/ReplacementSet.h"

#include "platform/FolderListing.h"
#include "platform/IoError.h"
#include "platform/TemporaryNames.h"

#include <algorithm>

namespace platform {

ReplacementSet::ReplacementSet(std::string folder) : folder_(std::move(folder)), tag_(randomTag()) {}

ReplacementSet::~ReplacementSet()
{
    if (!committed_) {
        removeStaged();
        return;
    }
    try {
        removeOldContents();
    } catch (...) {
        // Left for the next recover().
    }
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
            removeFile(pathIn(folder_, journalName(tag_)));
        } catch (const IoError& error) {
            problems.emplace_back(error.what());
        }
    }
    journalWritten_ = false; // whatever is left, recover() removes
    return problems;
}

std::string ReplacementSet::stagingPathFor(const std::string& target)
{
    if (!journalWritten_)
        writeJournal({});
    return pathIn(folder_, temporaryName(namePartOf(target), tag_));
}

void ReplacementSet::writeJournal(const std::vector<journal::Entry>& entries)
{
    // Also when the write fails: it may have failed after the journal took its name.
    journalWritten_ = true;
    journal::write(folder_, journalName(tag_), entries);
}

std::vector<journal::Entry> ReplacementSet::journalEntries() const
{
    std::vector<journal::Entry> record;
    record.reserve(entries_.size());
    for (const Entry& entry : entries_)
        record.push_back({std::string(namePartOf(entry.file.temporaryPath)), std::string(namePartOf(entry.file.target)),
                          entry.file.targetExisted, entry.file.fileId});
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
        for (const std::string& name : filesIn(folder_))
            if (isTemporaryNameWithTag(name, tag_))
                removeFile(pathIn(folder_, name));
        removeFile(pathIn(folder_, journalName(tag_)));
    } catch (...) {
        // Left for the next recover().
    }
    journalWritten_ = false;
    entries_.clear();
}

void ReplacementSet::recover(const std::string& folder)
{
    std::vector<std::string> names;
    try {
        names = filesIn(folder);
    } catch (const IoError&) {
        if (!directoryExists(folder) && !fileExists(folder))
            return; // a program folder on a drive not there now: nothing of ours in it either
        throw;
    }
    for (const std::string& name : names) {
        const std::string tag = tagOfJournal(name);
        if (tag.empty())
            continue;
        const std::string journalPath = pathIn(folder, name);
        std::vector<journal::Entry> entries;
        try {
            entries = journal::read(journalPath);
        } catch (const IoError&) {
            // Gone since the listing: the update that wrote it has removed its old contents
            // meanwhile, as it does after it has reported itself.
            if (!fileExists(journalPath))
                continue;
            throw;
        }
        makeWhole(folder, entries);
        for (const std::string& other : names)
            if (isTemporaryNameWithTag(other, tag))
                removeFile(pathIn(folder, other));
        removeFile(journalPath);
    }
    // A journal whose process ended between writing it and renaming it into place.
    for (const std::string& name : names)
        if (isJournalTemporary(name))
            removeFile(pathIn(folder, name));
}

} // namespace platform
