#pragma once

#include "engine/ContentChunks.h"
#include "engine/Sha256.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

// The content-defined chunks of one published file, each with its length and SHA-256, so
// that a client holding an older version builds the new one from the chunks it has and
// reads only the others. Text form, each line ended by a line feed:
//   Updater block list 1
//   file SIZE SHA256-HEX        (the whole file, as the manifest gives it)
//   LENGTH SHA256-HEX           (one line per chunk, in file order; lengths add up to SIZE)
struct BlockList {
    struct Chunk {
        std::int64_t offset = 0; // follows from the lengths before it; not written
        std::int64_t length = 0;
        QByteArray sha256; // 32 bytes
    };
    std::int64_t size = 0;
    QByteArray sha256;
    std::vector<Chunk> chunks;

    QByteArray toText() const;
    // The strict reading of toText(): anything else throws BlockListError.
    static BlockList parse(const QByteArray& text);
};

class BlockListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Files from this size on are published with a block list: below it, a whole copy costs
// little more than the list and the local reading would.
constexpr std::int64_t BlockListThreshold = std::int64_t{4} << 20;

// The chunks of bytes handed over in pieces, in order, with their digests.
class ChunkLister {
public:
    void add(const char* data, std::size_t length);
    // The chunks completed since the last call, and no more.
    std::vector<BlockList::Chunk> takeFinished() { return std::exchange(chunks_, {}); }
    // The chunks of everything handed over not taken yet, the last one included; starts afresh.
    std::vector<BlockList::Chunk> finish();

private:
    chunks::Cutter cutter_;
    Sha256 hash_;
    std::int64_t offset_ = 0;
    std::int64_t length_ = 0;
    std::vector<BlockList::Chunk> chunks_;
};
