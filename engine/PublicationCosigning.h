#pragma once

#include "engine/Ed25519.h"
#include "engine/SignedPublication.h"

#include <QString>

#include <cstdint>

// Where the key list asks for more than one signature, each further signer adds theirs to the
// publication another exported: the signed bytes (serial, expiry, list, manifest) stay as they
// are, so that every signature holds over them, and one more "signature" line is appended.

// What a co-signature left in place.
struct Cosigning {
    SignedPublication publication; // as now published, this key's signature included
    int threshold = 1;             // what the published key list asks for
};

// Adds the signature of `key` to the publication in `updateFolder` (ending with a separator),
// judged at `now` (seconds since 1970, UTC). Only a publication whose signatures all hold, for
// the list beside it, whose published files are still the ones signed, and only a key the
// published key list names and has not let expire, and that has not signed it already.
// Holds the folder's SigningTurn while it reads and writes, and writes nothing when the
// signature or the list changed meanwhile. Throws UntrustedPublication for a publication or
// a key not as described, UpdateError when there is nothing to co-sign or another signer is
// at work, SignedTextError for a damaged key list, platform::IoError.
Cosigning cosignPublication(const QString& updateFolder, const ed25519::KeyPair& key, std::int64_t now);
