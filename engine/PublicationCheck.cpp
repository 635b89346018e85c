/*
 * Judges an update list's bytes by the signature file beside it, dispatching on the signature's
 * form. The first form carries one signature, whose key must be trusted outright. The second form
 * is accepted through a trusted signer whose signature holds or, failing that, through the online
 * keys of a key list, by threshold and per-program scope. Each path parses first, then checks that
 * the signature names this list, and reads the manifest last. Parse errors become Refused verdicts
 * carrying the exception's text.
 */
#include "engine/PublicationCheck.h"

#include "engine/KeyList.h"
#include "engine/ListSignature.h"
#include "engine/SignedPublication.h"
#include "engine/Sha256.h"
#include "store/Records.h"

#include <algorithm>

namespace {

// Refused verdicts carry an empty manifest and no terms.
PublicationVerdict refused(const QString& reason) { return {PublicationVerdict::Outcome::Refused, reason, {}, {}}; }

} // namespace

QString untrustedListMessage() { return QStringLiteral("The update list is not signed by a publisher this computer trusts"); }

QString untrustedListMessage(const PublicationVerdict& verdict)
{
    // A stale verdict's reason is already the whole message, so the untrusted prefix is not added.
    if (verdict.outcome == PublicationVerdict::Outcome::Stale)
        return verdict.reason;
    return untrustedListMessage() + QStringLiteral(": ") + verdict.reason;
}

