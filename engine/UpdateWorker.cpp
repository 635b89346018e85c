#include "engine/UpdateWorker.h"

#include "engine/BlockHasher.h"
#include "engine/FindFiles.h"
#include "engine/InstalledNames.h"
#include "engine/OpenAhead.h"
#include "engine/ProgramExecutable.h"
#include "engine/PublicationGate.h"
#include "engine/PublicationFiles.h"
#include "engine/Sha256.h"
#include "engine/StallWatch.h"
#include "engine/UnchangedFiles.h"
#include "engine/UpdateError.h"
#include "platform/FileAccess.h"
#include "platform/FileStamp.h"
#include "platform/IoError.h"
#include "platform/ReplacementSet.h"
#include "platform/TemporaryNames.h"
#include "store/PathRules.h"
#include "store/RecordText.h"
#include "store/UpdateLocation.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <set>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <thread>
#include <chrono>

Q_LOGGING_CATEGORY(lcUpdateWorker, "updater.worker")

namespace {

QString shown(const std::string& path) { return QString::fromStdString(path); }

// The coarsest clock a program's folder may keep file times with: FAT's two seconds.
constexpr std::int64_t UnsureWindow = std::int64_t(2'000'000'000);

} // namespace

void UpdateWorker::launch(UpdateJob job, std::shared_ptr<WorkerControl> control, QObject* receiver, Calls calls)
{
    auto* worker = new UpdateWorker(std::move(job), control);
    connect(worker, &UpdateWorker::outcomeHandedBack, receiver, calls.done, Qt::QueuedConnection);
    if (calls.staged)
        connect(worker, &UpdateWorker::filesStaged, receiver, calls.staged, Qt::QueuedConnection);
    if (calls.ended)
        connect(worker, &QThread::finished, receiver, calls.ended, Qt::QueuedConnection);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    if (!worker->isRunning() && !worker->isFinished()) {
        // The system refused a thread: nothing was done, and the thread will not say so.
        delete worker;
        control->finish({UpdateOutcome::Result::Failed,
                         QStringLiteral("The update could not be started: the system refused to create a thread.")});
        control->end();
        QMetaObject::invokeMethod(receiver, std::move(calls.done), Qt::QueuedConnection);
        if (calls.ended)
            QMetaObject::invokeMethod(receiver, std::move(calls.ended), Qt::QueuedConnection);
    }
}

UpdateWorker::UpdateWorker(UpdateJob job, std::shared_ptr<WorkerControl> control)
    : job_(std::move(job)), control_(std::move(control))
{
}

UpdateWorker::~UpdateWorker() = default;

void UpdateWorker::run()
{
    UpdateOutcome outcome = apply();
    const bool applied = outcome.result == UpdateOutcome::Result::Applied;
    handBack(std::move(outcome));
    if (applied)
        recordInstalled();
    // The update has happened and is reported: the old contents go now, with nobody waiting.
    if (replaced_) {
        try {
            for (const std::string& problem : replaced_->removeOldContents())
                qCWarning(lcUpdateWorker, "%s", problem.c_str());
        } catch (const std::exception& error) {
            qCWarning(lcUpdateWorker, "%s", error.what()); // the next start removes what is left
        }
        replaced_.reset();
    }
    control_->end();
}

void UpdateWorker::handBack(UpdateOutcome outcome)
{
    if (handedBack_.exchange(true, std::memory_order_acq_rel))
        return;
    control_->finish(std::move(outcome));
    emit outcomeHandedBack();
}

void UpdateWorker::stalled()
{
    // Files are being replaced already: nothing is read from the share any more.
    if (!control_->requestStop())
        return;
    const std::size_t index = copying_.load(std::memory_order_acquire);
    const std::string& waitedFor = index < files.size() ? files[index] : subfolder_;
    handBack({UpdateOutcome::Result::Failed,
              QStringLiteral("The update folder stopped answering: nothing came from \"%1\" for %2 seconds. "
                             "Nothing was applied; try again once the share answers.")
                  .arg(shown(waitedFor))
                  .arg(double(job_.shareStallTimeout.count()) / 1000.0)});
}

UpdateOutcome UpdateWorker::apply()
{
    UpdateOutcome outcome{UpdateOutcome::Result::Applied, {}};
    try {
        const QString name = readText(job_.update.name);
        const QString programFolder = readText(job_.program.path);
        // File names are appended to the program's folder text as it stands: the files go
        // to its folder part.
        const std::string folder = systemPath(programFolder);
        const std::string destinationFolder = systemPath(folderPart(programFolder));
        std::unique_ptr<platform::ReplacementSet> staged =
            isWebLocation(job_.updateFolder) ? downloadPublished(name, programFolder, folder, destinationFolder)
                                             : copyPublished(name, programFolder, folder, destinationFolder);
        if (staged && staged->empty() && control_->stopRequested())
            throw StopRequested{};
        // Every file already as published: the folder holds the update, and nothing is
        // replaced, so the program need not be closed either.
        if (staged && !staged->empty()) {
            // The flush happens now, while the program may still run: after the go-ahead
            // only names change.
            staged->flush();
            if (!control_->beginReplacing([this] { emit filesStaged(); }))
                throw StopRequested{};
            staged->commit();
            replaced_ = std::move(staged);
        }

        // Every destination holds its new file: the update has happened.
        files.clear();
        outcome.movedBytes = movedBytes_;
        outcome.updateBytes = updateBytes_;
    } catch (const StopRequested&) {
        outcome = {UpdateOutcome::Result::Stopped, {}};
    } catch (const UntrustedPublication& error) {
        outcome = {UpdateOutcome::Result::Failed, QString::fromUtf8(error.what()), true};
    } catch (const platform::FolderBusy& error) {
        outcome = {UpdateOutcome::Result::Failed, QString::fromUtf8(error.what()), false, true};
    } catch (const std::exception& error) {
        outcome = {UpdateOutcome::Result::Failed, QString::fromUtf8(error.what())};
    } catch (...) {
        outcome = {UpdateOutcome::Result::Failed, QStringLiteral("The update stopped on an unexpected error.")};
    }
    return outcome;
}

// Stages the files of the program's subfolder of an update folder this computer can open;
// nothing when the update has no file to copy.
std::unique_ptr<platform::ReplacementSet> UpdateWorker::copyPublished(const QString& name, const QString& programFolder,
                                                                      const std::string& folder,
                                                                      const std::string& destinationFolder)
{
    const QString published = job_.updateFolder + name;
    const bool trusted = job_.trusted.required;
    subfolder_ = systemPath(published);
    // Every look at the share from here on may wait for a server that froze.
    const StallWatch watch(heartbeat_, job_.shareStallTimeout, [this] { stalled(); });
    resolvedSubfolder_.reset();
    files.clear();
    signedSizes_.clear();
    copied_.clear();
    // The subfolder is where the links of its files may lead: were it a link itself, it would
    // make any folder of this computer a publication.
    if (platform::isSymbolicLink(subfolder_))
        refuse(QStringLiteral("The update folder \"%1\" is a link; replace it with the folder itself and try again.")
                   .arg(shown(subfolder_)));
    std::optional<PublicationManifest> manifest;
    const QByteArray program = programBytes();
    if (trusted) {
        manifest = signedManifestFor(job_);
        chooseSignedFiles(*manifest, name, programFolder, published);
    } else {
        const QString mask =
            job_.update.complete != 0 ? QStringLiteral("*.*") : executableMask(name, programFolder, published);
        findFiles(published, mask, files);
        if (files.empty())
            return nullptr;
    }
    for (const std::string& source : files)
        requireFitsPathLimit(shown(folder + std::string(platform::namePartOf(source))));

    // What the files are meant to hold: the signed manifest, else the one every export writes
    // beside the list, where it still describes this subfolder.
    std::optional<UnsignedManifest> unsignedManifest;
    const PublicationManifest::Files* described = nullptr;
    if (manifest)
        described = manifest->filesOf(program);
    else if (!job_.settingsFolder.isEmpty() && (unsignedManifest = manifestBesideList()))
        described = unsignedManifest->manifest.filesOf(program);
    if (described && !describesFiles(*described))
        described = nullptr;
    // Files are hashed as they are copied where a manifest says what they should be: a
    // signature asks for it, and the record keeps what the bytes were.
    recording_ = !job_.settingsFolder.isEmpty() && described;
    if (trusted || recording_)
        hasher_ = std::make_unique<BlockHasher>();
    if (recording_)
        installedBefore_ = loadInstalledFiles(job_.settingsFolder, job_.program);

    std::unique_ptr<platform::ReplacementSet> staged;
    // The second time round nothing is kept or built from chunks, so nothing can be out of date.
    for (bool reuse = recording_ && !installedBefore_.empty(), first = true;; reuse = first = false) {
        publication_ = nullptr;
        if (first && described)
            publication_ = manifest ? &*manifest : &unsignedManifest->manifest;
        try {
            staged = stageFiles(folder, destinationFolder, reuse ? described : nullptr,
                                unsignedManifest ? std::optional<platform::FileStamp>(unsignedManifest->stamp)
                                                 : std::nullopt);
            break;
        } catch (const ManifestOutOfDate& outOfDate) {
            // The files were changed after the export without a new one: what the manifest
            // says of the installed files tells nothing, and every file is copied as it is.
            qCInfo(lcUpdateWorker, "%s", outOfDate.what());
        }
    }
    publication_ = nullptr;
    if (manifest) {
        if (const std::optional<QString> difference =
                differenceFromManifest(*manifest, program, copied_, job_.update.complete != 0))
            throw UntrustedPublication(*difference);
    }
    return staged;
}

QByteArray UpdateWorker::programBytes() const
{
    const std::string_view program = job_.update.name.bytes();
    return QByteArray(program.data(), qsizetype(program.size()));
}

std::optional<UpdateWorker::UnsignedManifest> UpdateWorker::manifestBesideList() const
{
    const std::string path = systemPath(job_.updateFolder + publishedManifestName());
    try {
        // Taken before the manifest is read: a file written after it may be newer than what
        // the manifest says, whichever manifest the read finds.
        const std::optional<platform::FileStamp> stamp = platform::fileStamp(path);
        const std::optional<QByteArray> text = readPublicationFile(path, PublicationFile::Manifest);
        if (!stamp || !text)
            return std::nullopt;
        return UnsignedManifest{PublicationManifest::parse(*text), *stamp};
    } catch (const std::exception& error) {
        // Without it every file is copied, as from a publication that has none.
        qCInfo(lcUpdateWorker, "%s", error.what());
        return std::nullopt;
    }
}

// The manifest names every file chosen from the subfolder, and for a whole-folder update no
// other: one that does not was written for other files.
bool UpdateWorker::describesFiles(const PublicationManifest::Files& described) const
{
    for (const std::string& source : files) {
        const std::string_view file = platform::namePartOf(source);
        if (!described.contains(QByteArray(file.data(), qsizetype(file.size()))))
            return false;
    }
    return job_.update.complete == 0 || described.size() == files.size();
}

std::unique_ptr<platform::ReplacementSet> UpdateWorker::stageFiles(const std::string& folder,
                                                                   const std::string& destinationFolder,
                                                                   const PublicationManifest::Files* reusable,
                                                                   const std::optional<platform::FileStamp>& unsignedManifest)
{
    copied_.clear();
    installedNow_.clear();
    movedBytes_ = 0;
    updateBytes_ = 0;
    auto staged = std::make_unique<platform::ReplacementSet>(destinationFolder);
    // The installed files are looked at as no crashed or concurrent update leaves them: what
    // is kept must still be there, as it was, when the rest is swapped in.
    staged->holdFolder();
    InstalledNames installed(destinationFolder, job_.trusted.required);
    std::vector<std::size_t> toCopy;
    std::vector<std::string> destinations(files.size());
    for (std::size_t index = 0; index < files.size(); ++index) {
        const std::string& source = files[index];
        const std::string named(platform::namePartOf(folder + std::string(platform::namePartOf(source))));
        const std::string installedName = installed.destinationFor(named);
        destinations[index] = platform::pathIn(destinationFolder, installedName);
        const std::string_view sourceName = platform::namePartOf(source);
        const QByteArray publishedName(sourceName.data(), qsizetype(sourceName.size()));
        const QByteArray installedBytes = QByteArray::fromStdString(installedName);
        if (reusable) {
            const PublishedFile& file = reusable->at(publishedName);
            if (const std::optional<platform::FileStamp> kept = keptFile(source, destinations[index], file,
                                                                          installedBytes, unsignedManifest)) {
                copied_[publishedName] = file;
                installedNow_.push_back({destinations[index], installedBytes, publishedName, file.sha256, kept});
                updateBytes_ += file.size;
                continue;
            }
        }
        installedNow_.push_back({destinations[index], installedBytes, publishedName, {}, std::nullopt});
        toCopy.push_back(index);
    }
    // Many files: each is opened while the one before is copied.
    std::vector<std::string> opened;
    for (const std::size_t index : toCopy)
        opened.push_back(files[index]);
    std::unique_ptr<OpenAhead> ahead = opened.size() > 1 ? std::make_unique<OpenAhead>(opened) : nullptr;
    for (std::size_t turn = 0; turn < toCopy.size(); ++turn) {
        const std::size_t index = toCopy[turn];
        copying_.store(index, std::memory_order_release);
        heartbeat_.fetch_add(1, std::memory_order_relaxed);
        std::unique_ptr<platform::InputFile> opened = ahead ? ahead->take(turn) : nullptr;
        const PublishedFile* described = nullptr;
        if (publication_) {
            const std::string_view name = platform::namePartOf(files[index]);
            const PublicationManifest::Files* published = publication_->filesOf(programBytes());
            const auto found = published->find(QByteArray(name.data(), qsizetype(name.size())));
            if (found != published->end())
                described = &found->second;
        }
        if (described) {
            if (const std::optional<ChangedFile> built =
                    builtFromChunks(files[index], destinations[index], *staged, opened, *described,
                                    unsignedManifest)) {
                movedBytes_ += built->fromSource;
                updateBytes_ += built->written.size;
                continue;
            }
        }
        copyFile(files[index], destinations[index], *staged, std::move(opened), index);
        movedBytes_ += position;
        updateBytes_ += position;
    }
    // A copied file is known by the digest of its bytes alone; where the manifest of an
    // unsigned publication says otherwise, it no longer tells what the files are.
    for (InstalledNow& file : installedNow_) {
        if (file.stamp)
            continue;
        const auto copied = copied_.find(file.published);
        if (copied != copied_.end())
            file.sha256 = copied->second.sha256;
        if (reusable && !job_.trusted.required && copied != copied_.end()) {
            const auto described = reusable->find(copied->first);
            if (described == reusable->end() || !(described->second == copied->second))
                throw ManifestOutOfDate("The file \"" + copied->first.toStdString() +
                                        "\" of the update folder differs from what \"update.manifest\" says of it.");
        }
    }
    return staged;
}

// A file is kept only where the installed one holds the published bytes; from an unsigned
// publication, also only where the share's file is still the one the manifest was written
// for (as long as it says, and not written since): a file copied onto the share after the
// export is copied from there, as it always was.
std::optional<platform::FileStamp> UpdateWorker::keptFile(const std::string& source, const std::string& destination,
                                                          const PublishedFile& published, const QByteArray& installedName,
                                                          const std::optional<platform::FileStamp>& unsignedManifest)
{
    const auto recorded = installedBefore_.find(installedName);
    if (recorded == installedBefore_.end())
        return std::nullopt;
    if (unsignedManifest) {
        const std::optional<platform::FileStamp> onShare = platform::fileStamp(source);
        heartbeat_.fetch_add(1, std::memory_order_relaxed);
        if (!onShare || onShare->size != published.size || onShare->modified > unsignedManifest->modified)
            return std::nullopt;
    }
    // Hashing a large installed file reads no share: the stall watch is told it goes on.
    return keptAsPublished(destination, published, &recorded->second, [this] {
        heartbeat_.fetch_add(1, std::memory_order_relaxed);
        return control_->stopRequested();
    });
}

void UpdateWorker::recordInstalled()
{
    if (job_.settingsFolder.isEmpty())
        return;
    try {
        if (!recording_) {
            // Nothing tells what the files hold: whatever was known of them is no more.
            forgetInstalledFiles(job_.settingsFolder, job_.program);
            return;
        }
        InstalledFiles record = std::move(installedBefore_);
        const std::int64_t now = platform::systemTimeNow();
        for (const InstalledNow& file : installedNow_) {
            // A copied file is stamped where it now stands: its bytes are those just hashed.
            std::optional<platform::FileStamp> stamp = file.stamp ? file.stamp : platform::fileStamp(file.path);
            if (!stamp || file.sha256.size() != Sha256::Size) {
                record.erase(file.name);
                continue;
            }
            // A write within the same tick of the file's clock after it was stamped would
            // keep its time: a file written so recently is hashed next time. A stamp the
            // record already vouched for stays.
            const auto before = record.find(file.name);
            const bool vouched = before != record.end() && before->second.stamp == *stamp;
            if (!vouched && now - stamp->modified < UnsureWindow)
                stamp->modified = InstalledFile::UnsureTime;
            record[file.name] = {*stamp, file.sha256};
        }
        saveInstalledFiles(job_.settingsFolder, job_.program, record);
    } catch (const std::exception& error) {
        // The update has happened; the next one copies every file, as without a record.
        qCWarning(lcUpdateWorker, "What the update installed could not be recorded: %s", error.what());
    }
}

// The files to copy are those the signed manifest names, never what the share happens to
// hold: a file deleted, added or renamed by whoever may write to the share fails the update
// before anything is read, and an empty choice is no update at all.
void UpdateWorker::chooseSignedFiles(const PublicationManifest& manifest, const QString& name,
                                     const QString& programFolder, const QString& published)
{
    const std::string_view programBytes = job_.update.name.bytes();
    const QByteArray program(programBytes.data(), qsizetype(programBytes.size()));
    const PublicationManifest::Files* signedFiles = manifest.filesOf(program);
    if (!signedFiles)
        throw UntrustedPublication(
            QStringLiteral("The program \"%1\" is not among the programs the publisher signed; nothing was applied.")
                .arg(name));
    const QString mask = job_.update.complete != 0 ? QStringLiteral("*.*")
                                                   : executableMask(name, programFolder, [&](const QString& wanted) {
                                                         return !namesMatching(*signedFiles, wanted).empty();
                                                     });
    const std::vector<QByteArray> chosen = namesMatching(*signedFiles, mask);
    if (chosen.empty())
        throw UntrustedPublication(QStringLiteral("The publisher signed no file of \"%1\" for this update; nothing was "
                                                  "applied.")
                                       .arg(name));
    std::vector<std::string> present;
    findFiles(published, mask, present);
    std::set<QByteArray> onShare;
    for (const std::string& path : present) {
        const std::string_view file = platform::namePartOf(path);
        QByteArray bytes(file.data(), qsizetype(file.size()));
        if (!signedFiles->contains(bytes))
            throw UntrustedPublication(QStringLiteral("The file \"%1\" of \"%2\" is not among the files the publisher "
                                                      "signed; nothing was applied.")
                                           .arg(shown(std::string(file)), name));
        onShare.insert(std::move(bytes));
    }
    for (const QByteArray& file : chosen) {
        if (!onShare.contains(file))
            throw UntrustedPublication(QStringLiteral("The file \"%1\" of \"%2\" that the publisher signed is missing "
                                                      "from the update folder; nothing was applied.")
                                           .arg(QString::fromUtf8(file), name));
        files.push_back(platform::pathIn(subfolder_, file.toStdString()));
        signedSizes_.push_back(signedFiles->at(file).size);
    }
}

namespace {

// The source's permission bits, plus the execute bits the installed file already had: an
// update folder on a share that cannot carry execute bits (SMB seen through FUSE shows
// every file as 0644) must not leave an installed program that no longer starts.
unsigned modeFor(const platform::InputFile& source, const std::string& Destination)
{
    namespace fs = std::filesystem;
    unsigned mode = source.permissions() & 0777u;
    std::error_code unknown;
    const fs::file_status installed = fs::status(fs::path(Destination), unknown);
    if (!unknown && fs::is_regular_file(installed))
        mode |= static_cast<unsigned>(installed.permissions() &
                                      (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    return mode;
}

} // namespace

void UpdateWorker::refuse(const QString& message) const
{
    if (job_.trusted.required)
        throw UntrustedPublication(message);
    throw UpdateError(message);
}

// A link is copied as the file it leads to only when that file lies in the update
// subfolder itself: a link to anywhere else would install whatever the machine holds there.
std::string UpdateWorker::contentPathOf(const std::string& source)
{
    if (!platform::isSymbolicLink(source))
        return source;
    if (!resolvedSubfolder_) {
        resolvedSubfolder_ = platform::resolvedPath(subfolder_);
        if (!resolvedSubfolder_)
            throw platform::IoError(ENOENT, "search", subfolder_);
    }
    const std::optional<std::string> target = platform::resolvedPath(source);
    if (!target || !target->starts_with(platform::pathIn(*resolvedSubfolder_, {})))
        refuse(QStringLiteral("The published file \"%1\" is a link that does not lead to a file in the update folder "
                              "\"%2\"; replace it with the file itself and try again.")
                   .arg(shown(source), shown(subfolder_)));
    return *target;
}

void UpdateWorker::copyFile(const std::string& Source, const std::string& Destination, platform::ReplacementSet& staged,
                            std::unique_ptr<platform::InputFile> opened, std::size_t index)
{
    requireFitsPathLimit(shown(Source));
    requireFitsPathLimit(shown(Destination));
    const std::optional<std::int64_t> signedSize =
        index < signedSizes_.size() ? std::optional<std::int64_t>(signedSizes_[index]) : std::nullopt;
    // A share's mount may tell a file's old times for a moment after it was replaced: a file
    // that seems to have changed while it was copied is copied again after a pause, and
    // only one that keeps changing fails the update.
    constexpr int attempts = 3;
    for (int attempt = 1; !copiedWhole(Source, Destination, staged, std::move(opened), signedSize); ++attempt) {
        if (attempt == attempts)
            throw UpdateError(QStringLiteral("The published file \"%1\" changed while it was being copied; try again.")
                                  .arg(shown(Source)));
        std::this_thread::sleep_for(std::chrono::milliseconds(500 * attempt));
    }
}

bool UpdateWorker::copiedWhole(const std::string& Source, const std::string& Destination,
                               platform::ReplacementSet& staged, std::unique_ptr<platform::InputFile> opened,
                               std::optional<std::int64_t> signedSize)
{
    if (control_->stopRequested())
        throw StopRequested{};
    if (!opened)
        opened = std::make_unique<platform::InputFile>(contentPathOf(Source));
    platform::InputFile& source = *opened;
    // The copy reads no further than the length taken here: a file grown on the share past
    // its signed size is refused before a byte of it is read or written.
    if (signedSize && source.size() != *signedSize)
        throw UntrustedPublication(QStringLiteral("The published file \"%1\" is %2 bytes where the publisher signed %3; "
                                                  "nothing was applied.")
                                       .arg(shown(Source))
                                       .arg(source.size())
                                       .arg(*signedSize));
    platform::ReplacingFile destination(Destination, modeFor(source, Destination), staged.stagingPathFor(Destination));
    const std::int64_t length = source.size();

    CopyProgress& progress = control_->progress;
    progress.position.store(0, std::memory_order_relaxed);
    progress.length.store(length, std::memory_order_relaxed);
    position = 0;
    // The bytes of a file to be hashed pass through the process: it is hashed as it is
    // copied, never read a second time.
    bool inKernel = !hasher_;
    for (std::int64_t remaining = length, block = 0; remaining > 0; ++block) {
        if (control_->stopRequested())
            throw StopRequested{};
        std::size_t got = 0;
        if (inKernel) {
            const std::optional<std::size_t> copied =
                destination.copyFrom(source, static_cast<std::size_t>(std::min<std::int64_t>(remaining, KernelCopyChunk)));
            got = copied.value_or(0);
            inKernel = got > 0;
        }
        if (!inKernel) {
            std::vector<char>& buffer = buffers_[hasher_ ? block % 2 : 0];
            if (buffer.empty())
                buffer.resize(CopyBlockSize);
            got = source.read(buffer.data(), static_cast<std::size_t>(std::min<std::int64_t>(remaining, CopyBlockSize)));
            if (got == 0)
                break; // the source shrank meanwhile
            destination.write(buffer.data(), got);
            if (hasher_)
                hasher_->add(buffer.data(), got);
        }
        remaining -= static_cast<std::int64_t>(got);
        position += static_cast<std::int64_t>(got);
        heartbeat_.fetch_add(1, std::memory_order_relaxed);
        progress.position.store(position, std::memory_order_relaxed);
    }
    if (hasher_) {
        const std::string_view name = platform::namePartOf(Source);
        copied_[QByteArray(name.data(), qsizetype(name.size()))] = {position, hasher_->finish()};
    }
    // A file rewritten in place keeps its length: only its times and id tell. The staged
    // copy is discarded with `destination`.
    if (source.changedSinceOpened())
        return false;
    if (position != length)
        throw platform::IoError(platform::IoError::ShortRead, "read", source.path());
    staged.add(destination);
    return true;
}
