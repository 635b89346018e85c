/*
 * Builds one warning line for each key of the list whose expiry is under a week away or already
 * past.
 */
#include "engine/KeyExpiryWarnings.h"

#include "engine/KeyListPublishing.h"
#include "engine/SignedText.h"

QStringList keyExpiryWarnings(const std::optional<KeyList>& keyList, const QByteArray& ownKey, std::int64_t now)
{
    QStringList warnings;
    if (!keyList)
        return warnings;
    for (const KeyList::Key& key : keyList->keys) {
        // A key expiring at now plus 6 days is under a week away and is warned of as "expires". At
        // now plus exactly 7 days it is not yet warned of.
        if (key.expires - now >= KeyExpiryWarningSeconds)
            continue;
        const QString whose = key.publicKey == ownKey ? QStringLiteral("This console's signing key")
                                                      : QStringLiteral("The signing key");
        const QString when = now >= key.expires ? QStringLiteral("expired") : QStringLiteral("expires");
        warnings << QStringLiteral("Warning: %1 %2 %3 on %4 in the key list \"update.keys\" (version %5); clients "
                                   "refuse what it signs from then on. Extend it with the root key, or rotate it.")
                        .arg(whose, keyFingerprint(key.publicKey), when, shownTime(key.expires))
                        .arg(keyList->version);
    }
    return warnings;
}
