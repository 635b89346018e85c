#pragma once

#include "engine/PublicationManifest.h"
#include "platform/FileStamp.h"
#include "store/InstalledFiles.h"

#include <functional>
#include <optional>
#include <string>

// Whether the installed file at `path` already holds the published file `published`, so that
// the update need neither read it from the update folder nor replace it; `recorded` is what
// the last update recorded of it (nullptr: nothing known, and the file is copied). Returns
// the file's stamp when it is kept. A file whose stamp is no longer the recorded one is read
// and hashed here, and kept only when its digest is the published one. `stopRequested` is
// asked between the blocks of that read. Throws platform::IoError when the file cannot be
// read.
std::optional<platform::FileStamp> keptAsPublished(const std::string& path, const PublishedFile& published,
                                                   const InstalledFile* recorded,
                                                   const std::function<bool()>& stopRequested = {});

// The SHA-256 of the file at `path`, with its stamp as it was all along; nothing when it
// changed while it was read (or `stopRequested` said so). Throws platform::IoError.
struct HashedFile {
    platform::FileStamp stamp;
    QByteArray sha256;
};
std::optional<HashedFile> hashedFile(const std::string& path, const std::function<bool()>& stopRequested = {});
