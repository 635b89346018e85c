#pragma once

#include "engine/BlockList.h"
#include "engine/PublicationManifest.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <string>

// Where block lists are published. Each lives in the folder "update.blocks" beside
// "update.conf", named by the lower-case hex SHA-256 of the file it describes (so files with
// the same bytes share one). The manifest names them under the program "update.blocks",
// one line each: the block list's own SHA-256 and size, then its name. The manifest's
// grammar is unchanged, so a client that knows nothing of block lists reads the manifest as
// before and never asks for that program; and where the manifest is signed, the signature
// covers every block list through its digest.
QByteArray blockListsName();

// Block lists made by an export, by the raw SHA-256 of the file each describes.
using BlockLists = std::map<QByteArray, QByteArray>;

// Names `lists` in `manifest`; nothing when there are none. Throws ManifestError when the
// manifest has a program of that name already.
void nameBlockLists(PublicationManifest& manifest, const BlockLists& lists);

// Whether an export into `updateFolder` may publish block lists: not where a program uses
// the name, nor where the folder's key list has a key that may not sign "update.blocks"
// (clients would then find a program in the manifest no key may sign, and refuse it all).
bool blockListsAllowed(const QString& updateFolder, const PublicationManifest& manifest);

// Writes each of `lists` not already there with the same bytes. Throws platform::IoError.
void saveBlockLists(const BlockLists& lists, const QString& updateFolder);
// Removes the block lists `manifest` no longer names; what cannot be removed stays for the
// next export. Returns why, for each one left.
std::vector<std::string> removeStaleBlockLists(const PublicationManifest& manifest, const QString& updateFolder);

// The manifest's entry for the block list of `file`; nothing when it names none.
std::optional<PublishedFile> blockListEntry(const PublicationManifest& manifest, const PublishedFile& file);
// Where that block list is, relative to the update folder ("update.blocks/HEX").
QString blockListPath(const PublishedFile& file);

// The most bytes a block list may have, read whole into memory: that of a file of some 60 GiB.
constexpr std::int64_t BlockListCap = std::int64_t{64} << 20;

// What a client makes of a block list it read, against the manifest's entry for it.
struct BlockListReading {
    enum class State {
        Usable,   // `list` describes the file the manifest names
        Unusable, // missing, damaged, or of another file: the file is copied whole
        Altered,  // not the bytes the manifest gives: where the manifest is signed, tampering
    };
    State state = State::Unusable;
    BlockList list;
    QString why;
};
BlockListReading readBlockList(const std::optional<QByteArray>& bytes, const PublishedFile& entry,
                               const PublishedFile& file);
