#pragma once

#include "engine/PublicationManifest.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

// What a client that trusts publishers' keys makes of an update list and its signature.
struct PublicationVerdict {
    enum class Outcome {
        Accepted,  // signed by a trusted key; `manifest` says what may be copied
        OtherList, // the signature is for another list: one of the two is being replaced
        Refused,   // unsigned, damaged, forged or signed by a key not trusted here
    };
    Outcome outcome = Outcome::Refused;
    QString reason; // for Refused and OtherList: what exactly is wrong, for logs and the command line
    PublicationManifest manifest;

    bool accepted() const { return outcome == Outcome::Accepted; }
};

// What the user is told when a list is refused.
QString untrustedListMessage();
// The same with the precise reason after it, for the command line and the history.
QString untrustedListMessage(const PublicationVerdict& verdict);

// Judges the exact bytes of "update.conf" by the bytes of "update.sig" beside it (nothing when
// there is none) and the trusted public keys. Throws CryptoError only when the library fails.
PublicationVerdict verifyPublication(QByteArrayView listBytes, const std::optional<QByteArray>& signatureBytes,
                                     const std::vector<QByteArray>& trustedKeys);
