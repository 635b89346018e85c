#pragma once

#include "engine/Ed25519.h"

#include <QString>

#include <cstdint>

// A publication that has not changed is signed again before it expires, by a job with no one
// at the screen (cron): the same list and manifest, a higher serial, a later expiry.

// Signs the publication in `updateFolder` (ending with a separator) again with `key`: serial
// one above the published one (or above `signedBefore`, the serial this key last signed there,
// when higher), expiring `days` days after `now` (seconds since 1970, UTC).
// Only a publication this key signed is renewed, and only while every published file is
// still the one signed. Returns the new serial. Throws UntrustedPublication when the files
// or the list are not what was signed (or not by this key), UpdateError when there is no
// publication to renew, platform::IoError when a file cannot be read or written.
std::int64_t resignPublication(const QString& updateFolder, const ed25519::KeyPair& key, std::int64_t now, int days,
                               std::int64_t signedBefore = 0);
