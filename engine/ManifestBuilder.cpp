/*
 * Builds the signed manifest by hashing every file directly in each program's subfolder and
 * compares two manifests. buildManifest walks the records and skips repeated names. It adds each
 * program before looking for its folder, then hashes each file through hashFile, which can also
 * cut large files into block lists in the same read. At the end it either names the block lists in
 * the manifest or discards them. firstChange reports the first file where two manifests disagree.
 */
#include "engine/ManifestBuilder.h"

#include "engine/FindFiles.h"
#include "engine/Sha256.h"
#include "engine/UpdateError.h"
#include "platform/FileAccess.h"
#include "platform/IoError.h"
#include "platform/TemporaryNames.h"
#include "store/PathRules.h"
#include "store/RecordText.h"

#include <optional>
#include <vector>

namespace {

// 1 MiB per read, shared by the digest and the chunker.
constexpr std::size_t ReadBlock = 1 << 20;

} // namespace

PublishedFile hashFile(const std::string& path, BlockLists* blockLists)
{
    platform::InputFile file(path);
    Sha256 hash;
    std::optional<ChunkLister> chunks;
    // Whether to chunk is decided by the size at open, before any byte is read.
    if (blockLists && file.size() >= BlockListThreshold)
        chunks.emplace();
    std::vector<char> buffer(ReadBlock);
    std::int64_t total = 0;
    for (;;) {
        const std::size_t got = file.read(buffer.data(), buffer.size());
        if (got == 0)
            break;
        hash.add(buffer.data(), got);
        if (chunks)
            chunks->add(buffer.data(), got);
        total += static_cast<std::int64_t>(got);
    }
    // The file must be unchanged by the platform's check, and the bytes read must equal its size.
    // A file that grew or shrank mid-read is refused rather than published half-hashed.
    if (file.changedSinceOpened() || total != file.size())
        throw UpdateError(QStringLiteral("The published file \"%1\" changed while it was being read for the "
                                         "signature; export again once it is complete.")
                              .arg(QString::fromStdString(path)));
    PublishedFile hashed{total, hash.finish()};
    if (chunks)
        (*blockLists)[hashed.sha256] = BlockList{total, hashed.sha256, chunks->finish()}.toText();
    return hashed;
}

PublicationManifest buildManifest(const QString& updateFolder, const std::vector<UpdateRecord>& updates,
                                  BlockLists* blockLists)
{
    PublicationManifest manifest;
    for (const UpdateRecord& update : updates) {
        const QByteArray program(update.name.bytes().data(), static_cast<qsizetype>(update.name.bytes().size()));
        // A program already in the manifest means an earlier record of the same name covered its
        // folder.
        if (manifest.filesOf(program))
            continue; // several records of one name share one subfolder
        // The program is added before the folder check, so a missing folder still appears as an
        // empty program.
        PublicationManifest::Files& files = manifest.addProgram(program);
        const QString folder = updateFolder + readText(update.name);
        // The path limit is checked before any file system access to the folder.
        requireFitsPathLimit(folder);
        if (!platform::directoryExists(systemPath(folder)))
            continue;
        std::vector<std::string> paths;
        findFiles(folder, QStringLiteral("*.*"), paths);
        for (const std::string& path : paths) {
            const std::string_view name = platform::namePartOf(path);
            // A reserved name throws instead of being skipped, so the manifest never silently
            // omits a file that is there.
            if (platform::isReservedName(name))
                throw UpdateError(QStringLiteral("The file \"%1\" bears a name Updater keeps for its own files beside "
                                                 "the ones it replaces: no client would install it. Rename or remove "
                                                 "it and export again.")
                                      .arg(QString::fromStdString(path)));
            PublicationManifest::addFile(files, QByteArray(name.data(), static_cast<qsizetype>(name.size())),
                                         hashFile(path, blockLists));
        }
    }
    if (blockLists) {
        // Where block lists are not allowed, what was collected is cleared so the caller publishes
        // none.
        if (blockListsAllowed(updateFolder, manifest))
            nameBlockLists(manifest, *blockLists);
        else
            blockLists->clear();
    }
    return manifest;
}

std::optional<QString> firstChange(const PublicationManifest& hashed, const PublicationManifest& now)
{
    // Only programs named by `hashed` are compared; a program found only in `now` is not reported.
    for (const auto& [program, files] : hashed.programs()) {
        if (program == blockListsName())
            continue;
        const PublicationManifest::Files* found = now.filesOf(program);
        // If `hashed` has app/a.exe of 10 bytes and `now` has it at 11, or lacks it, "app/a.exe"
        // is returned.
        for (const auto& [name, file] : files)
            if (!found || !found->contains(name) || !(found->at(name) == file))
                return QString::fromUtf8(program + '/' + name);
        // The reverse direction: a file present now that was not hashed.
        if (found)
            for (const auto& [name, file] : *found)
                if (!files.contains(name))
                    return QString::fromUtf8(program + '/' + name);
    }
    return std::nullopt;
}
