/*
 * Stores the list of entries as one byte file. It holds a heading line and a 4-byte entry count.
 * Each entry follows as two names, each with a 4-byte length before it, then a 1-byte "target
 * existed" flag and an 8-byte staged size. The file ends with "end\n", and every number is
 * little-endian. write() builds the bytes in memory and hands them to a ReplacingFile, which
 * commits them in one step. read() loads the whole file, caps its size and parses it with Reader.
 * Any shortfall, bad flag, bad name or trailing byte throws IoError with the Malformed system
 * number.
 */
#include "platform/ReplacementJournal.h"

#include "platform/FileAccess.h"
#include "platform/IoError.h"
#include "platform/TemporaryNames.h"

#include <cerrno>
#include <string_view>

namespace platform::journal {

namespace {

constexpr std::string_view Heading = "Updater replacement journal 2\n";
constexpr std::string_view Ending = "end\n";
#ifdef _WIN32
constexpr int Malformed = 13; // ERROR_INVALID_DATA
constexpr int TooLarge = 223; // ERROR_FILE_TOO_LARGE
#else
constexpr int Malformed = EINVAL;
constexpr int TooLarge = EFBIG;
#endif
// No journal of ours comes near it: 255-byte names of a few hundred thousand files.
constexpr std::int64_t LargestJournal = std::int64_t{1} << 30;

// Lowest byte first: 0x0102 in 4 bytes becomes 02 01 00 00; higher bytes beyond `bytes` are
// dropped.
void putNumber(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void putName(std::string& out, const std::string& name)
{
    putNumber(out, name.size(), 4);
    out += name;
}

// Reads what write() wrote; any shortfall or excess is a malformed journal.
class Reader {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}

    bool take(std::string_view expected)
    {
        if (!rest_.starts_with(expected))
            return false;
        rest_.remove_prefix(expected.size());
        return true;
    }
    bool number(std::uint64_t& value, int bytes)
    {
        if (rest_.size() < static_cast<std::size_t>(bytes))
            return false;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint64_t{static_cast<unsigned char>(rest_[static_cast<std::size_t>(i)])} << (8 * i);
        rest_.remove_prefix(static_cast<std::size_t>(bytes));
        return true;
    }
    bool name(std::string& value)
    {
        std::uint64_t length = 0;
        // A zero length is rejected, and the length is checked against the bytes left before
        // substr, so a bad length fails instead of reading short.
        if (!number(length, 4) || length == 0 || length > rest_.size())
            return false;
        value.assign(rest_.substr(0, length));
        rest_.remove_prefix(length);
        // A name with a separator, or "." or "..", is refused, so each name read stays a single
        // entry of the folder.
        return value.find('/') == std::string::npos && value.find('\\') == std::string::npos && value != "." &&
               value != "..";
    }
    bool atEnd() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

} // namespace

void write(const std::string& folder, const std::string& name, const std::vector<Entry>& entries)
{
    std::string bytes(Heading);
    putNumber(bytes, entries.size(), 4);
    for (const Entry& entry : entries) {
        putName(bytes, entry.stagedName);
        putName(bytes, entry.targetName);
        putNumber(bytes, entry.targetExisted ? 1 : 0, 1);
        putNumber(bytes, entry.stagedSize, 8);
    }
    bytes += Ending;
    ReplacingFile file(pathIn(folder, name));
    file.write(bytes.data(), bytes.size());
    file.commit();
}

std::vector<Entry> read(const std::string& path)
{
    InputFile file(path);
    // The size is checked before the buffer is allocated, so a huge file cannot force a huge
    // allocation. The error is a system-kind IoError carrying TooLarge.
    if (file.size() > LargestJournal)
        throw IoError(TooLarge, "read", path);
    std::string bytes(static_cast<std::size_t>(file.size()), '\0');
    // A file that yields fewer bytes than its reported size is a ShortRead (code 100), not a
    // malformed journal.
    if (file.read(bytes.data(), bytes.size()) != bytes.size())
        throw IoError(IoError::ShortRead, "read", path);

    Reader reader(bytes);
    std::vector<Entry> entries;
    std::uint64_t count = 0;
    bool whole = reader.take(Heading) && reader.number(count, 4);
    // The count comes from the file, so nothing is reserved from it. The loop stops at the first
    // entry that fails.
    for (std::uint64_t i = 0; whole && i < count; ++i) {
        Entry entry;
        std::uint64_t existed = 0;
        whole = reader.name(entry.stagedName) && reader.name(entry.targetName) && reader.number(existed, 1) &&
                existed <= 1 && reader.number(entry.stagedSize, 8);
        entry.targetExisted = existed == 1;
        entries.push_back(std::move(entry));
    }
    // An entry parsed only in part was pushed above, but this throw discards it. Bytes after
    // "end\n" also make the journal malformed.
    if (!whole || !reader.take(Ending) || !reader.atEnd())
        throw IoError(Malformed, "read", path);
    return entries;
}

} // namespace platform::journal
