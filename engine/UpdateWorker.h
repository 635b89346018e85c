#pragma once

#include "engine/BlockList.h"
#include "engine/ChangedFileBuild.h"
#include "engine/ManifestCheck.h"
#include "platform/FileStamp.h"
#include "store/InstalledFiles.h"
#include "engine/UpdateJob.h"
#include "engine/WorkerControl.h"

#include <QThread>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class BlockHasher;
class OpenAhead;
class QObject;

class QUrl;

namespace platform {
class InputFile;
class ReplacementSet;
class ReplacingFile;
}
namespace web {
class WebClient;
}

// Between local folders the system copies a file in chunks of this size, inside itself;
// the per-file progress moves, and a stop is seen, after each.
constexpr std::size_t KernelCopyChunk = std::size_t{4} << 20;
// Where it cannot (FUSE, shares, Windows) the worker reads and writes blocks of this size.
constexpr std::size_t CopyBlockSize = std::size_t{1} << 20;

// The update worker: applies one published update on a thread of its own, working on the
// copies it is given. It copies the files of the program's subfolder of the update folder
// into the program's folder, all or nothing: every file is staged complete beside its
// destination before any destination changes, so a failure or a stop leaves the program's
// folder as it was; a crash leaves a journal from which the next start, or the next update
// of the program, makes the folder whole (platform::ReplacementSet). Once every destination
// holds its new file the update has happened: the outcome is Applied and is handed back at
// once; the old files are removed afterwards, and what goes wrong then is logged under
// "updater.worker" (the next start removes what is left). It hands back its outcome through
// the control and never touches the program list: the caller stamps the version on Applied.
// Where the computer trusts publishers (job.trusted), the update must be in the list a
// trusted key signed as it stands now; the files copied are those its manifest names, each
// read no further than its signed size, hashed as it is copied and held against the
// manifest before the swap; what differs fails the update, named. A copy from a share that
// brings nothing for job.shareStallTimeout fails at once, without waiting for the share.
// Where a manifest says what the published files hold and the settings folder records what
// the last update installed (job.settingsFolder), an installed file that already holds the
// published bytes is neither read from the update folder nor replaced: the transaction
// covers only the files that change, and the record is renewed once the update is applied.
class UpdateWorker final : public QThread {
    Q_OBJECT

public:
    // What runs on the receiver's thread, unless the receiver is gone by then.
    struct Calls {
        std::function<void()> done;   // the outcome is handed back (control->finished())
        std::function<void()> staged; // every file is staged and flushed, and the worker
                                      // waits for the control's go-ahead (when it awaits one)
        std::function<void()> ended;  // the old files are removed too (control->ended())
    };
    // Starts a worker for `job` at once. The worker deletes itself; the caller keeps only
    // the control.
    static void launch(UpdateJob job, std::shared_ptr<WorkerControl> control, QObject* receiver, Calls calls);

signals:
    void outcomeHandedBack();
    void filesStaged();

protected:
    void run() override;

private:
    UpdateWorker(UpdateJob job, std::shared_ptr<WorkerControl> control);
    ~UpdateWorker() override;

    // Thrown between blocks and at the commit point when the run has asked the worker to stop.
    struct StopRequested {};

