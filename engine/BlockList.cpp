/*
 * Writes and strictly reads the text form of a block list, and cuts a stream of bytes into
 * content-defined chunks with their digests. parse() refuses anything toText() could not have
 * written, naming the one-based line, and rebuilds each chunk's offset from the lengths before it.
 * ChunkLister is fed in order through add(); takeFinished() may drain closed chunks between calls,
 * and finish() closes the last one and starts afresh.
 */
#include "engine/BlockList.h"

#include <QList>

#include <algorithm>

namespace {

const QByteArray Opening = QByteArrayLiteral("Updater block list 1");

[[noreturn]] void refuse(int line, const char* why)
{
    throw BlockListError("The block list is damaged: line " + std::to_string(line) + " " + why + ".");
}

QByteArray digestFrom(const QByteArray& hex, int line)
{
    // Only exactly 64 lower-case hex characters pass, the form toHex() writes, so fromHex() yields
    // 32 bytes and upper case is refused.
    const bool lowerHex = hex.size() == 64 && std::all_of(hex.begin(), hex.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
    if (!lowerHex)
        refuse(line, "gives no SHA-256 digest");
    return QByteArray::fromHex(hex);
}

std::int64_t numberFrom(const QByteArray& text, int line, std::int64_t most)
{
    // At most 16 digits keep toLongLong() far from overflow before the comparison with `most`; a
    // leading zero is refused, so "0" passes and "07" does not.
    const bool digits = !text.isEmpty() && text.size() <= 16 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                        !(text.size() > 1 && text.startsWith('0'));
    if (!digits || text.toLongLong() > most)
        refuse(line, "gives no valid length");
    return text.toLongLong();
}

} // namespace

QByteArray BlockList::toText() const
{
    QByteArray text = Opening + '\n';
    text += "file " + QByteArray::number(size) + ' ' + sha256.toHex() + '\n';
    for (const Chunk& chunk : chunks)
        text += QByteArray::number(chunk.length) + ' ' + chunk.sha256.toHex() + '\n';
    return text;
}

BlockList BlockList::parse(const QByteArray& text)
{
    if (!text.endsWith('\n'))
        throw BlockListError("The block list is damaged: its last line is cut short.");
    // The last line feed is cut off before splitting, so text ending in two line feeds leaves an
    // empty final line, which is refused as no chunk.
    const QList<QByteArray> lines = text.first(text.size() - 1).split('\n');
    if (lines.size() < 2 || lines[0] != Opening)
        throw BlockListError("The block list is damaged: it does not begin as one.");
    const QList<QByteArray> head = lines[1].split(' ');
    if (head.size() != 3 || head[0] != "file")
        refuse(2, "does not describe the file");
    BlockList list;
    list.size = numberFrom(head[1], 2, std::int64_t(1) << 53);
    list.sha256 = digestFrom(head[2], 2);
    list.chunks.reserve(std::size_t(lines.size() - 2));
    std::int64_t offset = 0;
    for (qsizetype index = 2; index < lines.size(); ++index) {
        const int line = int(index) + 1;
        const QList<QByteArray> fields = lines[index].split(' ');
        if (fields.size() != 2)
            refuse(line, "is no chunk");
        const std::int64_t length = numberFrom(fields[0], line, std::int64_t(chunks::MaxLength));
        if (length == 0)
            refuse(line, "gives an empty chunk");
        list.chunks.push_back({offset, length, digestFrom(fields[1], line)});
        offset += length;
        // Offsets follow from the lengths: lengths 4 and 6 under size 10 give offsets 0 and 4.
        // Refusing as soon as the sum passes the size keeps it bounded.
        if (offset > list.size)
            refuse(line, "goes beyond the end of the file");
    }
    if (offset != list.size)
        throw BlockListError("The block list is damaged: its chunks do not add up to the file.");
    return list;
}

void ChunkLister::add(const char* data, std::size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    while (length > 0) {
        // Without a cut the whole piece joins the open chunk, which carries over into the next
        // add(); one piece may close several chunks.
        const std::optional<std::size_t> cut = cutter_.cut(bytes, length);
        const std::size_t taken = cut.value_or(length);
        hash_.add(bytes, taken);
        length_ += std::int64_t(taken);
        bytes += taken;
        length -= taken;
        if (cut) {
            chunks_.push_back({offset_, length_, hash_.finish()});
            offset_ += length_;
            length_ = 0;
        }
    }
}

std::vector<BlockList::Chunk> ChunkLister::finish()
{
    // No empty chunk is added, so an empty stream lists no chunks, as parse() accepts for a file
    // of size 0.
    if (length_ > 0)
        chunks_.push_back({offset_, length_, hash_.finish()});
    std::vector<BlockList::Chunk> listed = std::move(chunks_);
    chunks_.clear();
    cutter_ = chunks::Cutter();
    offset_ = 0;
    length_ = 0;
    return listed;
}
