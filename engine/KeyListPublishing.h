#pragma once

#include "engine/Ed25519.h"
#include "engine/KeyList.h"

#include <QString>

#include <cstdint>
#include <optional>

// The publisher's side of the key list: the root key kept offline (a file the administrator
// may keep on a USB stick, readable by its owner alone) and "update.keys" in the update folder.

// The root key in `fileName`. Throws SigningKeyFileError when there is none or others may
// read it, CryptoError for a file that holds no Ed25519 key, platform::IoError.
ed25519::KeyPair loadRootKey(const QString& fileName);

// The key list published in `updateFolder` (ending with a separator); nothing when there is
// none. Throws SignedTextError for a damaged one, platform::IoError.
std::optional<KeyList> publishedKeyList(const QString& updateFolder);

// `draft` signed by `root` as the version after the published one and put in place beside
// the list, complete or not at all. The published list must be the root's own (its chain
// reaches `root`), so that the root never signs handovers it did not make; with `handOverFrom`
// the old root hands over to `root` first. Returns what was published. Throws as
// loadRootKey and publishedKeyList do, std::runtime_error when the published list is not
// this root's.
KeyList publishKeyList(const QString& updateFolder, KeyList draft, const ed25519::KeyPair& root,
                       const ed25519::KeyPair* handOverFrom = nullptr);

// A short text that tells keys apart at a glance: the first 16 hex digits of the key's
// SHA-256, in groups of four.
QString keyFingerprint(const QByteArray& publicKey);