    UpdateOutcome apply();
    // Hands back the first outcome given; later ones are dropped.
    void handBack(UpdateOutcome outcome);
    // The copy from the share has brought nothing for the stall time-out: the update fails
    // now, while the read that waits may return much later (its staged files then go).
    void stalled();
    // Each stages the files of the update for the program's folder `destinationFolder`
    // (file names are appended to `folder`, the program's folder text as it stands), from an
    // update folder this computer can open or from a web server; nothing when the update
    // has no file to copy.
    std::unique_ptr<platform::ReplacementSet> copyPublished(const QString& name, const QString& programFolder,
                                                            const std::string& folder,
                                                            const std::string& destinationFolder);
    std::unique_ptr<platform::ReplacementSet> downloadPublished(const QString& name, const QString& programFolder,
                                                                const std::string& folder,
                                                                const std::string& destinationFolder);
    // One published file from the web server, hashed as it comes and held against `expected`
    // before it is staged.
    void downloadFile(web::WebClient& client, const QByteArray& fileName, const PublishedFile& expected,
                      const std::string& destination, unsigned newFileMode, platform::ReplacementSet& staged);
    // Fills `files` with what the signed manifest names for the update, after holding the
    // update subfolder's listing against it.
    void chooseSignedFiles(const PublicationManifest& manifest, const QString& name, const QString& programFolder,
                           const QString& published);
    // Fails the update: as not signed when the computer trusts publishers, else as an error.
    [[noreturn]] void refuse(const QString& message) const;
    // `opened`, when given, is the source opened already; `index` is the file's in `files`.
    void copyFile(const std::string& Source, const std::string& Destination, platform::ReplacementSet& staged,
                  std::unique_ptr<platform::InputFile> opened, std::size_t index);
    // A changed large file built from the chunks of the installed one and the parts of the
    // source it lacks, staged; nothing when it is to be copied whole (no block list, nothing
    // installed, the source changed meanwhile, or an unsigned manifest that may no longer
    // tell it: see keptFile). Throws UntrustedPublication where the result
    // or the block list is not what the signed manifest says, ManifestOutOfDate where it is
    // not what an unsigned one says.
    std::optional<ChangedFile> builtFromChunks(const std::string& Source, const std::string& Destination,
                                               platform::ReplacementSet& staged,
                                               std::unique_ptr<platform::InputFile>& opened,
                                               const PublishedFile& published,
                                               const std::optional<platform::FileStamp>& unsignedManifest);
    std::optional<ChangedFile> downloadedFromChunks(web::WebClient& client, const QUrl& address,
                                                    const PublishedFile& published, const std::string& destination,
                                                    platform::ReplacementSet& staged);
    // The block list of `published` the manifest names, read with `fetch` (nothing: none
    // there) and judged; nothing when the file is to be copied whole. Throws
    // UntrustedPublication for a list that is not the signed one.
    std::optional<BlockList> usableBlockList(const QString& shownName, const PublishedFile& published,
                                             const std::function<std::optional<QByteArray>(const PublishedFile&)>& fetch);
    // `destination` gives the staged file, made at the first byte written: a file given up
    // as unrelated to the installed one leaves none to remove.
    ChangedFileCalls changedFileCalls(const PartSource& source,
                                      const std::function<platform::ReplacingFile&()>& destination);
    // One copy of the file, staged; false when the source changed meanwhile (nothing staged).
    bool copiedWhole(const std::string& Source, const std::string& Destination, platform::ReplacementSet& staged,
                     std::unique_ptr<platform::InputFile> opened, std::optional<std::int64_t> signedSize);
    std::string contentPathOf(const std::string& source);

    // The manifest an export writes beside the list of an unsigned publication, with its
    // stamp as it was before it was read.
    struct UnsignedManifest {
        PublicationManifest manifest;
        platform::FileStamp stamp;
    };
    // Thrown where an unsigned publication's files are not what its manifest says.
    struct ManifestOutOfDate : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    QByteArray programBytes() const;
    std::optional<UnsignedManifest> manifestBesideList() const;
    bool describesFiles(const PublicationManifest::Files& described) const;
    // Stages every file of `files` but those the installed ones already hold as `reusable`
    // (the manifest) says, when given; `unsignedManifest` is the stamp of an unsigned one.
    std::unique_ptr<platform::ReplacementSet> stageFiles(const std::string& folder, const std::string& destinationFolder,
                                                         const PublicationManifest::Files* reusable,
                                                         const std::optional<platform::FileStamp>& unsignedManifest);
    // The stamp of the installed file `destination` when it is kept as it is.
    std::optional<platform::FileStamp> keptFile(const std::string& source, const std::string& destination,
                                                const PublishedFile& published, const QByteArray& installedName,
                                                const std::optional<platform::FileStamp>& unsignedManifest);
    // After an applied update: what it installed, in the settings folder, for the next one.
    void recordInstalled();

    const UpdateJob job_;
    const std::shared_ptr<WorkerControl> control_;
    std::vector<std::string> files;
    std::vector<std::int64_t> signedSizes_; // of `files`, where the publication is signed
    // Moves at every file and block copied from a share, for the stall watch; and the index
    // in `files` of the file being copied (none before the first).
    std::atomic<std::uint64_t> heartbeat_{0};
    std::atomic<std::size_t> copying_{SIZE_MAX};
    std::atomic<bool> handedBack_{false};
    std::string subfolder_;                        // the program's update subfolder
    std::optional<std::string> resolvedSubfolder_; // the same with its links followed, once a link needs it
    std::int64_t position = 0;
    std::unique_ptr<platform::ReplacementSet> replaced_; // committed, its old contents still there
    // Two blocks: one is hashed while the next is read and written. The first is allocated
    // at the first file the system cannot copy itself, the second at the first file hashed.
    std::vector<char> buffers_[2];
    // Where the computer asks for signatures: every file is hashed as it is copied, and the
    // set is held against the signed manifest before anything is replaced.
    std::unique_ptr<BlockHasher> hasher_;
    CopiedFiles copied_;
    // Each file the update installed, copied or kept, for the record the next update reads.
    struct InstalledNow {
        std::string path;
        QByteArray name;      // in the program's folder
        QByteArray published; // in the update subfolder
        QByteArray sha256;    // empty: not known
        std::optional<platform::FileStamp> stamp; // of a file kept; a copied one is stamped once in place
    };
    std::vector<InstalledNow> installedNow_;
    InstalledFiles installedBefore_;
    bool recording_ = false;
    std::int64_t movedBytes_ = 0;
    std::int64_t updateBytes_ = 0;
    // The whole manifest, where changed large files may be built from their chunks.
    const PublicationManifest* publication_ = nullptr;
};
