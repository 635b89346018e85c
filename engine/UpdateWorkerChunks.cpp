// The update worker's way with a changed large file: the installed version is cut into
// chunks as the publisher cut the new one, and only the chunks it lacks are read from the
// update location. The result is held against the manifest as a copied file is, and is
// staged like one: the transaction around it is the same.
#include "engine/UpdateWorker.h"

#include "engine/BlockListPublishing.h"
#include "engine/UpdateError.h"
#include "platform/FileAccess.h"
#include "platform/FileStamp.h"
#include "platform/IoError.h"
#include "platform/PassingErrors.h"
#include "platform/ReplacementSet.h"
#include "platform/TemporaryNames.h"
#include "platform/web/WebClient.h"
#include "store/PathRules.h"
#include "store/UpdateLocation.h"

#include <QLoggingCategory>

#include <cerrno>
#include <filesystem>

// Only declares the category that the qCInfo messages below use; a Q_LOGGING_CATEGORY must define
// it once for the program to link.
Q_DECLARE_LOGGING_CATEGORY(lcUpdateWorker)

namespace {

QString shown(const std::string& path) { return QString::fromStdString(path); }

// Uses the error_code overload, so a path that cannot be examined gives false instead of throwing.
// A symbolic link to a regular file counts, since the test follows links.
bool isRegularFile(const std::string& path)
{
    std::error_code unknown;
    return std::filesystem::is_regular_file(std::filesystem::path(path), unknown);
}

} // namespace

// Returns a block list only when the manifest names one for the file, its entry is within
// BlockListCap, and readBlockList finds it usable. Otherwise it returns nullopt, which the callers
// take as "copy the file whole". The one exception is an altered list under a signed publication,
// which throws. `fetch` gets the list's entry and yields its bytes, or nullopt when there is none.
std::optional<BlockList> UpdateWorker::usableBlockList(
    const QString& shownName, const PublishedFile& published,
    const std::function<std::optional<QByteArray>(const PublishedFile&)>& fetch)
{
    const std::optional<PublishedFile> entry = publication_ ? blockListEntry(*publication_, published) : std::nullopt;
    // The cap is checked before anything is fetched, so an oversized entry never costs a read.
    if (!entry || entry->size > BlockListCap)
        return std::nullopt;
    BlockListReading reading;
    try {
        reading = readBlockList(fetch(*entry), *entry, published);
    } catch (const StopRequested&) {
        throw;
    } catch (const std::exception& error) {
        // The whole file is still to be had, and is held against the manifest all the same.
        qCInfo(lcUpdateWorker, "The block list of \"%s\" could not be read; the file is copied whole: %s",
               qPrintable(shownName), error.what());
        return std::nullopt;
    }
    if (reading.state == BlockListReading::State::Usable)
        return std::move(reading.list);
    // Only an Altered list under required trust is fatal. An altered list without trust, like any
    // other unusable state, falls back to the whole copy.
    if (reading.state == BlockListReading::State::Altered && job_.trusted.required)
        throw UntrustedPublication(QStringLiteral("The block list of \"%1\" is not the one the publisher signed: %2; "
                                                  "nothing was applied.")
                                       .arg(shownName, reading.why));
    qCInfo(lcUpdateWorker, "The block list of \"%s\" is not usable (%s); the file is copied whole.",
           qPrintable(shownName), qPrintable(reading.why));
    return std::nullopt;
}

// The calls returned keep references to `progress`, to this worker, and, through `source` and
// `destination`, to whatever the caller's lambdas capture. Both callers use them only within one
// buildChangedFile call in their own frame.
ChangedFileCalls UpdateWorker::changedFileCalls(const PartSource& source,
                                                const std::function<platform::ReplacingFile&()>& destination)
{
    CopyProgress& progress = control_->progress;
    progress.position.store(0, std::memory_order_relaxed);
    progress.length.store(0, std::memory_order_relaxed);
    position = 0;
    ChangedFileCalls calls;
    calls.readSource = source;
    // `destination()` is called on every write, so a lazy staging file is created only when the
    // first byte arrives. The heartbeat moves with each write and each stop poll.
    calls.write = [destination, this](const char* data, std::size_t length) {
        destination().write(data, length);
        heartbeat_.fetch_add(1, std::memory_order_relaxed);
    };
    calls.stopRequested = [this] {
        heartbeat_.fetch_add(1, std::memory_order_relaxed);
        return control_->stopRequested();
    };
    // The bar counts the bytes read from the update location: those are what take time.
    calls.planned = [&progress](std::int64_t toRead) { progress.length.store(toRead, std::memory_order_relaxed); };
    // `read` is stored as it comes, so it is a running total, not a delta added to the last one.
    calls.progressed = [&progress, this](std::int64_t read) {
        position = read;
        progress.position.store(read, std::memory_order_relaxed);
    };
    return calls;
}

