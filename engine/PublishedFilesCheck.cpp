/*
 * Checks, before a signer that does not export signs, that a publication file exists and that the
 * files a list publishes still match its signed manifest. It does this by rebuilding the manifest
 * from the folder as it is now.
 */
#include "engine/PublishedFilesCheck.h"

#include "engine/ManifestBuilder.h"
#include "engine/PublicationManifest.h"
#include "engine/UpdateError.h"
#include "store/PathRules.h"
#include "store/Records.h"

#include <cstring>
#include <optional>
#include <vector>

QByteArray requiredPublicationFile(const QString& fileName, PublicationFile which)
{
    const std::optional<QByteArray> bytes = readPublicationFile(systemPath(fileName), which);
    if (!bytes)
        throw UpdateError(QStringLiteral("There is no \"%1\": nothing was signed; export the list instead.")
                              .arg(fileName));
    return *bytes;
}

void requireFilesAsSigned(const QString& updateFolder, const QByteArray& listBytes, const QByteArray& manifestText)
{
    // Whole records only: bytes after the last full record are dropped, so a list of 2.5 records
    // gives 2.
    std::vector<UpdateRecord> updates(static_cast<std::size_t>(listBytes.size()) / RecordSize);
    if (!updates.empty())
        std::memcpy(updates.data(), listBytes.constData(), updates.size() * RecordSize);
    const PublicationManifest signedFiles = PublicationManifest::parse(manifestText);
    // firstChange names the first file that differs between the signed manifest and the rebuilt
    // one.
    if (const std::optional<QString> changed = firstChange(signedFiles, buildManifest(updateFolder, updates)))
        throw UntrustedPublication(QStringLiteral("The published file \"%1\" is no longer the one signed; nothing was "
                                                  "signed. Export the list to publish what the folder holds.")
                                       .arg(updateFolder + *changed));
}
