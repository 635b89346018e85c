#include "engine/PublicationCosigning.h"

#include "engine/KeyListPublishing.h"
#include "engine/PublicationFiles.h"
#include "engine/PublicationSigning.h"
#include "engine/PublishedFilesCheck.h"
#include "engine/SignedText.h"
#include "engine/SigningTurn.h"
#include "engine/UpdateError.h"
#include "platform/BusyRetry.h"

#include <algorithm>

namespace {

// A client reading "update.sig" at that moment holds it open on a share; it lets go within
// milliseconds.
constexpr std::chrono::milliseconds ReplaceRetryFor{3000};

[[noreturn]] void refuse(const QString& why)
{
    throw UntrustedPublication(why + QStringLiteral(" Nothing was signed."));
}

// The key list's own word on `key`: the list must hold together (every handover and the
// last root's signature), though which root the clients trust only they know.
const KeyList& keyListNaming(const std::optional<KeyList>& keyList, const QString& updateFolder,
                             const ed25519::KeyPair& key, std::int64_t now)
{
    if (!keyList)
        refuse(QStringLiteral("There is no key list \"update.keys\" in \"%1\": a further signature counts only where "
                              "a root key's list names the key.")
                   .arg(updateFolder));
    if (!keyList->trustedFrom(keyList->chain().front()))
        refuse(QStringLiteral("The signature of the key list \"update.keys\" in \"%1\" does not hold.").arg(updateFolder));
    const KeyList::Key* listed = keyList->find(key.publicKey);
    if (!listed)
        refuse(QStringLiteral("The key list \"update.keys\" (version %1) does not name this signing key (%2).")
                   .arg(keyList->version)
                   .arg(keyFingerprint(key.publicKey)));
    if (now >= listed->expires)
        refuse(QStringLiteral("This signing key (%1) expired on %2 in the key list \"update.keys\" (version %3).")
                   .arg(keyFingerprint(key.publicKey), shownTime(listed->expires))
                   .arg(keyList->version));
    return *keyList;
}

} // namespace

Cosigning cosignPublication(const QString& updateFolder, const ed25519::KeyPair& key, std::int64_t now)
{
    // Two administrators co-signing at once would each append to the bytes they read, and
    // the second replacement would drop the first's signature.
    const SigningTurn turn(updateFolder);
    const QString listName = updateFolder + QString::fromLatin1(fileNameOf(PublicationFile::List));
    const QString signatureName = listSignatureFileName(updateFolder);
    const QByteArray list = requiredPublicationFile(listName, PublicationFile::List);
    const QByteArray signatureBytes = requiredPublicationFile(signatureName, PublicationFile::Signature);
    if (!SignedPublication::isThisForm(signatureBytes))
        refuse(QStringLiteral("\"%1\" is in the first signing form, which holds one signature. Export the list "
                              "to sign it in the current form.")
                   .arg(signatureName));
    Cosigning result;
    result.publication = SignedPublication::parse(signatureBytes);
    SignedPublication& publication = result.publication;
    if (!publication.names(list))
        refuse(QStringLiteral("\"%1\" does not sign the update list beside it.").arg(signatureName));
    const auto signedAlready = [&](const SignedPublication::Signer& signer) { return signer.publicKey == key.publicKey; };
    if (std::any_of(publication.signers.begin(), publication.signers.end(), signedAlready))
        refuse(QStringLiteral("\"%1\" carries this key's signature (%2) already.")
                   .arg(signatureName, keyFingerprint(key.publicKey)));
    // A signature added beside a forged one would lend it weight.
    if (publication.goodSigners().size() != publication.signers.size())
        refuse(QStringLiteral("A signature in \"%1\" does not hold over what it signs.").arg(signatureName));
    result.threshold = keyListNaming(publishedKeyList(updateFolder), updateFolder, key, now).threshold;
    requireFilesAsSigned(updateFolder, list, publication.manifestText);

    publication.signWith(key);
    // Appended to the bytes as read, so that what the others signed stays byte for byte.
    const QByteArray cosigned = signatureBytes + "signature " + publication.signers.back().publicKey.toBase64() + ' ' +
                                publication.signers.back().signature.toBase64() + '\n';
    // A file with the most signatures a client reads takes no more.
    SignedPublication::parse(cosigned);
    // An export or a copy that does not wait for the turn may have replaced either file
    // while the published files were read.
    if (requiredPublicationFile(listName, PublicationFile::List) != list ||
        requiredPublicationFile(signatureName, PublicationFile::Signature) != signatureBytes)
        throw UpdateError(QStringLiteral("The publication in \"%1\" changed while it was being signed; nothing was "
                                         "signed. Run the signing again.")
                              .arg(updateFolder));
    platform::retryWhileBusy([&] { saveListSignature(cosigned, updateFolder); }, ReplaceRetryFor);
    return result;
}
