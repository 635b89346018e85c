/*
 * Builds and recognises the names of the files this program leaves beside a file it replaces:
 * temporaries "." name "." tag ".tmp", journals ".Updater." tag ".journal", a set-aside journal
 * and the folder's turn file. Recognition mirrors construction exactly: the name is cut by the
 * same cut(), and a tag must be the 16 lowercase hexadecimal digits randomTag prints.
 * isReservedName joins these checks for published names. The path helpers join and split folder
 * and name with the system's separator.
 */
#include "platform/TemporaryNames.h"

#include <cstdio>
#include <random>

namespace platform {

namespace {

constexpr std::size_t TagLength = 16;
// The longest temporary name is then 1 + 200 + 1 + 16 + 4 = 222 bytes.
constexpr std::size_t NameRoom = 200;
constexpr std::string_view Suffix = ".tmp";
constexpr std::string_view JournalPrefix = ".Updater.";
constexpr std::string_view JournalSuffix = ".journal";

// Only lowercase digits pass, as "%016llx" prints them; "ABCDEF" in a tag is rejected.
bool isTag(std::string_view text)
{
    if (text.size() != TagLength)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// `name` cut to at most NameRoom bytes without splitting a UTF-8 sequence.
std::string_view cut(std::string_view name)
{
    if (name.size() <= NameRoom)
        return name;
    std::size_t end = NameRoom;
    // Steps back over at most three continuation bytes (10xxxxxx), so the cut falls before the
    // lead byte of the character at name[NameRoom]. For example, with a three-byte character at
    // 199..201, name[200] is a continuation byte, so end becomes 199.
    for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80; ++back)
        --end;
    return name.substr(0, end);
}

std::size_t lastSeparator(std::string_view path)
{
#ifdef _WIN32
    return path.find_last_of("/\\");
#else
    return path.find_last_of('/');
#endif
}

} // namespace

std::string randomTag()
{
    // One generator per thread, seeded once, so threads never share its state.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char tag[TagLength + 1];
    // 16 digits plus the terminator fill the 17 bytes exactly.
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(random()));
    return tag;
}

std::string temporaryName(std::string_view name, std::string_view tag)
{
    std::string result = ".";
    result += cut(name);
    result += '.';
    result += tag;
    result += Suffix;
    return result;
}

bool isTemporaryNameOf(std::string_view candidate, std::string_view name)
{
    const std::string_view kept = cut(name);
    // The exact length is checked first, which keeps the index below in range. For "a.txt" the
    // candidate must be 1 + 5 + 1 + 16 + 4 = 27 bytes.
    if (candidate.size() != 1 + kept.size() + 1 + TagLength + Suffix.size() || candidate.front() != '.' ||
        !candidate.ends_with(Suffix))
        return false;
    candidate.remove_prefix(1);
    candidate.remove_suffix(Suffix.size());
    return candidate.starts_with(kept) && candidate[kept.size()] == '.' && isTag(candidate.substr(kept.size() + 1));
}

bool isTemporaryNameWithTag(std::string_view candidate, std::string_view tag)
{
    // Only one ".old" is taken off.
    if (candidate.ends_with(".old"))
        candidate.remove_suffix(4);
    if (!candidate.ends_with(Suffix))
        return false;
    candidate.remove_suffix(Suffix.size());
    // "." + at least one byte of name + "." + tag
    return candidate.size() >= 2 + 1 + TagLength && candidate.front() == '.' && candidate.ends_with(tag) &&
           candidate[candidate.size() - TagLength - 1] == '.';
}

std::string journalName(std::string_view tag)
{
    std::string result(JournalPrefix);
    result += tag;
    result += JournalSuffix;
    return result;
}

std::string tagOfJournal(std::string_view candidate)
{
    if (!candidate.starts_with(JournalPrefix) || !candidate.ends_with(JournalSuffix))
        return {};
    candidate.remove_prefix(JournalPrefix.size());
    candidate.remove_suffix(JournalSuffix.size());
    // Right prefix and suffix with anything but 16 hexadecimal digits between them still gives
    // empty.
    return isTag(candidate) ? std::string(candidate) : std::string();
}

bool isJournalTemporary(std::string_view candidate)
{
    // The decoration is 22 bytes.
    constexpr std::size_t Decoration = 1 + 1 + TagLength + Suffix.size(); // "." name "." tag ".tmp"
    if (candidate.size() <= Decoration)
        return false;
    // The candidate's name is taken as is, without cut: a journal name is 9 + 16 + 8 = 33 bytes,
    // which cut leaves whole. isTemporaryNameOf then checks the dots and the tag.
    const std::string_view name = candidate.substr(1, candidate.size() - Decoration);
    return !tagOfJournal(name).empty() && isTemporaryNameOf(candidate, name);
}

std::string setAsideJournalName(std::string_view tag) { return journalName(tag) + ".unreadable"; }

std::string turnFileName() { return std::string(JournalPrefix) + "lock"; }

bool isReservedName(std::string_view name)
{
    // The journal, its set-aside copy and the folder's turn file all begin so.
    if (name.starts_with(JournalPrefix))
        return true;
    const std::size_t old = name.ends_with(".old") ? 4 : 0;
    // Too short to hold a tag before ".tmp" (and ".old"); this also keeps the substr below in
    // range.
    if (name.size() < old + Suffix.size() + TagLength)
        return false;
    // The tag sits at a fixed place. For ".a.0123456789abcdef.tmp.old" it starts 4 + 4 + 16 bytes
    // from the end.
    const std::string_view tag = name.substr(name.size() - old - Suffix.size() - TagLength, TagLength);
    return isTag(tag) && isTemporaryNameWithTag(name, tag);
}

std::string pathIn(std::string_view folder, std::string_view name)
{
#ifdef _WIN32
    constexpr char Separator = '\\';
#else
    constexpr char Separator = '/';
#endif
    std::string path(folder);
    // A separator is added only after a non-empty folder that does not already end in one. '/'
    // counts on Windows too. An empty folder gives the bare name.
    if (!path.empty() && path.back() != '/' && path.back() != Separator)
        path += Separator;
    path += name;
    return path;
}

std::string_view folderPartOf(std::string_view path)
{
    const std::size_t separator = lastSeparator(path);
    return separator == std::string_view::npos ? std::string_view() : path.substr(0, separator);
}

std::string_view namePartOf(std::string_view path)
{
    const std::size_t separator = lastSeparator(path);
    // Without a separator the whole path is the name; a trailing separator gives an empty name.
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

} // namespace platform
