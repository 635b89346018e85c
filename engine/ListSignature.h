#pragma once

#include "engine/PublicationManifest.h"
#include "engine/SignedText.h"

#include <QByteArray>
#include <QByteArrayView>


// "update.sig" as the first signing clients wrote it, still read from publishers that write
// no other: written beside "update.conf" by a publisher who signs: which list it signs
// (the SHA-256 of the exact bytes of "update.conf"), the signer's public key, the signature,
// and the manifest of the published files. The signature covers the exact bytes of
// "update.conf" and of the manifest text. Text form:
//   Updater signed list 1
//   list SHA256-HEX
//   key BASE64 (32 bytes)
//   signature BASE64 (64 bytes)
//   manifest LENGTH
//   (LENGTH bytes of manifest text)
struct ListSignature {
    QByteArray listDigest; // 32 bytes
    QByteArray publicKey;  // 32 bytes
    QByteArray signature;  // 64 bytes
    // The manifest as signed. It is read (PublicationManifest::parse) only once the signature
    // is known to be good: a forger's text costs no more than its hashing.
    QByteArray manifestText;

    // Signs `listBytes` with the manifest. Throws CryptoError.
    static ListSignature create(QByteArrayView listBytes, const PublicationManifest& manifest,
                                const QByteArray& privateKey, const QByteArray& publicKey);
    QByteArray toBytes() const;
    // The strict reading of toBytes(), the manifest text left unread: anything else throws
    // ListSignatureError.
    static ListSignature parse(const QByteArray& bytes);

    // Whether this signature is for the list of these bytes.
    bool names(QByteArrayView listBytes) const;
    // Whether the signature matches the list bytes and the manifest under publicKey.
    bool matches(QByteArrayView listBytes) const;
};

// The bytes that are signed: a fixed opening, the length of the list, the list, the manifest.
QByteArray signedMessage(QByteArrayView listBytes, QByteArrayView manifestText);

// A signature file that breaks a rule of its form.
using ListSignatureError = SignedTextError;
