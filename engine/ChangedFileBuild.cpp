#include "engine/ChangedFileBuild.h"

#include "engine/Sha256.h"
#include "platform/FileAccess.h"

#include <QHash>
#include <QSet>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::size_t ReadBlock = std::size_t{1} << 20;
// How much of the installed file is cut before it is given up as unrelated: a few chunks.
constexpr std::int64_t ProbeLength = std::int64_t{256} << 10;

enum class Indexing { Done, Stopped, Unrelated };

// The installed file's chunks that the new file has, by digest (the first of equal ones is
// enough). When its first 256 KiB hold none of them, the file is taken for another one
// altogether: the rest is not read, and the new file is better copied whole.
Indexing indexLocalChunks(platform::InputFile& installed, const BlockList& list, const std::function<bool()>& stop,
                          QHash<QByteArray, BlockList::Chunk>& index)
{
    QSet<QByteArray> wanted;
    for (const BlockList::Chunk& chunk : list.chunks)
        wanted.insert(chunk.sha256);
    ChunkLister lister;
    std::vector<char> buffer(ProbeLength);
    std::int64_t read = 0;
    bool anyWanted = false;
    const auto take = [&](std::vector<BlockList::Chunk> chunks) {
        for (BlockList::Chunk& chunk : chunks) {
            if (wanted.contains(chunk.sha256) && !index.contains(chunk.sha256)) {
                index.insert(chunk.sha256, chunk);
                anyWanted = true;
            }
        }
    };
    for (std::size_t got; (got = installed.read(buffer.data(), buffer.size())) > 0;) {
        if (stop && stop())
            return Indexing::Stopped;
        lister.add(buffer.data(), got);
        read += std::int64_t(got);
        take(lister.takeFinished());
        if (read >= ProbeLength && !anyWanted)
            return Indexing::Unrelated;
    }
    take(lister.finish());
    return anyWanted ? Indexing::Done : Indexing::Unrelated;
}

} // namespace

std::optional<ChangedFile> buildChangedFile(const BlockList& list, const std::string& installedPath,
                                            const ChangedFileCalls& calls)
{
    platform::InputFile installed(installedPath);
    QHash<QByteArray, BlockList::Chunk> local;
    switch (indexLocalChunks(installed, list, calls.stopRequested, local)) {
    case Indexing::Stopped:
        return std::nullopt;
    case Indexing::Unrelated:
        return ChangedFile{{}, 0, 0, 0, true};
    case Indexing::Done:
        break;
    }

    std::int64_t toRead = 0;
    for (const BlockList::Chunk& chunk : list.chunks)
        if (!local.contains(chunk.sha256))
            toRead += chunk.length;
    if (calls.planned)
        calls.planned(toRead);

    ChangedFile built;
    Sha256 whole;
    const PartSink write = [&](const char* data, std::size_t length) {
        calls.write(data, length);
        whole.add(data, length);
        built.written.size += static_cast<std::int64_t>(length);
    };
    const PartSink fromSource = [&](const char* data, std::size_t length) {
        write(data, length);
        built.fromSource += static_cast<std::int64_t>(length);
        if (calls.progressed)
            calls.progressed(built.fromSource);
    };
    // Local chunks go out a block at a time: a write per chunk would cost a share or a
    // slow disk a round trip each.
    std::vector<char> pending;
    pending.reserve(ReadBlock);
    const auto writePending = [&] {
        if (!pending.empty())
            write(pending.data(), pending.size());
        pending.clear();
    };
    // Chunks missing here since `missingFrom`, not read yet.
    std::int64_t missingFrom = 0, missingLength = 0;
    const auto readMissing = [&] {
        if (missingLength == 0)
            return;
        writePending();
        const std::int64_t before = built.fromSource;
        calls.readSource(missingFrom, missingLength, fromSource);
        ++built.sourceReads;
        if (built.fromSource - before != missingLength)
            throw std::runtime_error("The update location sent " + std::to_string(built.fromSource - before) +
                                     " bytes where " + std::to_string(missingLength) + " were asked for.");
        missingLength = 0;
    };
    std::vector<char> buffer(chunks::MaxLength);
    Sha256 check;
    for (const BlockList::Chunk& chunk : list.chunks) {
        if (calls.stopRequested && calls.stopRequested())
            return std::nullopt;
        const auto found = local.constFind(chunk.sha256);
        bool taken = false;
        if (found != local.cend()) {
            const auto length = static_cast<std::size_t>(chunk.length);
            if (installed.readAt(found->offset, buffer.data(), length) == length) {
                check.add(buffer.data(), length);
                taken = check.finish() == chunk.sha256;
            }
            if (taken) {
                readMissing();
                if (pending.size() + length > ReadBlock)
                    writePending();
                pending.insert(pending.end(), buffer.data(), buffer.data() + length);
                built.fromLocal += chunk.length;
            } else if (calls.planned) {
                toRead += chunk.length; // changed here since it was indexed
                calls.planned(toRead);
            }
        }
        if (!taken) {
            if (missingLength == 0)
                missingFrom = chunk.offset;
            missingLength += chunk.length;
        }
    }
    readMissing();
    writePending();
    built.written.sha256 = whole.finish();
    return built;
}
