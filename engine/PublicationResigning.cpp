/*
 * Renews the signature of an unchanged publication with the same key. Under a SigningTurn for the
 * folder, it reads the list and the signature, confirms that the signature is this key's for this
 * very list, and hashes the published files against the signed manifest. It then raises the
 * serial, sets the expiry and leaves this key as the only signer. The new signature is written
 * only if the list still has the bytes first read.
 */
#include "engine/PublicationResigning.h"

#include "engine/ListSignature.h"
#include "engine/PublicationFiles.h"
#include "engine/PublicationSigning.h"
#include "engine/PublishedFilesCheck.h"
#include "engine/SignedPublication.h"
#include "engine/SigningTurn.h"
#include "engine/UpdateError.h"
#include "store/PathRules.h"

#include <algorithm>

namespace {

// The signature as published, whichever form, once it is known to be this key's for this list.
SignedPublication publishedSignature(const QByteArray& bytes, const QByteArray& list, const ed25519::KeyPair& key,
                                     const QString& fileName)
{
    SignedPublication published;
    bool byThisKey = false;
    if (SignedPublication::isThisForm(bytes)) {
        published = SignedPublication::parse(bytes);
        const std::vector<QByteArray> good = published.goodSigners();
        // This key must be among the signers whose signatures hold, and the signature must name
        // this list.
        byThisKey = std::find(good.begin(), good.end(), key.publicKey) != good.end() && published.names(list);
    } else {
        const ListSignature first = ListSignature::parse(bytes);
        // The first form has one key: it must be this one, and the signature must name and match
        // the list.
        byThisKey = first.publicKey == key.publicKey && first.names(list) && first.matches(list);
        // Its digest and manifest are carried into the other form, which the renewal writes.
        published.listDigest = first.listDigest;
        published.manifestText = first.manifestText;
    }
    // Whoever may write to the folder could put a list of their own there: signing it again
    // would make it genuine.
    if (!byThisKey)
        throw UntrustedPublication(QStringLiteral("\"%1\" is not this key's signature of the update list beside it; "
                                                  "nothing was signed again. Export the list to sign it.")
                                       .arg(fileName));
    return published;
}

} // namespace

std::int64_t resignPublication(const QString& updateFolder, const ed25519::KeyPair& key, std::int64_t now, int days,
                               std::int64_t signedBefore)
{
    // The turn lives until the function returns or throws.
    const SigningTurn turn(updateFolder);
    const QString listName = updateFolder + QString::fromLatin1(fileNameOf(PublicationFile::List));
    const QString signatureName = listSignatureFileName(updateFolder);
    const QByteArray list = requiredPublicationFile(listName, PublicationFile::List);
    SignedPublication renewed = publishedSignature(requiredPublicationFile(signatureName, PublicationFile::Signature),
                                                   list, key, signatureName);
    requireFilesAsSigned(updateFolder, list, renewed.manifestText);
    // A published serial of 7 with signedBefore 0 gives 8; with signedBefore 9 it gives 10.
    renewed.serial = std::max(renewed.serial, signedBefore) + 1;
    // Computed in 64 bits: 30 days adds 2592000 seconds.
    renewed.expires = now + std::int64_t(days) * 24 * 3600;
    // Earlier signers signed the old serial and expiry, so only this key signs the new terms.
    renewed.signers.clear();
    renewed.signWith(key);
    // The list may have been replaced while the files were read.
    if (requiredPublicationFile(listName, PublicationFile::List) != list)
        throw UpdateError(QStringLiteral("The update list \"%1\" changed while it was being signed again; nothing was "
                                         "signed.")
                              .arg(listName));
    saveListSignature(renewed.toBytes(), updateFolder);
    return renewed.serial;
}