// Returns nullopt whenever the file should be copied whole instead. It throws on a stop, on a
// signed mismatch and on a manifest found out of date. On success the built file is staged and
// recorded in copied_.
std::optional<ChangedFile> UpdateWorker::builtFromChunks(const std::string& Source, const std::string& Destination,
                                                         platform::ReplacementSet& staged,
                                                         std::unique_ptr<platform::InputFile>& opened,
                                                         const PublishedFile& published,
                                                         const std::optional<platform::FileStamp>& unsignedManifest)
{
    if (control_->stopRequested())
        throw StopRequested{};
    // A small file is copied whole, and without an installed regular file there is nothing to take
    // chunks from.
    if (published.size < BlockListThreshold || !isRegularFile(Destination))
        return std::nullopt;
    // Only the parts that differ are read: a file written on the share after an unsigned
    // manifest could hold changes nowhere near them, and is copied whole, as ever.
    if (unsignedManifest) {
        const std::optional<platform::FileStamp> onShare = platform::fileStamp(Source);
        heartbeat_.fetch_add(1, std::memory_order_relaxed);
        // For example, with the manifest stamped at time T, a share file modified after T, of
        // another size, or whose stamp cannot be read is copied whole.
        if (!onShare || onShare->size != published.size || onShare->modified > unsignedManifest->modified)
            return std::nullopt;
    }
    requireFitsPathLimit(shown(Source));
    requireFitsPathLimit(shown(Destination));
    // A view into `Source`, which outlives its use as the copied_ key below.
    const std::string_view name = platform::namePartOf(Source);
    const std::optional<BlockList> list =
        usableBlockList(shown(Source), published, [&](const PublishedFile& entry) -> std::optional<QByteArray> {
            const std::string path = systemPath(job_.updateFolder + blockListPath(published));
            heartbeat_.fetch_add(1, std::memory_order_relaxed);
            std::optional<platform::InputFile> file;
            try {
                file.emplace(path);
            } catch (const platform::IoError& error) {
                // Only an absent file means "no list". Any other open failure is rethrown for
                // usableBlockList to judge.
                if (error.kind() == platform::IoError::Kind::System && platform::isAbsentError(error.systemError()))
                    return std::nullopt;
                throw;
            }
            // One of another size is not the one named: it is not read.
            if (file->size() != entry.size)
                return QByteArray();
            QByteArray bytes(qsizetype(entry.size), Qt::Uninitialized);
            // Shrunk to what was read, so a short read leaves no uninitialised tail.
            bytes.resize(qsizetype(file->read(bytes.data(), std::size_t(bytes.size()))));
            heartbeat_.fetch_add(1, std::memory_order_relaxed);
            return bytes;
        });
    if (!list)
        return std::nullopt;
    // Reuses the caller's open input. One opened here stays in `opened` after any return,
    // including a nullopt one.
    if (!opened)
        opened = std::make_unique<platform::InputFile>(contentPathOf(Source));
    platform::InputFile& source = *opened;
    // One of another size is copied whole, and judged there as ever.
    if (source.size() != published.size)
        return std::nullopt;
    std::optional<platform::ReplacingFile> destination;
    // The ReplacingFile at the staging path is made on first use. The staged.add below also goes
    // through it, so it exists by then.
    const auto staging = [&]() -> platform::ReplacingFile& {
        if (!destination)
            destination.emplace(Destination, std::nullopt, staged.stagingPathFor(Destination));
        return *destination;
    };
    // One buffer, reused for every file, is sized once to CopyBlockSize.
    std::vector<char>& buffer = buffers_[0];
    if (buffer.empty())
        buffer.resize(CopyBlockSize);
    // Reads the part in slices of at most CopyBlockSize: with a block size B, a part of 2.5·B is
    // read as B, B and 0.5·B unless readAt returns less. The stop is polled before each slice. A
    // zero-byte read throws, since the loop could never end otherwise.
    const PartSource read = [&](std::int64_t offset, std::int64_t length, const PartSink& sink) {
        while (length > 0) {
            if (control_->stopRequested())
                throw StopRequested{};
            const std::size_t got =
                source.readAt(offset, buffer.data(), std::size_t(std::min<std::int64_t>(length, CopyBlockSize)));
            if (got == 0)
                throw platform::IoError(platform::IoError::ShortRead, "read", source.path());
            sink(buffer.data(), got);
            offset += std::int64_t(got);
            length -= std::int64_t(got);
        }
    };
    // A nullopt result from buildChangedFile is taken as a stop. An `unrelated` result falls back
    // to the whole copy.
    const std::optional<ChangedFile> built = buildChangedFile(*list, Destination, changedFileCalls(read, staging));
    if (!built)
        throw StopRequested{};
    if (built->unrelated)
        return std::nullopt;
    // Rewritten on the share meanwhile: the whole copy takes it as it then is.
    if (source.changedSinceOpened())
        return std::nullopt;
    // Unlike the web path, a mismatch here does not fall back: it is untrusted under a signature,
    // and otherwise the manifest is out of date.
    if (built->written != published) {
        const QString message = QStringLiteral("The file \"%1\" built from the update folder and the installed one "
                                               "differs from what the manifest gives for it.")
                                    .arg(shown(Source));
        if (job_.trusted.required)
            throw UntrustedPublication(message + QStringLiteral(" Nothing was applied."));
        throw ManifestOutOfDate(message.toStdString());
    }
    // Recorded and staged only after every check has passed.
    copied_[QByteArray(name.data(), qsizetype(name.size()))] = built->written;
    staged.add(staging());
    return built;
}

