#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Content-defined cuts of a file into chunks, so that an insertion or a removal moves the
// cuts after it along with the bytes: the chunks of the old and the new version then agree
// everywhere but around the change. A gear hash runs over each chunk from its 16 KiB on;
// a chunk ends where the hash's top bits are all zero (18 bits up to 64 KiB, 14 beyond:
// lengths gather near the average), and at 256 KiB in any case. The parameters and the gear
// table are fixed for good: the publisher and every client must cut alike.
namespace chunks {

constexpr std::size_t MinLength = std::size_t{16} << 10;
constexpr std::size_t AverageLength = std::size_t{64} << 10;
constexpr std::size_t MaxLength = std::size_t{256} << 10;
constexpr std::uint64_t MaskBelowAverage = ~std::uint64_t{0} << (64 - 18);
constexpr std::uint64_t MaskAboveAverage = ~std::uint64_t{0} << (64 - 14);

// gear[b]: the first 8 bytes, big-endian, of the SHA-256 of the one byte b.
const std::uint64_t* gearTable();

// Finds the cuts in bytes handed over in pieces of any size.
class Cutter {
public:
    // How many of the `length` bytes at `data` complete the chunk under way; nothing when
    // all of them belong to it and it goes on. The bytes after a cut start the next chunk:
    // hand them over again.
    std::optional<std::size_t> cut(const unsigned char* data, std::size_t length);
    // The length of the chunk under way so far (the last chunk, at the end of the file).
    std::size_t pending() const { return length_; }

private:
    std::size_t length_ = 0;
    std::uint64_t hash_ = 0;
};

} // namespace chunks
