#pragma once

#include "engine/Ed25519.h"
#include "engine/SignedText.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <vector>

// "update.sig" as exports write it: the list it signs by digest, a serial that every new
// signing raises and an expiry, so that a client refuses a list older than one it has seen
// and one nobody renewed; the manifest of the published files; one signature or more.
// Text form (every line ends with a line feed):
//   Updater signed list 2
//   serial NUMBER            (1 to 2^53, no leading zeros)
//   expires TIME             (UTC, 2027-01-31T12:00:00Z)
//   list SHA256-HEX          (of the exact bytes of "update.conf")
//   manifest LENGTH
//   (LENGTH bytes of manifest text)
//   signature KEY SIGNATURE  (base64 of 32 and of 64 bytes; one line per signer)
// Each signature is Ed25519 over every byte before the first "signature" line.
struct SignedPublication {
    struct Signer {
        QByteArray publicKey; // 32 bytes
        QByteArray signature; // 64 bytes
    };

    std::int64_t serial = 0;
    std::int64_t expires = 0; // seconds since 1970, UTC
    QByteArray listDigest;    // 32 bytes
    // The manifest as signed. It is read (PublicationManifest::parse) only once a signature
    // is known to be good: a forger's text costs no more than its hashing.
    QByteArray manifestText;
    std::vector<Signer> signers;

    // The bytes every signer signs.
    QByteArray signedBytes() const;
    // Adds the signature of `key` over signedBytes(). Throws CryptoError.
    void signWith(const ed25519::KeyPair& key);
    QByteArray toBytes() const;

    // Whether `bytes` begin as this form does (rather than as the first form, ListSignature).
    static bool isThisForm(QByteArrayView bytes);
    // The strict reading of toBytes(), the manifest text left unread: anything else throws
    // SignedTextError.
    static SignedPublication parse(const QByteArray& bytes);

    // Whether this signature is for the list of these bytes.
    bool names(QByteArrayView listBytes) const;
    // The keys whose signature holds over signedBytes().
    std::vector<QByteArray> goodSigners() const;
};
