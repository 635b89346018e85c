#include "platform/IoError.h"

#include <algorithm>

namespace platform {

namespace {

bool containsIgnoringAsciiCase(const std::string& text, const std::string& part)
{
    // Only ASCII A–Z are folded; other bytes, such as those of UTF-8 letters, must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

// The system's words, then ours where they say more: "No space left on device - disk full".
std::string systemReason(int systemError, const std::string& path)
{
    const std::string cause = causeText(systemError, path);
    const std::string words = errorText(systemError);
    // For example, words "Disk full" and cause "disk full" give just "Disk full", because the
    // cause is already contained ignoring case.
    return cause.empty() || containsIgnoringAsciiCase(words, cause) ? words : words + " - " + cause;
}

std::string describe(IoError::Kind kind, int systemError, int code, std::string_view operation, std::string_view file,
                     std::string_view detail)
{
    const std::string path(file);
    std::string text = "Cannot ";
    text += operation;
    text += " \"";
    text += file;
    text += "\": ";
    if (kind == IoError::Kind::System) {
        text += systemReason(systemError, path);
    } else {
        text += kindText(kind);
        if (!detail.empty()) {
            text += ": ";
            text += detail;
        }
        // For a ShortWrite with a system number, this gives "...: <kind text>: <detail> (<system
        // reason>) (I/O error 101)".
        if (systemError != 0)
            text += " (" + systemReason(systemError, path) + ")";
    }
    text += " (I/O error ";
    text += std::to_string(code);
    text += ")";
    return text;
}

int ownCode(IoError::Kind kind)
{
    switch (kind) {
    case IoError::Kind::PathTooLong: return 3;
    case IoError::Kind::ShortRead: return 100;
    case IoError::Kind::ShortWrite: return 101;
    case IoError::Kind::TooManyRecords: return 102;
    case IoError::Kind::System: break;
    }
    // Kind::System reaches this only through no caller: the constructors and code() use the system
    // number for that kind instead.
    return 0;
}

} // namespace

// For a system refusal, the number shown in the message is the system error itself.
IoError::IoError(int systemError, std::string_view operation, std::string_view file)
    : std::runtime_error(describe(Kind::System, systemError, systemError, operation, file, {})),
      kind_(Kind::System), systemError_(systemError)
{
}

IoError::IoError(Kind kind, std::string_view operation, std::string_view file, int systemError, std::string_view detail)
    : std::runtime_error(describe(kind, systemError, kind == Kind::System ? systemError : ownCode(kind), operation,
                                  file, detail)),
      kind_(kind), systemError_(systemError)
{
}

int IoError::code() const noexcept { return kind_ == Kind::System ? systemError_ : ownCode(kind_); }

} // namespace platform
