#include "engine/UpdateWorker.h"

#include "engine/FindFiles.h"
#include "engine/ProgramExecutable.h"
#include "platform/FileAccess.h"
#include "platform/IoError.h"
#include "platform/ReplacementSet.h"
#include "store/PathRules.h"
#include "store/RecordText.h"

#include <QMetaObject>

#include <exception>
#include <filesystem>

namespace {

// Thrown between blocks and at the commit point when the run has asked the worker to stop.
struct StopRequested {};

} // namespace

void UpdateWorker::launch(UpdateJob job, std::shared_ptr<WorkerControl> control, QObject* receiver,
                          std::function<void()> done)
{
    auto* worker = new UpdateWorker(std::move(job), control);
    connect(worker, &QThread::finished, receiver, std::move(done), Qt::QueuedConnection);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    if (!worker->isRunning() && !worker->isFinished()) {
        // The system refused a thread: nothing was done, and the thread will not say so.
        delete worker;
        control->finish({UpdateOutcome::Result::Failed,
                         QStringLiteral("The update could not be started: the system refused to create a thread.")});
        QMetaObject::invokeMethod(receiver, std::move(done), Qt::QueuedConnection);
    }
}

UpdateWorker::UpdateWorker(UpdateJob job, std::shared_ptr<WorkerControl> control)
    : job_(std::move(job)), control_(std::move(control))
{
}

void UpdateWorker::run() { apply(); }

void UpdateWorker::apply()
{
    UpdateOutcome outcome{UpdateOutcome::Result::Applied, {}};
    try {
        const QString name = readText(job_.update.name);
        const QString programFolder = readText(job_.program.path);
        const QString published = job_.updateFolder + name;
        const QString mask =
            job_.update.complete != 0 ? QStringLiteral("*.*") : executableMask(name, programFolder, published);
        files.clear();
        findFiles(published, mask, files);

        platform::ReplacementSet staged;
        for (const QString& source : files)
            copyFile(source, programFolder + fileNamePart(source), staged);
        if (!control_->beginReplacing())
            throw StopRequested{};
        staged.commit();
        files.clear();
    } catch (const StopRequested&) {
        outcome = {UpdateOutcome::Result::Stopped, {}};
    } catch (const std::exception& error) {
        outcome = {UpdateOutcome::Result::Failed, QString::fromUtf8(error.what())};
    } catch (...) {
        outcome = {UpdateOutcome::Result::Failed, QStringLiteral("The update stopped on an unexpected error.")};
    }
    control_->finish(std::move(outcome));
}

namespace {

// The source's permission bits, plus the execute bits the installed file already had: an
// update folder on a share that cannot carry execute bits (SMB seen through FUSE shows
// every file as 0644) must not leave an installed program that no longer starts.
unsigned modeFor(const platform::InputFile& source, const QString& Destination)
{
    namespace fs = std::filesystem;
    unsigned mode = source.permissions() & 0777u;
    std::error_code unknown;
    const fs::file_status installed = fs::status(systemPath(Destination), unknown);
    if (!unknown && fs::is_regular_file(installed))
        mode |= static_cast<unsigned>(installed.permissions() &
                                      (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    return mode;
}

} // namespace

void UpdateWorker::copyFile(const QString& Source, const QString& Destination, platform::ReplacementSet& staged)
{
    if (control_->stopRequested())
        throw StopRequested{};
    requireFitsPathLimit(Source);
    requireFitsPathLimit(Destination);
    platform::InputFile source(systemPath(Source));
    platform::ReplacingFile destination(systemPath(Destination), modeFor(source, Destination),
                                        platform::ReplacingFile::Temporary::Named);
    const std::int64_t length = source.size();

    CopyProgress& progress = control_->progress;
    progress.position.store(0, std::memory_order_relaxed);
    progress.length.store(length, std::memory_order_relaxed);
    position = 0;
    for (std::int64_t remaining = length; remaining > 0;) {
        if (control_->stopRequested())
            throw StopRequested{};
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(remaining, CopyBlockSize));
        const std::size_t got = source.read(buffer_.data(), wanted);
        if (got == 0)
            break; // the source shrank meanwhile
        remaining -= static_cast<std::int64_t>(got);
        destination.write(buffer_.data(), got);
        position += static_cast<std::int64_t>(got);
        progress.position.store(position, std::memory_order_relaxed);
    }
    if (position != length)
        throw platform::IoError(platform::IoError::ShortRead, "read", source.path());
    staged.add(destination);
}
