#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// What tells one content of a file from another without reading it: its length, the time
// it was last written and, where the system has one, which file it is (the device and inode
// number; the volume serial number and file index on Windows). A file replaced by a rename
// is another file even when its length and time are the same.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modified = 0; // nanoseconds since the epoch (1970)
    bool hasIdentity = false;
    std::uint64_t volume = 0;
    std::uint64_t file = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the file at `path`, read from the folder without opening the file; nothing
// when no file of that name is there. Any other failure throws platform::IoError.
std::optional<FileStamp> fileStamp(const std::string& path);

// Nanoseconds since the epoch now, on the clock the system stamps files with.
std::int64_t systemTimeNow();

} // namespace platform
