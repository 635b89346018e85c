/*
 * Turns Linux error numbers into text for IoError. errorText gives the C library's message.
 * causeText names a likely cause in plain words for known codes. kindText gives the sentence for
 * error kinds that have no system code. EIO's cause depends on whether the path lies on a network
 * or user-space file system, found by statfs.
 */
#include "platform/IoError.h"

#include <cerrno>
#include <cstring>
#include <sys/vfs.h>

namespace platform {

namespace {

// Whether `path`, or the nearest folder above it that exists, lies on a network file system
// (or a user-space one, which is how shares are mounted without a kernel client).
bool onShare(std::string path)
{
    constexpr unsigned long shareTypes[] = {
        0x6969,     // NFS
        0x517B,     // SMB
        0xFF534D42, // CIFS
        0xFE534D42, // SMB2
        0x65735546, // FUSE (smbnetfs, sshfs, ...)
        0x01021997, // 9P
        0x00C36400, // Ceph
        0x73757245, // Coda
        0x6B414653, // AFS
    };
    // A missing path is walked upward until statfs succeeds. For "/mnt/s/a/b" with a and b
    // missing, it tries /mnt/s/a/b, then /mnt/s/a, then /mnt/s.
    while (!path.empty()) {
        struct statfs info {};
        if (::statfs(path.c_str(), &info) == 0) {
            for (const unsigned long type : shareTypes)
                if (static_cast<unsigned long>(info.f_type) == type)
                    return true;
            // The first existing folder decides; a local one means no share.
            return false;
        }
        if (path == "/")
            return false;
        // The search starts before the last byte, so a trailing '/' is not taken as the separator.
        // A slash at 0 leaves "/", and a path with no slash gives up.
        const auto slash = path.find_last_of('/', path.size() - 2);
        if (slash == std::string::npos)
            return false;
        path.resize(slash == 0 ? 1 : slash);
    }
    return false;
}

} // namespace

std::string errorText(int systemError) { return std::strerror(systemError); }

std::string causeText(int systemError, const std::string& path)
{
    switch (systemError) {
    case ENOSPC:
    case EDQUOT: return "disk full";
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "the disk or share may only be read";
    case EBUSY:
    case ETXTBSY: return "the file is in use";
    case ENOMEM: return "out of memory";
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ETIMEDOUT:
    case ECONNRESET:
    case ECONNABORTED:
    case ECONNREFUSED:
    case ENOTCONN:
    case ESTALE:
    case ENOLINK:
    case ECOMM: return "the share is not reachable";
    // EIO alone is ambiguous: on a share it is usually the connection, locally the disk.
    case EIO: return onShare(path) ? "the share is not reachable" : "the disk reported a read or write error";
    // Any other code gets no cause text.
    default: return {};
    }
}

std::string kindText(IoError::Kind kind)
{
    switch (kind) {
    case IoError::Kind::PathTooLong: return "The file name is too long";
    case IoError::Kind::ShortRead: return "The file ended sooner than expected";
    case IoError::Kind::ShortWrite: return "Not every byte could be written";
    case IoError::Kind::TooManyRecords: return "The file is larger than a list may be";
    case IoError::Kind::System: break;
    }
    // System has no text here: its message comes from its error number.
    return {};
}

} // namespace platform
