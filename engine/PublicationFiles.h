#pragma once

#include "platform/web/WebClient.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

// The files a publication keeps beside its program subfolders. Each has a size beyond which
// it is refused before it is read, wherever it is read (the check, the update, a share, a
// web server): whoever may write to a share could otherwise cost every client its memory
// and minutes of work with one large file.
enum class PublicationFile {
    List,      // "update.conf"
    Manifest,  // "update.manifest"
    Signature, // "update.sig", which carries a manifest too
    KeyList,   // "update.keys", the online keys a root key names
};

const char* fileNameOf(PublicationFile file);
std::int64_t sizeCapOf(PublicationFile file);

// The whole file at `path`; nothing when there is none. Throws platform::IoError when it
// cannot be read or is larger than its cap (then nothing of it is read).
std::optional<QByteArray> readPublicationFile(const std::string& path, PublicationFile file);

// The file of the web location `location` (ending with "/"), asked for only if changed
// since `since`, and refused when its body is larger than its cap. Throws web::WebError.
web::Document fetchPublicationFile(web::WebClient& client, const QString& location, PublicationFile file,
                                   const web::Validators& since = {});
