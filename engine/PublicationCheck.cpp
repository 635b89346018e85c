#include "engine/PublicationCheck.h"

#include "engine/ListSignature.h"

#include <algorithm>

namespace {

PublicationVerdict refused(const QString& reason) { return {PublicationVerdict::Outcome::Refused, reason, {}}; }

} // namespace

QString untrustedListMessage() { return QStringLiteral("The update list is not signed by a publisher this computer trusts"); }

QString untrustedListMessage(const PublicationVerdict& verdict)
{
    return untrustedListMessage() + QStringLiteral(": ") + verdict.reason;
}

PublicationVerdict verifyPublication(QByteArrayView listBytes, const std::optional<QByteArray>& signatureBytes,
                                     const std::vector<QByteArray>& trustedKeys)
{
    if (!signatureBytes)
        return refused(QStringLiteral("there is no signature file \"update.sig\" beside it."));
    ListSignature signature;
    try {
        signature = ListSignature::parse(*signatureBytes);
    } catch (const ListSignatureError& error) {
        return refused(QString::fromStdString(error.what()));
    }
    if (!signature.names(listBytes))
        return {PublicationVerdict::Outcome::OtherList,
                QStringLiteral("the signature file \"update.sig\" is for another update list."),
                {}};
    if (std::find(trustedKeys.begin(), trustedKeys.end(), signature.publicKey) == trustedKeys.end())
        return refused(QStringLiteral("it is signed by the key %1, which this computer does not trust.")
                           .arg(QString::fromLatin1(signature.publicKey.toBase64())));
    if (!signature.matches(listBytes))
        return refused(QStringLiteral("its signature does not match the list and the files it names."));
    try {
        return {PublicationVerdict::Outcome::Accepted, {}, PublicationManifest::parse(signature.manifestText)};
    } catch (const ManifestError& error) {
        return refused(QString::fromStdString(error.what()));
    }
}
