#include "engine/PublicationResigning.h"

#include "engine/ListSignature.h"
#include "engine/ManifestBuilder.h"
#include "engine/PublicationFiles.h"
#include "engine/PublicationSigning.h"
#include "engine/SignedPublication.h"
#include "engine/UpdateError.h"
#include "store/PathRules.h"

#include <algorithm>
#include <cstring>

namespace {

QByteArray required(const QString& fileName, PublicationFile which)
{
    const std::optional<QByteArray> bytes = readPublicationFile(systemPath(fileName), which);
    if (!bytes)
        throw UpdateError(QStringLiteral("There is no \"%1\": nothing was signed again; export the list instead.")
                              .arg(fileName));
    return *bytes;
}

// The signature as published, whichever form, once it is known to be this key's for this list.
SignedPublication publishedSignature(const QByteArray& bytes, const QByteArray& list, const ed25519::KeyPair& key,
                                     const QString& fileName)
{
    SignedPublication published;
    bool byThisKey = false;
    if (SignedPublication::isThisForm(bytes)) {
        published = SignedPublication::parse(bytes);
        const std::vector<QByteArray> good = published.goodSigners();
        byThisKey = std::find(good.begin(), good.end(), key.publicKey) != good.end() && published.names(list);
    } else {
        const ListSignature first = ListSignature::parse(bytes);
        byThisKey = first.publicKey == key.publicKey && first.names(list) && first.matches(list);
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
    const QString listName = updateFolder + QString::fromLatin1(fileNameOf(PublicationFile::List));
    const QString signatureName = listSignatureFileName(updateFolder);
    const QByteArray list = required(listName, PublicationFile::List);
    SignedPublication renewed = publishedSignature(required(signatureName, PublicationFile::Signature), list, key,
                                                   signatureName);
    std::vector<UpdateRecord> updates(static_cast<std::size_t>(list.size()) / RecordSize);
    if (!updates.empty())
        std::memcpy(updates.data(), list.constData(), updates.size() * RecordSize);
    const PublicationManifest signedFiles = PublicationManifest::parse(renewed.manifestText);
    if (const std::optional<QString> changed = firstChange(signedFiles, buildManifest(updateFolder, updates)))
        throw UntrustedPublication(QStringLiteral("The published file \"%1\" is no longer the one signed; nothing was "
                                                  "signed again. Export the list to publish what the folder holds.")
                                       .arg(updateFolder + *changed));
    renewed.serial = std::max(renewed.serial, signedBefore) + 1;
    renewed.expires = now + std::int64_t(days) * 24 * 3600;
    renewed.signers.clear();
    renewed.signWith(key);
    // The list may have been replaced while the files were read.
    if (required(listName, PublicationFile::List) != list)
        throw UpdateError(QStringLiteral("The update list \"%1\" changed while it was being signed again; nothing was "
                                         "signed.")
                              .arg(listName));
    saveListSignature(renewed.toBytes(), updateFolder);
    return renewed.serial;
}
