// The update worker's side of an update folder on a web server. The server cannot be listed:
// the publication's manifest tells which files a program's update has, with their sizes and
// digests. Each file is downloaded straight into its staged file, hashed on the way, and held
// against the manifest before it is staged, so that what is swapped in is exactly what was
// published, whatever the network or a cache in between did.
#include "engine/UpdateWorker.h"

#include "engine/BlockHasher.h"
#include "engine/ManifestCheck.h"
#include "engine/InstalledNames.h"
#include "engine/ProgramExecutable.h"
#include "engine/PublicationGate.h"
#include "engine/UnchangedFiles.h"
#include "engine/UpdateError.h"
#include "platform/FileAccess.h"
#include "platform/ReplacementSet.h"
#include "platform/TemporaryNames.h"
#include "platform/web/WebClient.h"
#include "store/PathRules.h"
#include "store/UpdateLocation.h"

#include <cstring>
#include <optional>

namespace {

QString shown(const std::string& path) { return QString::fromStdString(path); }

} // namespace

std::unique_ptr<platform::ReplacementSet> UpdateWorker::downloadPublished(const QString& name,
                                                                          const QString& programFolder,
                                                                          const std::string& folder,
                                                                          const std::string& destinationFolder)
{
    web::WebClient client(job_.web);
    const bool trusted = job_.trusted.required;
    const PublicationManifest manifest =
        trusted ? signedManifestFor(job_, &client) : publishedManifestFor(job_, client);
    const std::string_view programBytes = job_.update.name.bytes();
    const QByteArray program(programBytes.data(), qsizetype(programBytes.size()));
    const PublicationManifest::Files* files = manifest.filesOf(program);
    if (!files)
        refuse(QStringLiteral("The manifest of the update location \"%1\" has no folder \"%2\": the update was not "
                              "published with this list; the administrator exports it again.")
                   .arg(job_.updateFolder, name));

    const QString mask = job_.update.complete != 0
                             ? QStringLiteral("*.*")
                             : executableMask(name, programFolder, [&](const QString& wanted) {
                                   return !namesMatching(*files, wanted).empty();
                               });
    const std::vector<QByteArray> chosen = namesMatching(*files, mask);
    if (chosen.empty()) {
        if (trusted)
            throw UntrustedPublication(QStringLiteral("The publisher signed no file of \"%1\" for this update; nothing "
                                                      "was applied.")
                                           .arg(name));
        return nullptr;
    }
    for (const QByteArray& file : chosen)
        requireFitsPathLimit(shown(folder + file.toStdString()));
    auto staged = std::make_unique<platform::ReplacementSet>(destinationFolder);
    // The installed files are looked at as no crashed or concurrent update leaves them.
    staged->holdFolder();
    InstalledNames installed(destinationFolder, trusted);
    hasher_ = std::make_unique<BlockHasher>();
    // Every file downloaded is held against the manifest: its digest is what was installed.
    recording_ = !job_.settingsFolder.isEmpty();
    if (recording_)
        installedBefore_ = loadInstalledFiles(job_.settingsFolder, job_.program);
    installedNow_.clear();
    movedBytes_ = 0;
    updateBytes_ = 0;
    publication_ = &manifest;
    const auto addressOf = [&](const QByteArray& fileName) {
        return webAddressOf(job_.updateFolder, program + '/' + fileName);
    };
    for (const QByteArray& file : chosen) {
        const std::string installedName = installed.destinationFor(file.toStdString());
        const std::string destination = platform::pathIn(destinationFolder, installedName);
        const PublishedFile& published = files->at(file);
        const QByteArray installedBytes = QByteArray::fromStdString(installedName);
        updateBytes_ += published.size;
        const auto recorded = installedBefore_.find(installedBytes);
        if (recorded != installedBefore_.end()) {
            if (const std::optional<platform::FileStamp> kept = keptAsPublished(
                    destination, published, &recorded->second, [this] { return control_->stopRequested(); })) {
                installedNow_.push_back({destination, installedBytes, file, published.sha256, kept});
                continue;
            }
        }
        // A file new to the program's folder is executable when it is the program itself.
        const QString shownFile = QString::fromUtf8(file);
        const bool executable = job_.update.complete == 0 || shownFile.compare(name, Qt::CaseInsensitive) == 0 ||
                                shownFile.compare(name + QStringLiteral(".exe"), Qt::CaseInsensitive) == 0;
        installedNow_.push_back({destination, installedBytes, file, published.sha256, std::nullopt});
        requireFitsPathLimit(shown(destination));
        if (const std::optional<ChangedFile> built =
                downloadedFromChunks(client, addressOf(file), published, destination, *staged)) {
            movedBytes_ += built->fromSource;
            continue;
        }
        downloadFile(client, file, published, destination, executable ? 0755u : 0644u, *staged);
        movedBytes_ += published.size;
    }
    publication_ = nullptr;
    return staged;
}

