#pragma once

#include "engine/PublicationFiles.h"

#include <QByteArray>
#include <QString>

// What a signer that does not export (--resign, --cosign) checks in the update folder before
// it signs: that there is a publication, and that its files are still the ones signed.

// The bytes of `fileName`, one of the publication's files. Throws UpdateError when there is
// none (nothing to sign: an export comes first), platform::IoError.
QByteArray requiredPublicationFile(const QString& fileName, PublicationFile which);

// Hashes every file the list `listBytes` publishes in `updateFolder` and holds them against
// the signed manifest `manifestText`. Throws UntrustedPublication naming the first file that
// is no longer the one signed (or was added), platform::IoError.
void requireFilesAsSigned(const QString& updateFolder, const QByteArray& listBytes, const QByteArray& manifestText);
