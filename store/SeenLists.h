#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// What this computer remembers of the signed update lists it accepted, one entry per update
// location, in "seen-lists" in its settings folder: the highest serial, the digest of what
// was signed under it (the same serial with other content is no honest list), and, where the
// publisher keeps a root key, the highest key list version and the root now followed. It
// only grows: an older list, an older key list and the first signing form are refused once
// a newer one was seen. Text form, one line per location:
//   LOCATION SERIAL DIGEST KEYS-VERSION ROOT
// the location percent-encoded, the digest SHA-256 in hex, the root in base64 or "-".
struct SeenList {
    std::int64_t serial = 0;
    QByteArray digest;            // 32 bytes
    std::int64_t keysVersion = 0; // 0: no key list accepted
    QByteArray root;              // 32 bytes; empty: none followed

    bool operator==(const SeenList&) const = default;
};

QString seenListsFileName(const QString& folder); // folder ends with a separator

// The entry of `location`; nothing when none was accepted. Throws platform::IoError when the
// file cannot be read, SeenListsError when it is damaged: a computer must not forget what it
// has seen because a file broke.
std::optional<SeenList> seenListAt(const QString& folder, const QString& location);

// Puts `seen` in place for `location`, complete or not at all, unless another process put a
// higher serial there meanwhile. Throws platform::IoError.
void rememberSeenList(const QString& folder, const QString& location, const SeenList& seen);

class SeenListsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