// The same scheme as builtFromChunks, with the list and the parts fetched over HTTP and nothing
// read from a share. It returns nullopt to mean "download whole".
std::optional<ChangedFile> UpdateWorker::downloadedFromChunks(web::WebClient& client, const QUrl& address,
                                                              const PublishedFile& published,
                                                              const std::string& destination,
                                                              platform::ReplacementSet& staged)
{
    if (control_->stopRequested())
        throw StopRequested{};
    if (published.size < BlockListThreshold || !isRegularFile(destination))
        return std::nullopt;
    const QString shownName = address.toDisplayString();
    const std::optional<BlockList> list =
        usableBlockList(shownName, published, [&](const PublishedFile& entry) -> std::optional<QByteArray> {
            try {
                // The entry's size is the fetch limit; a larger body raises TooLarge, which is
                // answered with an empty array.
                web::Document document =
                    client.fetch(webAddressOf(job_.updateFolder, blockListPath(published).toUtf8()), {}, entry.size);
                // A document not fetched counts as no list at all.
                if (document.state != web::Document::State::Fetched)
                    return std::nullopt;
                return std::move(document.body);
            } catch (const web::WebError& error) {
                if (error.kind() == web::WebError::Kind::TooLarge)
                    return QByteArray(); // not the one named
                throw;
            }
        });
    if (!list)
        return std::nullopt;
    std::optional<platform::ReplacingFile> file;
    const auto staging = [&]() -> platform::ReplacingFile& {
        if (!file)
            file.emplace(destination, std::nullopt, staged.stagingPathFor(destination));
        return *file;
    };
    const PartSource read = [&](std::int64_t offset, std::int64_t length, const PartSink& sink) {
        // Each part is its own ranged download into the build's sink.
        web::DownloadSink part;
        part.write = sink;
        // downloadFile answers a restart by starting the staged file over. Here bytes already
        // passed to the sink cannot be taken back, so a restart is a logic error.
        part.restart = [] { throw std::logic_error("a part of a file is never sent again whole"); };
        part.stopRequested = [this] { return control_->stopRequested(); };
        // A false result means the download stopped at a stop request.
        if (!client.downloadPart(address, offset, length, part))
            throw StopRequested{};
    };
    std::optional<ChangedFile> built;
    try {
        // A Content error is taken as a server that ignores ranges; any other web error, like a
        // logic_error from a restart, propagates.
        built = buildChangedFile(*list, destination, changedFileCalls(read, staging));
    } catch (const web::WebError& error) {
        // A server that does not send parts still sends the file.
        if (error.kind() != web::WebError::Kind::Content)
            throw;
        qCInfo(lcUpdateWorker, "%s The file is downloaded whole.", error.what());
        return std::nullopt;
    }
    if (!built)
        throw StopRequested{};
    if (built->unrelated)
        return std::nullopt;
    // What differs from a signed manifest was tampered with; from an unsigned one it comes
    // whole, and is held against the manifest there.
    if (built->written != published) {
        if (job_.trusted.required)
            throw UntrustedPublication(QStringLiteral("The file \"%1\" built from its parts on the web server is not "
                                                      "the one the publisher signed; nothing was applied.")
                                           .arg(shownName));
        qCInfo(lcUpdateWorker, "The file \"%s\" built from its parts differs from the manifest; it is downloaded whole.",
               qPrintable(shownName));
        return std::nullopt;
    }
    // Staged only when the built file matches the manifest; every fallback before this leaves it
    // out of `staged`.
    staged.add(staging());
    return built;
}
