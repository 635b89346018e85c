#include "engine/UnchangedFiles.h"

#include "engine/Sha256.h"
#include "platform/FileAccess.h"

#include <vector>

std::optional<HashedFile> hashedFile(const std::string& path, const std::function<bool()>& stopRequested)
{
    const std::optional<platform::FileStamp> before = platform::fileStamp(path);
    if (!before)
        return std::nullopt;
    platform::InputFile file(path);
    Sha256 hash;
    std::vector<char> block(std::size_t{1} << 20);
    std::int64_t read = 0;
    for (std::size_t got; (got = file.read(block.data(), block.size())) > 0;) {
        if (stopRequested && stopRequested())
            return std::nullopt;
        hash.add(block.data(), got);
        read += static_cast<std::int64_t>(got);
    }
    if (read != before->size || file.changedSinceOpened() || platform::fileStamp(path) != before)
        return std::nullopt;
    return HashedFile{*before, hash.finish()};
}

// The record's digest stands for the installed bytes only while the file's length, time and
// identity are the ones recorded: a file changed since is then hashed. That is the trade-off
// taken: a check of the stamp costs nothing, where hashing every installed file would read
// the whole program at every update. What it does not see is a change that keeps length and
// time and is written in place, which takes a tool setting the time back on purpose; such a
// file is a deliberate local change, and a signed publication still needs the recorded
// digest to equal the signed one before anything is kept. Whenever the stamp differs, the
// file is read and only its digest decides.
std::optional<platform::FileStamp> keptAsPublished(const std::string& path, const PublishedFile& published,
                                                   const InstalledFile* recorded,
                                                   const std::function<bool()>& stopRequested)
{
    if (!recorded || published.sha256.size() != Sha256::Size)
        return std::nullopt;
    const std::optional<platform::FileStamp> now = platform::fileStamp(path);
    if (!now || now->size != published.size)
        return std::nullopt;
    // Identity counts too: a file put there by a rename (an editor's save, an unzip, another
    // tool's update) is another file even with the same length and time.
    if (*now == recorded->stamp)
        return recorded->sha256 == published.sha256 ? now : std::nullopt;
    const std::optional<HashedFile> hashed = hashedFile(path, stopRequested);
    if (!hashed || hashed->sha256 != published.sha256)
        return std::nullopt;
    return hashed->stamp;
}
