/*
 * Loads the offline root key and reads and publishes the key list file in an update folder.
 * publishKeyList first reads the published list through publishedKeyList and refuses to sign
 * unless its chain reaches the signing owner. It then carries the published handovers forward,
 * raises the version, records a handover if one is asked for, signs with the root and replaces the
 * file whole. keyFingerprint gives the short text used to name a key in messages.
 */
#include "engine/KeyListPublishing.h"

#include "engine/PublicationFiles.h"
#include "engine/PublicationSigning.h"
#include "engine/Sha256.h"
#include "store/PathRules.h"
#include "store/SigningKeyFile.h"
#include "store/SmallFile.h"

#include <stdexcept>

ed25519::KeyPair loadRootKey(const QString& fileName)
{
    const std::optional<ed25519::KeyPair> key = loadSigningKey(fileName);
    if (!key)
        throw SigningKeyFileError(QStringLiteral("There is no root key \"%1\".").arg(fileName).toStdString());
    return *key;
}

std::optional<KeyList> publishedKeyList(const QString& updateFolder)
{
    const QString fileName = updateFolder + QString::fromLatin1(fileNameOf(PublicationFile::KeyList));
    const std::optional<QByteArray> bytes = readPublicationFile(systemPath(fileName), PublicationFile::KeyList);
    if (!bytes)
        return std::nullopt;
    return KeyList::parse(*bytes);
}

KeyList publishKeyList(const QString& updateFolder, KeyList draft, const ed25519::KeyPair& root,
                       const ed25519::KeyPair* handOverFrom)
{
    const std::optional<KeyList> published = publishedKeyList(updateFolder);
    // With a handover, it is the old root's chain that is extended, so the published list must
    // reach the old root; otherwise it must reach `root` itself.
    const ed25519::KeyPair& owner = handOverFrom ? *handOverFrom : root;
    if (published && !published->trustedFrom(owner.publicKey))
        throw std::runtime_error(
            QStringLiteral("The key list published in \"%1\" is not signed by the root key %2 (or has been changed): "
                           "nothing was signed. Sign with the root key that signed it.")
                .arg(updateFolder, keyFingerprint(owner.publicKey))
                .toStdString());
    // The draft's own handovers are replaced by the published ones, so a draft cannot rewrite the
    // chain. The version is 1 when nothing is published, else one more than the published one
    // (version 4 becomes 5).
    draft.handovers = published ? published->handovers : std::vector<KeyList::Handover>{};
    draft.version = published ? published->version + 1 : 1;
    // The handover is added before signWith so that the root's signature also covers it.
    if (handOverFrom)
        draft.handOver(*handOverFrom, root.publicKey);
    draft.signWith(root);
    replaceSmallFile(updateFolder + QString::fromLatin1(fileNameOf(PublicationFile::KeyList)), draft.toBytes());
    return draft;
}

QString keyFingerprint(const QByteArray& publicKey)
{
    // Of the 64 hex digits of the digest, the first 16 are kept and shown as four groups of four,
    // 19 characters in all.
    const QByteArray hex = Sha256::of(publicKey).toHex().left(16);
    return QString::fromLatin1(hex.left(4) + ' ' + hex.mid(4, 4) + ' ' + hex.mid(8, 4) + ' ' + hex.mid(12, 4));
}
