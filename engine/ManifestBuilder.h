#pragma once

#include "engine/BlockListPublishing.h"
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
// With `blockLists`, each file of BlockListThreshold bytes or more is cut into chunks in the
// same read, its block list put there, and the manifest names them all (see
// BlockListPublishing.h).
PublicationManifest buildManifest(const QString& updateFolder, const std::vector<UpdateRecord>& updates,
                                  BlockLists* blockLists = nullptr);

// The first file ("PROGRAM/NAME") of `hashed` whose size or digest differs in `now`, or
// that one of the two lacks for a program `hashed` names; nothing when they agree there.
// The block lists `hashed` names are not compared: they follow from the files.
std::optional<QString> firstChange(const PublicationManifest& hashed, const PublicationManifest& now);

// The size and SHA-256 of one file, read once; with `blockLists`, its block list too where
// it is large enough. Throws as buildManifest does.
PublishedFile hashFile(const std::string& path, BlockLists* blockLists = nullptr);
