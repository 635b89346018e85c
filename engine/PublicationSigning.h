#pragma once

#include "engine/Ed25519.h"
#include "engine/PublicationManifest.h"
#include "store/Records.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The publisher's side: the signing key in the administrator's configuration folder and the
// "update.sig" written beside "update.conf".

// The key pair of the key file `keyFile` (see signingKeyFileName); nothing when there is
// none. Throws SigningKeyFileError for a file others may read, CryptoError for a file that
// holds no Ed25519 key, platform::IoError when it cannot be read.
std::optional<ed25519::KeyPair> loadSigningKey(const QString& keyFile);

// Creates a new key pair in `keyFile`, readable by its owner alone, and returns it. Throws
// SigningKeyFileError when there is a key already.
ed25519::KeyPair createSigningKey(const QString& keyFile);

// The public key as the short text clients are given (base64), and the content of a
// "trusted-keys" file that trusts it.
QString publicKeyText(const QByteArray& publicKey);
QByteArray trustedKeysFileText(const QByteArray& publicKey);

// The exact bytes saveUpdateList writes for `updates`.
QByteArray updateListBytes(const std::vector<UpdateRecord>& updates);

// "update.sig" for the list `updates` published in `updateFolder` (ending with a separator):
// the manifest of its program subfolders, signed with `key`. Throws as buildManifest does.
QByteArray listSignatureFor(const std::vector<UpdateRecord>& updates, const QString& updateFolder,
                            const ed25519::KeyPair& key);

// The same for a manifest built already, so that an export reads the published files once.
QByteArray listSignatureFor(const std::vector<UpdateRecord>& updates, const PublicationManifest& manifest,
                            const ed25519::KeyPair& key);

// Replaces "update.manifest" in `updateFolder` by the text of `manifest`, complete or not at
// all. Clients of a web server learn from it which files an update downloads.
void savePublishedManifest(const PublicationManifest& manifest, const QString& updateFolder);

// Replaces "update.sig" in `updateFolder` by `bytes`, complete or not at all.
void saveListSignature(const QByteArray& bytes, const QString& updateFolder);
QString listSignatureFileName(const QString& updateFolder);
