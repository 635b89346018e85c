/*
 * Finds content-defined chunk boundaries. gearTable derives a fixed 256-entry table once.
 * Cutter::cut rolls a gear hash over bytes handed over in pieces, keeping the chunk's length and
 * hash between calls, so a cut lands on the same byte however the input is split.
 */
#include "engine/ContentChunks.h"

#include "engine/Sha256.h"

#include <array>

namespace chunks {

const std::uint64_t* gearTable()
{
    // Built once on the first call and shared by every Cutter, so all cutters hash with identical
    // entries.
    static const std::array<std::uint64_t, 256> table = [] {
        std::array<std::uint64_t, 256> gear{};
        for (int byte = 0; byte < 256; ++byte) {
            const char one = static_cast<char>(byte);
            const QByteArray digest = Sha256::of(QByteArrayView(&one, 1));
            std::uint64_t value = 0;
            for (int i = 0; i < 8; ++i)
                value = (value << 8) | static_cast<unsigned char>(digest[i]);
            gear[std::size_t(byte)] = value;
        }
        return gear;
    }();
    return table.data();
}

std::optional<std::size_t> Cutter::cut(const unsigned char* data, std::size_t length)
{
    const std::uint64_t* const gear = gearTable();
    std::size_t at = 0;
    // The first bytes of a chunk never end it: they are not even hashed.
    if (length_ < MinLength) {
        // Example: with 10 KiB of the chunk seen and 8 KiB handed over, 6 KiB are skipped and
        // hashing starts at offset 6144; a piece shorter than the gap is skipped whole and the
        // loop does nothing.
        const std::size_t skipped = std::min(MinLength - length_, length);
        length_ += skipped;
        at = skipped;
        hash_ = 0;
    }
    std::uint64_t hash = hash_;
    std::size_t chunk = length_;
    for (; at < length; ++at) {
        hash = (hash << 1) + gear[data[at]];
        ++chunk;
        const std::uint64_t mask = chunk <= AverageLength ? MaskBelowAverage : MaskAboveAverage;
        if ((hash & mask) == 0 || chunk == MaxLength) {
            length_ = 0;
            hash_ = 0;
            return at + 1;
        }
    }
    length_ = chunk;
    hash_ = hash;
    return std::nullopt;
}

} // namespace chunks