void UpdateWorker::downloadFile(web::WebClient& client, const QByteArray& fileName, const PublishedFile& expected,
                                const std::string& destination, unsigned newFileMode, platform::ReplacementSet& staged)
{
    if (control_->stopRequested())
        throw StopRequested{};
    requireFitsPathLimit(shown(destination));
    const std::string_view programBytes = job_.update.name.bytes();
    const QUrl address =
        webAddressOf(job_.updateFolder, QByteArray(programBytes.data(), qsizetype(programBytes.size())) + '/' + fileName);
    // An installed file keeps its permission bits; a new one gets `newFileMode`.
    const std::optional<unsigned> mode =
        platform::fileExists(destination) ? std::nullopt : std::optional<unsigned>(newFileMode);
    const std::string stagingPath = staged.stagingPathFor(destination);
    std::optional<platform::ReplacingFile> file;
    file.emplace(destination, mode, stagingPath);

    CopyProgress& progress = control_->progress;
    progress.position.store(0, std::memory_order_relaxed);
    progress.length.store(expected.size, std::memory_order_relaxed);
    position = 0;
    std::int64_t blocks = 0;
    web::DownloadSink sink;
    sink.write = [&](const char* data, std::size_t length) {
        file->write(data, length);
        // The hasher reads its block while the next one comes: it gets a copy of its own.
        std::vector<char>& buffer = buffers_[blocks++ % 2];
        buffer.assign(data, data + length);
        hasher_->add(buffer.data(), buffer.size());
        position += static_cast<std::int64_t>(length);
        progress.position.store(position, std::memory_order_relaxed);
    };
    sink.restart = [&] {
        hasher_->finish();
        file.reset();
        file.emplace(destination, mode, stagingPath);
        position = 0;
        progress.position.store(0, std::memory_order_relaxed);
    };
    sink.stopRequested = [this] { return control_->stopRequested(); };
    bool downloaded = false;
    try {
        downloaded = client.download(address, expected.size, sink);
    } catch (const web::WebError& error) {
        // A signed file the server does not have is missing from the publication, as on a share.
        if (job_.trusted.required && (error.status() == 404 || error.status() == 410))
            throw UntrustedPublication(QStringLiteral("The file \"%1\" that the publisher signed is missing from the "
                                                      "web server; nothing was applied. %2")
                                           .arg(address.toDisplayString(), QString::fromUtf8(error.what())));
        throw;
    }
    if (!downloaded)
        throw StopRequested{};
    const QByteArray digest = hasher_->finish();
    if (position != expected.size || digest != expected.sha256) {
        const QString message =
            QStringLiteral("The file \"%1\" from the web server is not the one the manifest lists (%2 bytes where %3 "
                           "were published, or other contents); nothing was updated.")
                .arg(address.toDisplayString())
                .arg(position)
                .arg(expected.size);
        if (job_.trusted.required)
            throw UntrustedPublication(message);
        throw UpdateError(message);
    }
    staged.add(*file);
}
