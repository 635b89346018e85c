#include "engine/UpdateWorker.h"

#include "engine/FindFiles.h"
#include "engine/ProgramExecutable.h"
#include "platform/FileAccess.h"
#include "platform/IoError.h"
#include "platform/ReplacementSet.h"
#include "store/PathRules.h"
#include "store/RecordText.h"

#include <QEventLoop>

#include <exception>
#include <filesystem>

namespace {

// The index of the last registered program named exactly `name`, or -1.
qsizetype lastProgramNamed(const std::vector<ProgramRecord>& programs, const CountedString<255>& name)
{
    for (auto i = static_cast<qsizetype>(programs.size()); i > 0; --i)
        if (exactlyEqual(programs[static_cast<std::size_t>(i - 1)].name, name))
            return i - 1;
    return -1;
}

} // namespace

void UpdateWorker::launch(const UpdateRecord& u, WorkerContext& context, QEventLoop& waitingLoop)
{
    auto* worker = new UpdateWorker(u, context);
    connect(worker, &QThread::finished, &waitingLoop, &QEventLoop::quit, Qt::QueuedConnection);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    if (!worker->isRunning() && !worker->isFinished()) {
        // The system refused a thread: nothing was done, and nothing will signal completion.
        delete worker;
        context.failure = QStringLiteral("The update could not be started: the system refused to create a thread.");
        context.workerDone.store(true, std::memory_order_release);
    }
}

UpdateWorker::UpdateWorker(const UpdateRecord& u, WorkerContext& context) : update_(u), context_(context) {}

void UpdateWorker::run() { apply(); }

void UpdateWorker::apply()
{
    try {
        const qsizetype matched = lastProgramNamed(context_.programs, update_.name);
        if (matched >= 0) {
            ProgramRecord& program = context_.programs[static_cast<std::size_t>(matched)];
            const QString name = readText(update_.name);
            const QString programFolder = readText(program.path);
            const QString published = context_.updateFolder + name;
            const QString mask =
                update_.complete != 0 ? QStringLiteral("*.*") : executableMask(name, programFolder, published);
            files.clear();
            findFiles(published, mask, files);

            platform::ReplacementSet staged;
            for (const QString& source : files)
                copyFile(source, programFolder + fileNamePart(source), staged);
            staged.commit();

            copyText(program.version, update_.version);
            files.clear();
        }
    } catch (const std::exception& error) {
        context_.failure = QString::fromUtf8(error.what());
    } catch (...) {
        context_.failure = QStringLiteral("The update stopped on an unexpected error.");
    }
    context_.workerDone.store(true, std::memory_order_release);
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
    requireFitsPathLimit(Source);
    requireFitsPathLimit(Destination);
    platform::InputFile source(systemPath(Source));
    platform::ReplacingFile destination(systemPath(Destination), modeFor(source, Destination),
                                        platform::ReplacingFile::Temporary::Named);
    const std::int64_t length = source.size();

    CopyProgress& progress = context_.progress;
    progress.position.store(0, std::memory_order_relaxed);
    progress.length.store(length, std::memory_order_relaxed);
    position = 0;
    for (std::int64_t remaining = length; remaining > 0;) {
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
