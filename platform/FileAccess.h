#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// File services under the stores. Paths are UTF-8. Every failure throws platform::IoError
// carrying the system's error code and naming the file.
namespace platform {

// A file; a folder of that name does not count. A path that cannot be looked at (no
// permission) counts as a file, so that opening it reports why.
bool fileExists(const std::string& path);
bool directoryExists(const std::string& path);

// The length of the file `path` (of the name itself when it is a link); nothing when there
// is no such name.
std::optional<std::uint64_t> fileSizeOf(const std::string& path);

// Removes the file `path`; false when there was none.
bool removeFile(const std::string& path);

// Whether `path` names a symbolic link (on Windows, any reparse point).
bool isSymbolicLink(const std::string& path);

// The path with every link along it followed, absolute and without "." or ".."; nothing
// when it leads nowhere (a dangling link, a loop, a missing file).
std::optional<std::string> resolvedPath(const std::string& path);

// Removes what a ReplacingFile of `path` left when the process ended between naming its
// temporary file and renaming it: the files beside `path` named as its temporaries.
void removeLeftTemporaries(const std::string& path);

// What tells one state of a file from another: a file rewritten in place changes its
// modification or change time, a file replaced under its name its id.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0; // in the system's own units
    std::int64_t changed = 0;  // 0 where the system keeps no change time
    bool operator==(const FileIdentity&) const = default;
};

// A file opened for reading only, so that a read-only share can be read; others may read
// and write it meanwhile. Only a regular file opens: a folder, a pipe or a device is refused
// at once rather than waited on.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // As the file was when it was opened: its length, and its read, write and execute
    // permission bits (0 where the system has none).
    std::int64_t size() const { return identity_.size; }
    unsigned permissions() const { return permissions_; }
    // Whether the open file, or the file its path names now, is another than at the open:
    // written meanwhile, grown or cut, or replaced under its name.
    bool changedSinceOpened() const;
    // Reads up to `length` bytes; fewer only at the end of the file.
    std::size_t read(void* buffer, std::size_t length);
    // The same from `offset` on, wherever reading stood (and where it then stands is
    // unspecified: reads go on at offsets, or not at all).
    std::size_t readAt(std::int64_t offset, void* buffer, std::size_t length);
    const std::string& path() const { return path_; }

private:
    friend class ReplacingFile; // copies from the open file inside the system

    std::string path_;
    std::intptr_t handle_;
    FileIdentity identity_;
    unsigned permissions_ = 0;
};

// A complete new content for `target`, written and closed under `temporaryPath` beside it.
struct StagedFile {
    std::string temporaryPath;
    std::string target;
    bool targetExisted = false; // when the new content was begun
    std::uint64_t size = 0;     // of the new content
};

// Writes a whole new content for `path` into a temporary file in the same folder and puts
// it in place with one atomic rename on commit(), so that readers see either the old file
// or the complete new one, and a failure leaves the old file as it was. The new file gets
// `permissions` when given, else an existing file's permission bits carry over.
//
// The temporary file has no name until commit() where the system allows it, so that a
// process that dies while writing leaves nothing behind. A file bound for a ReplacementSet
// is created under the name the set gives it (ReplacementSet::stagingPathFor), by which
// the set finds it again after a crash.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& path, std::optional<unsigned> permissions = std::nullopt);
    ReplacingFile(const std::string& path, std::optional<unsigned> permissions, const std::string& stagingPath);
    ~ReplacingFile(); // removes the temporary file unless committed or staged
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void write(const void* data, std::size_t length); // a short write is error 101
    // Appends up to `length` bytes of `source`, from where its reading stands, without
    // passing them through the process (the system copies them, or the file system shares
    // their blocks). Returns how many: fewer at the end of the source, and 0 also where the
    // file system tells no length (read on to be sure). Nothing when the system cannot copy
    // between these two files so (another file system, FUSE, a share; always on Windows):
    // then read and write, from where both files stand.
    std::optional<std::size_t> copyFrom(InputFile& source, std::size_t length);
    // Flushes the file to disk and renames it over `path`.
    void commit();
    // Closes the complete file under its temporary name, not yet flushed, and hands that
    // name over (to a ReplacementSet, which puts several files in place together).
    StagedFile stage();

private:
    void open(std::optional<unsigned> permissions, const std::string* stagingPath);
    void nameTemporary();
    void close();
    void discard() noexcept;
    void writeBackEarly();

    std::string path_;
    std::string temporaryPath_;
    std::intptr_t handle_;
    bool replacing_ = false;
    // Written so far, and how much of it the system has been asked to put on disk already.
    std::uint64_t written_ = 0;
    std::uint64_t writeBackStarted_ = 0;
    bool writesBackEarly_ = true;
};

} // namespace platform