namespace {

PublicationVerdict otherList()
{
    return {PublicationVerdict::Outcome::OtherList,
            QStringLiteral("the signature file \"update.sig\" is for another update list."),
            {},
            {}};
}

QString untrustedKey(const QByteArray& key)
{
    return QStringLiteral("it is signed by the key %1, which this computer does not trust.")
        .arg(QString::fromLatin1(key.toBase64()));
}

// Terms are passed only by the second form; a manifest that fails to parse turns even a
// well-signed list into Refused.
PublicationVerdict readManifest(const QByteArray& text, std::optional<ListTerms> terms = std::nullopt)
{
    try {
        return {PublicationVerdict::Outcome::Accepted, {}, PublicationManifest::parse(text), std::move(terms)};
    } catch (const ManifestError& error) {
        return refused(QString::fromStdString(error.what()));
    }
}

PublicationVerdict verifyFirstForm(QByteArrayView listBytes, const QByteArray& signatureBytes,
                                   const TrustedKeys& trusted)
{
    ListSignature signature;
    try {
        signature = ListSignature::parse(signatureBytes);
    } catch (const ListSignatureError& error) {
        return refused(QString::fromStdString(error.what()));
    }
    // Naming is checked before trust, so a signature left over for another list reads as OtherList
    // rather than as an untrusted key.
    if (!signature.names(listBytes))
        return otherList();
    if (std::find(trusted.keys.begin(), trusted.keys.end(), signature.publicKey) == trusted.keys.end())
        return refused(untrustedKey(signature.publicKey));
    if (!signature.matches(listBytes))
        return refused(QStringLiteral("its signature does not match the list and the files it names."));
    return readManifest(signature.manifestText);
}

// The names of the programs the list's records publish, as their bytes.
std::vector<QByteArray> programsOf(QByteArrayView listBytes)
{
    std::vector<QByteArray> names;
    // Only whole records are read; trailing bytes shorter than RecordSize are skipped. Byte 4 of a
    // record gives the name's length and the name starts at byte 5.
    for (qsizetype at = 0; at + qsizetype(RecordSize) <= listBytes.size(); at += qsizetype(RecordSize)) {
        const auto length = static_cast<unsigned char>(listBytes[at + 4]);
        names.emplace_back(listBytes.data() + at + 5, std::min<qsizetype>(length, 255));
    }
    return names;
}

QString shownKey(const QByteArray& key) { return QString::fromLatin1(key.toBase64()); }

// A list signed by online keys the root named: enough of them, unexpired, each for the
// programs it may sign. The signatures are checked before the manifest is read.
PublicationVerdict verifyByKeyList(QByteArrayView listBytes, const SignedPublication& signature,
                                   const SigningAuthority& authority)
{
    const KeyList& keyList = *authority.keyList;
    std::vector<const KeyList::Key*> usable;
    QString why;
    // Only the last rejected signer's reason is kept; it is shown only when no signer is usable at
    // all.
    for (const SignedPublication::Signer& signer : signature.signers) {
        const KeyList::Key* key = keyList.find(signer.publicKey);
        if (!key)
            why = QStringLiteral("it is signed by the key %1, which the key list (version %2) does not name.")
                      .arg(shownKey(signer.publicKey))
                      .arg(keyList.version);
        else if (authority.now >= key->expires)
            why = QStringLiteral("it is signed by the key %1, which expired on %2.")
                      .arg(shownKey(signer.publicKey), shownTime(key->expires));
        else
            usable.push_back(key);
    }
    if (usable.empty())
        return refused(why);
    const std::vector<QByteArray> good = signature.goodSigners();
    // Listed, unexpired keys whose signature does not hold over the signed bytes are dropped.
    std::erase_if(usable, [&](const KeyList::Key* key) {
        return std::find(good.begin(), good.end(), key->publicKey) == good.end();
    });
    if (usable.empty())
        return refused(QStringLiteral("its signature does not match the list and the files it names."));
    PublicationVerdict verdict = readManifest(
        signature.manifestText, ListTerms{signature.serial, signature.expires, Sha256::of(signature.signedBytes())});
    if (!verdict.accepted())
        return verdict;
    // Programs named by the list's records and by the manifest must each reach the threshold; a
    // program named in both is checked twice, with the same result.
    std::vector<QByteArray> programs = programsOf(listBytes);
    for (const auto& [program, files] : verdict.manifest.programs())
        programs.push_back(program);
    for (const QByteArray& program : programs) {
        // For example, with threshold 2, key A scoped to X and key B scoped to X and Y, X counts 2
        // and passes, while Y counts 1 and is refused as carrying 1 of the 2 signatures.
        const auto count = std::count_if(usable.begin(), usable.end(), [&](const KeyList::Key* key) {
            return key->maySign(program);
        });
        if (count >= keyList.threshold)
            continue;
        // With a threshold of 1 the count was 0, so the first usable key is named, though others
        // may have been usable too.
        if (keyList.threshold == 1)
            return refused(QStringLiteral("it is signed by the key %1, which may not sign the program \"%2\".")
                               .arg(shownKey(usable.front()->publicKey), QString::fromUtf8(program)));
        return refused(QStringLiteral("the program \"%1\" carries %2 of the %3 signatures the key list asks for.")
                           .arg(QString::fromUtf8(program))
                           .arg(count)
                           .arg(keyList.threshold));
    }
    return verdict;
}

PublicationVerdict verifySecondForm(QByteArrayView listBytes, const QByteArray& signatureBytes,
                                    const TrustedKeys& trusted, const SigningAuthority& authority)
{
    SignedPublication signature;
    try {
        signature = SignedPublication::parse(signatureBytes);
    } catch (const SignedTextError& error) {
        return refused(QString::fromStdString(error.what()));
    }
    if (!signature.names(listBytes))
        return otherList();
    // Only the first signer whose key is trusted outright is examined; its failing signature
    // refuses the list without trying other signers.
    const auto trustedSigner = std::find_if(signature.signers.begin(), signature.signers.end(), [&](const auto& signer) {
        return std::find(trusted.keys.begin(), trusted.keys.end(), signer.publicKey) != trusted.keys.end();
    });
    if (trustedSigner == signature.signers.end()) {
        // With no outright-trusted signer, the key list decides when the authority has one;
        // otherwise the first signer's key is reported.
        if (authority.keyList)
            return verifyByKeyList(listBytes, signature, authority);
        return refused(untrustedKey(signature.signers.front().publicKey));
    }
    const std::vector<QByteArray> good = signature.goodSigners();
    if (std::find(good.begin(), good.end(), trustedSigner->publicKey) == good.end())
        return refused(QStringLiteral("its signature does not match the list and the files it names."));
    return readManifest(signature.manifestText,
                        ListTerms{signature.serial, signature.expires, Sha256::of(signature.signedBytes())});
}

} // namespace

PublicationVerdict verifyPublication(QByteArrayView listBytes, const std::optional<QByteArray>& signatureBytes,
                                     const TrustedKeys& trusted, const SigningAuthority& authority)
{
    if (!signatureBytes)
        return refused(QStringLiteral("there is no signature file \"update.sig\" beside it."));
    // Anything not recognised as the second form is parsed as the first, whose parser reports
    // damaged bytes.
    if (SignedPublication::isThisForm(*signatureBytes))
        return verifySecondForm(listBytes, *signatureBytes, trusted, authority);
    return verifyFirstForm(listBytes, *signatureBytes, trusted);
}

PublicationVerdict verifyPublication(QByteArrayView listBytes, const std::optional<QByteArray>& signatureBytes,
                                     const std::vector<QByteArray>& trustedKeys)
{
    // This overload passes no signing authority, so its key list is null and only keys trusted
    // outright can accept a list.
    TrustedKeys trusted;
    trusted.keys = trustedKeys;
    trusted.required = true;
    return verifyPublication(listBytes, signatureBytes, trusted);
}
