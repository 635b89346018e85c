/*
 * Handles the publisher's side of signing. A key is loaded from, or created in, its key file.
 * nextSigningTerms sets the serial one above the larger of the serial published in the folder and
 * the one this console remembered there. listSignatureFor then binds the list's SHA-256 and the
 * manifest text to those terms with the key. The signature and the manifest are each written
 * through a replacing file, committed once all bytes are written.
 */
#include "engine/PublicationSigning.h"

#include "engine/PublicationFiles.h"
#include "engine/Sha256.h"
#include "engine/SignedPublication.h"
#include "engine/ManifestBuilder.h"
#include "platform/FileAccess.h"
#include "store/PathRules.h"
#include "store/RecordFile.h"
#include "store/SeenLists.h"
#include "store/SigningKeyFile.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>

std::optional<ed25519::KeyPair> loadSigningKey(const QString& keyFile)
{
    const std::optional<QByteArray> pem = readSigningKeyFile(keyFile);
    if (!pem)
        return std::nullopt;
    ed25519::KeyPair pair;
    // Only the private key is stored; the public key is derived from it each time.
    pair.privateKey = ed25519::privateKeyFromPem(*pem);
    pair.publicKey = ed25519::publicKeyOf(pair.privateKey);
    return pair;
}

ed25519::KeyPair createSigningKey(const QString& keyFile)
{
    ed25519::KeyPair pair = ed25519::generateKeyPair();
    writeSigningKeyFile(keyFile, ed25519::privateKeyToPem(pair.privateKey));
    return pair;
}

QString publicKeyText(const QByteArray& publicKey) { return QString::fromLatin1(publicKey.toBase64()); }

QByteArray trustedKeysFileText(const QByteArray& publicKey)
{
    return QByteArrayLiteral("# Publishers whose update lists this computer accepts: one public key a line.\n") +
           publicKey.toBase64() + '\n';
}

QByteArray rootTrustedKeysFileText(const QByteArray& rootKey)
{
    return QByteArrayLiteral("# The publisher's root key: this computer accepts update lists signed by the keys it "
                             "names in update.keys.\n") +
           "root " + rootKey.toBase64() + '\n';
}

QByteArray updateListBytes(const std::vector<UpdateRecord>& updates)
{
    // The records' memory as it lies: their count times RecordSize bytes.
    return QByteArray(reinterpret_cast<const char*>(updates.data()),
                      static_cast<qsizetype>(updates.size() * RecordSize));
}

std::int64_t publishedSerial(const QString& updateFolder)
{
    const std::optional<QByteArray> published =
        readPublicationFile(systemPath(listSignatureFileName(updateFolder)), PublicationFile::Signature);
    // No file, or a signature of the first form, which has no serial, counts as 0.
    if (!published || !SignedPublication::isThisForm(*published))
        return 0;
    return SignedPublication::parse(*published).serial;
}

SigningTerms nextSigningTerms(const QString& updateFolder, std::int64_t now, int days, const QString& signedSerials)
{
    // Published 5 and remembered 8 give serial 9; so does a deleted signature (0) with 8
    // remembered.
    const std::int64_t last = std::max(publishedSerial(updateFolder), signedSerial(signedSerials, updateFolder));
    return {last + 1, now + std::int64_t(days) * 24 * 3600};
}

// Beside the key file: its folder plus "signed" and a separator.
QString signedSerialsFolder(const QString& keyFile) { return folderPart(keyFile) + QStringLiteral("signed") + QDir::separator(); }

std::int64_t signedSerial(const QString& signedSerials, const QString& updateFolder)
{
    // No folder given means no memory of serials.
    if (signedSerials.isEmpty())
        return 0;
    const std::optional<SeenList> signedThere = seenListAt(signedSerials, updateFolder);
    return signedThere ? signedThere->serial : 0;
}

void rememberSignedSerial(const QString& signedSerials, const QString& updateFolder, std::int64_t serial)
{
    // The folder and any missing parents are made first; the result of mkpath is not checked.
    QDir().mkpath(signedSerials);
    // Stored as a seen-list entry; signedSerial reads back only its serial, so the digest is all
    // zero and the other parts are empty.
    rememberSeenList(signedSerials, updateFolder, {serial, QByteArray(32, '\0'), 0, {}});
}

QByteArray listSignatureFor(const std::vector<UpdateRecord>& updates, const QString& updateFolder,
                            const ed25519::KeyPair& key)
{
    // The manifest is built from the folder now, and the terms use the current time, the default
    // days and no remembered serials, so the serial follows the published one alone.
    return listSignatureFor(updates, buildManifest(updateFolder, updates), key,
                            nextSigningTerms(updateFolder, QDateTime::currentSecsSinceEpoch()));
}

QByteArray listSignatureFor(const std::vector<UpdateRecord>& updates, const PublicationManifest& manifest,
                            const ed25519::KeyPair& key, const SigningTerms& terms)
{
    SignedPublication signature;
    signature.serial = terms.serial;
    signature.expires = terms.expires;
    // The digest covers exactly the bytes updateListBytes gives for these records.
    signature.listDigest = Sha256::of(updateListBytes(updates));
    signature.manifestText = manifest.toText();
    signature.signWith(key);
    return signature.toBytes();
}

namespace {

void replaceFile(const QString& fileName, const QByteArray& bytes)
{
    // The path limit is checked before the file is opened.
    requireFitsPathLimit(fileName);
    platform::ReplacingFile file(systemPath(fileName));
    file.write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // Committed only after every byte is written, so the file is replaced complete or not at all.
    file.commit();
}

} // namespace

void savePublishedManifest(const PublicationManifest& manifest, const QString& updateFolder)
{
    replaceFile(updateFolder + publishedManifestName(), manifest.toText());
}

QString listSignatureFileName(const QString& updateFolder) { return updateFolder + QStringLiteral("update.sig"); }

void saveListSignature(const QByteArray& bytes, const QString& updateFolder)
{
    replaceFile(listSignatureFileName(updateFolder), bytes);
}
