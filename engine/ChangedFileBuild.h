#pragma once

#include "engine/BlockList.h"
#include "engine/PublicationManifest.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Where the parts of a new file that the installed one lacks come from: a file on a share,
// read at offsets, or a web server, asked with "Range". `read` hands every byte of the part
// to `sink` once, in order, and throws when it cannot.
using PartSink = std::function<void(const char* data, std::size_t length)>;
using PartSource = std::function<void(std::int64_t offset, std::int64_t length, const PartSink& sink)>;

struct ChangedFileCalls {
    PartSource readSource;
    PartSink write;                    // the new file's bytes, in order
    std::function<bool()> stopRequested; // asked between chunks; true ends the build (false returned)
    // The bytes to read from the source as known so far, then each time some came.
    std::function<void(std::int64_t toRead)> planned;
    std::function<void(std::int64_t read)> progressed;
};

// What the build wrote and where it took it from.
struct ChangedFile {
    PublishedFile written;       // size and SHA-256 of every byte handed to `write`
    std::int64_t fromSource = 0; // bytes read from the source
    std::int64_t fromLocal = 0;  // bytes taken from the installed file
    int sourceReads = 0;         // parts asked for: adjacent chunks missing here are one
    bool unrelated = false;      // nothing written: the installed file shares no chunk with it
};

// Writes the file `list` describes: each chunk the installed file at `installedPath` holds
// (cut alike, and found by its digest) from there, every other from the source, adjacent
// ones in one read. A local chunk is hashed again as it is taken, so a file changed here
// meanwhile costs a read from the source, never a wrong byte; the caller still holds the
// whole result against the manifest. An installed file whose first 256 KiB have no chunk
// of the new one is taken for an unrelated file: nothing is written or read from the
// source, and the result says `unrelated`. Returns nothing when stopped. Throws
// platform::IoError when the installed file cannot be read, and what the source throws.
std::optional<ChangedFile> buildChangedFile(const BlockList& list, const std::string& installedPath,
                                            const ChangedFileCalls& calls);
