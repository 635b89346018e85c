#pragma once

#include "engine/PublicationManifest.h"
#include "store/Records.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

// The manifest of what `updates` publishes in `updateFolder` (ending with a separator):
// every file directly in each named program subfolder, as a full-folder update copies them
// (an executable-only update copies one of them). A subfolder that does not exist yet is
// published empty. Throws platform::IoError when a folder or file cannot be read,
// ManifestError for a program name that is no plain folder name, and UpdateError for a
// file that changes while it is read or bears a name this program keeps for its own files.
PublicationManifest buildManifest(const QString& updateFolder, const std::vector<UpdateRecord>& updates);

// The first file ("PROGRAM/NAME") of `hashed` whose size or digest differs in `now`, or
// that one of the two lacks for a program `hashed` names; nothing when they agree there.
std::optional<QString> firstChange(const PublicationManifest& hashed, const PublicationManifest& now);

// The size and SHA-256 of one file, read once. Throws as buildManifest does.
PublishedFile hashFile(const std::string& path);
