#pragma once

#include "engine/PublicationManifest.h"
#include "store/TrustedKeys.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// What a signature of the second form says besides the list: how new it is.
struct ListTerms {
    std::int64_t serial = 0;
    std::int64_t expires = 0; // seconds since 1970, UTC
    QByteArray digest;        // SHA-256 of the signed bytes: what "the same serial" must match
};

// What a client that trusts publishers' keys makes of an update list and its signature.
struct PublicationVerdict {
    enum class Outcome {
        Accepted,  // signed by a trusted key; `manifest` says what may be copied
        OtherList, // the signature is for another list: one of the two is being replaced
        Refused,   // unsigned, damaged, forged or signed by a key not trusted here
        Stale,     // genuine, but older than one seen here or expired: `reason` is the whole message
    };
    Outcome outcome = Outcome::Refused;
    QString reason; // for Refused and OtherList: what exactly is wrong, for logs and the command line
    PublicationManifest manifest;
    std::optional<ListTerms> terms; // of an accepted list in the second form

    bool accepted() const { return outcome == Outcome::Accepted; }
};

// What the user is told when a list is refused.
QString untrustedListMessage();
// The same with the precise reason after it, for the command line and the history.
QString untrustedListMessage(const PublicationVerdict& verdict);

struct KeyList;

// Who may sign besides the keys trusted outright: the online keys of a key list this
// computer accepted from a root it trusts, judged at `now` (seconds since 1970, UTC).
struct SigningAuthority {
    const KeyList* keyList = nullptr;
    std::int64_t now = 0;
};

// Judges the exact bytes of "update.conf" by the bytes of "update.sig" beside it (nothing when
// there is none), the trusted public keys and `authority`: whether it is genuine, not whether
// it is new. Throws CryptoError only when the library fails.
PublicationVerdict verifyPublication(QByteArrayView listBytes, const std::optional<QByteArray>& signatureBytes,
                                     const TrustedKeys& trusted, const SigningAuthority& authority = {});
PublicationVerdict verifyPublication(QByteArrayView listBytes, const std::optional<QByteArray>& signatureBytes,
                                     const std::vector<QByteArray>& trustedKeys);
