/*
 * Publishes block lists beside an export and reads them back on a client. On the export side, the
 * lists are named in the manifest, written into the block-list folder, and files the manifest no
 * longer names are removed from it. On the client side, blockListEntry() and blockListPath()
 * locate the list for a file, and readBlockList() judges the fetched bytes against the manifest
 * entry and the file itself.
 */
#include "engine/BlockListPublishing.h"

#include "engine/KeyList.h"
#include "engine/PublicationFiles.h"
#include "platform/FileAccess.h"
#include "platform/FolderListing.h"
#include "platform/IoError.h"
#include "platform/TemporaryNames.h"
#include "store/PathRules.h"

#include <QDir>

#include <algorithm>
#include <cerrno>

namespace {

bool isBlockListName(std::string_view name)
{
    // Only files named like saveBlockLists() names them are ever removed, so other files in that
    // folder stay.
    return name.size() == 64 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

QString blockListsFolder(const QString& updateFolder) { return updateFolder + QString::fromLatin1(blockListsName()); }

} // namespace

QByteArray blockListsName() { return QByteArrayLiteral("update.blocks"); }

void nameBlockLists(PublicationManifest& manifest, const BlockLists& lists)
{
    if (lists.empty())
        return;
    // Each list becomes a file of that program, named by the hex digest of the file it describes
    // and given the list's own size and SHA-256.
    PublicationManifest::Files& named = manifest.addProgram(blockListsName());
    for (const auto& [fileDigest, text] : lists)
        PublicationManifest::addFile(named, fileDigest.toHex(), {text.size(), Sha256::of(text)});
}

bool blockListsAllowed(const QString& updateFolder, const PublicationManifest& manifest)
{
    if (manifest.filesOf(blockListsName()))
        return false;
    try {
        const std::optional<QByteArray> keys =
            readPublicationFile(systemPath(updateFolder + QString::fromLatin1(fileNameOf(PublicationFile::KeyList))),
                                PublicationFile::KeyList);
        // With no key list in the folder, nothing limits which names may be signed.
        if (!keys)
            return true;
        const KeyList list = KeyList::parse(*keys);
        // Every key must be allowed to sign the name: one key that may not rules block lists out,
        // and a key list with no keys allows them.
        return std::all_of(list.keys.begin(), list.keys.end(),
                           [](const KeyList::Key& key) { return key.maySign(blockListsName()); });
    } catch (const std::exception&) {
        return false; // a key list that cannot be read may limit anything
    }
}

void saveBlockLists(const BlockLists& lists, const QString& updateFolder)
{
    if (lists.empty())
        return;
    const QString folder = blockListsFolder(updateFolder);
    // QDir::mkpath() reports only success or failure, so any failure is thrown as EACCES.
    if (!QDir().mkpath(folder))
        throw platform::IoError(EACCES, "create", systemPath(folder));
    for (const auto& [fileDigest, text] : lists) {
        const std::string path = systemPath(folder + QDir::separator() + QString::fromLatin1(fileDigest.toHex()));
        // A list a client may be reading is left alone when it holds these bytes already.
        try {
            if (readPublicationFile(path, PublicationFile::Manifest) == text)
                continue;
        } catch (const platform::IoError&) {
            // too large or unreadable: written anew
        }
        platform::ReplacingFile file(path);
        file.write(text.constData(), static_cast<std::size_t>(text.size()));
        file.commit();
    }
}

std::vector<std::string> removeStaleBlockLists(const PublicationManifest& manifest, const QString& updateFolder)
{
    std::vector<std::string> problems;
    const PublicationManifest::Files* named = manifest.filesOf(blockListsName());
    const std::string folder = systemPath(blockListsFolder(updateFolder));
    // Without the folder there is nothing to remove, and no problem is reported.
    if (!platform::directoryExists(folder))
        return problems;
    try {
        for (const std::string& name : platform::filesIn(folder)) {
            // With no block-list program in the manifest, every file with a list name is stale.
            if (!isBlockListName(name) || (named && named->contains(QByteArray::fromStdString(name))))
                continue;
            // A file that cannot be removed is recorded and the rest are still tried; a failure to
            // list the folder is recorded once and ends the pass.
            try {
                platform::removeFile(platform::pathIn(folder, name));
            } catch (const std::exception& error) {
                problems.push_back(error.what());
            }
        }
    } catch (const std::exception& error) {
        problems.push_back(error.what());
    }
    return problems;
}

std::optional<PublishedFile> blockListEntry(const PublicationManifest& manifest, const PublishedFile& file)
{
    const PublicationManifest::Files* named = manifest.filesOf(blockListsName());
    // Files below BlockListThreshold get no entry even when the manifest names a list for them.
    if (!named || file.size < BlockListThreshold)
        return std::nullopt;
    // Looked up by the file's hex digest, the key nameBlockLists() gives each list.
    const auto found = named->find(file.sha256.toHex());
    if (found == named->end())
        return std::nullopt;
    return found->second;
}

QString blockListPath(const PublishedFile& file)
{
    // The separator is '/' on every platform, with the same hex name saveBlockLists() writes
    // under.
    return QString::fromLatin1(blockListsName() + '/' + file.sha256.toHex());
}

BlockListReading readBlockList(const std::optional<QByteArray>& bytes, const PublishedFile& entry,
                               const PublishedFile& file)
{
    if (!bytes)
        return {BlockListReading::State::Unusable, {}, QStringLiteral("it is missing")};
    // Size and digest are checked before any parsing, so differing bytes are reported Altered
    // without being read as a list, whereas a missing file is only Unusable.
    if (bytes->size() != entry.size || Sha256::of(*bytes) != entry.sha256)
        return {BlockListReading::State::Altered, {},
                QStringLiteral("it is not the one the manifest names (%1 bytes where it gives %2, or other contents)")
                    .arg(bytes->size())
                    .arg(entry.size)};
    try {
        BlockList list = BlockList::parse(*bytes);
        // A list whose bytes match the manifest but whose header gives another size or digest than
        // the published file is Unusable, not Altered.
        if (list.size != file.size || list.sha256 != file.sha256)
            return {BlockListReading::State::Unusable, {}, QStringLiteral("it describes another file")};
        return {BlockListReading::State::Usable, std::move(list), {}};
    } catch (const BlockListError& error) {
        return {BlockListReading::State::Unusable, {}, QString::fromUtf8(error.what())};
    }
}
