#pragma once

#include "engine/Ed25519.h"
#include "engine/PublicationManifest.h"
#include "store/Records.h"
#include "store/SigningSettings.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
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
// The content of a "trusted-keys" file that trusts a root key.
QByteArray rootTrustedKeysFileText(const QByteArray& rootKey);

// The exact bytes saveUpdateList writes for `updates`.
QByteArray updateListBytes(const std::vector<UpdateRecord>& updates);

// How new a signing is: its serial and when the list expires.
struct SigningTerms {
    std::int64_t serial = 1;
    std::int64_t expires = 0; // seconds since 1970, UTC
};

// The serial of the signature published in `updateFolder` now: 0 when there is none or it
// is of the first form, which has none. Every computer that exports there takes the next
// serial from it, so that serials grow across consoles and machines. Throws SignedTextError
// for a signature file that cannot be read as one (the next serial would be a guess), and
// platform::IoError.
std::int64_t publishedSerial(const QString& updateFolder);
// The next signing in `updateFolder`: one above the published serial (or above the serial this
// console last signed there, remembered in `signedSerials`, when that is higher: a signature
// deleted from the share must not send the serial back to where every client refuses it),
// expiring `days` days after `now` (seconds since 1970).
SigningTerms nextSigningTerms(const QString& updateFolder, std::int64_t now, int days = DefaultExpiryDays,
                              const QString& signedSerials = {});

// Where a console remembers the serials it signed, per update folder: beside its signing key.
QString signedSerialsFolder(const QString& keyFile);
// The serial this console last signed in `updateFolder`; 0 when none. Throws as seenListAt does.
std::int64_t signedSerial(const QString& signedSerials, const QString& updateFolder);
// Remembers `serial` as signed in `updateFolder`, complete or not at all. Throws platform::IoError.
void rememberSignedSerial(const QString& signedSerials, const QString& updateFolder, std::int64_t serial);

// "update.sig" for the list `updates` published in `updateFolder` (ending with a separator):
// the manifest of its program subfolders, signed with `key` under the folder's next terms.
// Throws as buildManifest and nextSigningTerms do.
QByteArray listSignatureFor(const std::vector<UpdateRecord>& updates, const QString& updateFolder,
                            const ed25519::KeyPair& key);

// The same for a manifest built already, so that an export reads the published files once.
QByteArray listSignatureFor(const std::vector<UpdateRecord>& updates, const PublicationManifest& manifest,
                            const ed25519::KeyPair& key, const SigningTerms& terms);

// Replaces "update.manifest" in `updateFolder` by the text of `manifest`, complete or not at
// all. Clients of a web server learn from it which files an update downloads.
void savePublishedManifest(const PublicationManifest& manifest, const QString& updateFolder);

// Replaces "update.sig" in `updateFolder` by `bytes`, complete or not at all.
void saveListSignature(const QByteArray& bytes, const QString& updateFolder);
QString listSignatureFileName(const QString& updateFolder);
