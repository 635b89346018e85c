#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// A failed file operation. Its kind tells a refusal by the operating system (whose error
// number it carries) apart from the conditions the stores find themselves, so that a system
// error number never passes for one of those. The message names the operation and the
// file, gives the system's words and, where the cause is a common one, ours in plain words
// (a full disk, missing rights, a share out of reach), and ends with "(I/O error N)".
class IoError : public std::runtime_error {
public:
    enum class Kind {
        System,         // the operating system refused; systemError() says why
        PathTooLong,    // a full file name over 259 characters (code 3)
        ShortRead,      // fewer bytes than a whole record or file (code 100)
        ShortWrite,     // fewer bytes written than asked (code 101)
        TooManyRecords, // a record file larger than a list may be (code 102)
    };
    static constexpr Kind PathTooLong = Kind::PathTooLong;
    static constexpr Kind ShortRead = Kind::ShortRead;
    static constexpr Kind ShortWrite = Kind::ShortWrite;
    static constexpr Kind TooManyRecords = Kind::TooManyRecords;

    // The system refused with `systemError` (errno / GetLastError).
    IoError(int systemError, std::string_view operation, std::string_view file);
    // One of our own conditions, with the system's error number when one came with it (the
    // write that failed after part of a record was written), else 0. `detail`, when given,
    // says more than the kind's own text.
    IoError(Kind kind, std::string_view operation, std::string_view file, int systemError = 0,
            std::string_view detail = {});

    Kind kind() const noexcept { return kind_; }
    // The system's error number, 0 when the system reported none.
    int systemError() const noexcept { return systemError_; }
    // The number the message shows: 3, 100, 101 or 102 for our own kinds, else the system's.
    int code() const noexcept;

private:
    Kind kind_;
    int systemError_;
};

// The system's own wording for an error number (strerror / FormatMessage).
std::string errorText(int systemError);

// What an error number means for the user in plain words ("disk full", "permission denied",
// "the share is not reachable", ...), added after the system's own wording; nothing when
// that wording says it plainly already. `path` is the file concerned: whether it lies on a share decides what an I/O
// error most likely was.
std::string causeText(int systemError, const std::string& path);

// The words for one of our own kinds.
std::string kindText(IoError::Kind kind);

} // namespace platform
