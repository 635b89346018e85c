#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a ReplacementSet is about to do to a folder, kept in that folder while it does it,
// so that a process that dies on the way can be followed by one that makes the folder
// whole again. Names are file names within the folder, carried as bytes.
namespace platform::journal {

struct Entry {
    std::string stagedName;   // the new content, until it is put in place
    std::string targetName;   // where it goes
    bool targetExisted = false;
    std::uint64_t stagedSize = 0; // the length of the new content
};

// Writes the journal `name` in `folder` at once and whole (a new file renamed over the old
// one, flushed to disk): a crash leaves either the previous journal or this one.
void write(const std::string& folder, const std::string& name, const std::vector<Entry>& entries);

// The entries of the journal at `path`. A journal that is not one of ours in full throws
// platform::IoError.
std::vector<Entry> read(const std::string& path);

} // namespace platform::journal
