/*
 * Runs one update worker and waits for it by spinning a local event loop. A timer copies the
 * worker's progress into the context on each tick. The worker's done and ended callbacks quit the
 * loop so that the waits below recheck their conditions. The matched program record is stamped
 * with the new version only after the worker has ended.
 */
#include "engine/WorkerWait.h"

#include "engine/UpdateRunSteps.h"
#include "engine/UpdateWorker.h"
#include "store/RecordText.h"

#include <QEventLoop>
#include <QTimer>

bool runWorkerAndWait(const UpdateRecord& u, WorkerContext& context, const std::function<void(const CopyProgress&)>& showProgress,
                      std::chrono::milliseconds interval)
{
    context.failure.clear();
    context.progress.length.store(0, std::memory_order_relaxed);
    context.progress.position.store(0, std::memory_order_relaxed);
    // With no program of that name there is nothing to update: the run counts as applied and no
    // worker is started.
    const std::optional<std::size_t> matched = lastProgramNamed(context.programs, u.name);
    if (!matched) {
        context.workerDone.store(true, std::memory_order_release);
        return true;
    }
    context.workerDone.store(false, std::memory_order_relaxed);

    // Made with no go-ahead awaited, so the worker swaps its staged files in on its own; staged is
    // left empty to match.
    const auto control = std::make_shared<WorkerControl>();
    const auto copyProgress = [&] {
        context.progress.length.store(control->progress.length.load(std::memory_order_relaxed), std::memory_order_relaxed);
        context.progress.position.store(control->progress.position.load(std::memory_order_relaxed),
                                        std::memory_order_relaxed);
        if (showProgress)
            showProgress(context.progress);
    };
    QEventLoop loop;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &loop, copyProgress);
    ticker.start(interval);
    UpdateJob job{u, context.programs[*matched], context.updateFolder, context.trusted};
    job.settingsFolder = context.settingsFolder;
    UpdateWorker::launch(std::move(job), control, &loop,
                         {.done = [&] { loop.quit(); }, .staged = {}, .ended = [&] { loop.quit(); }});
    // A quit comes from either callback, so each wait loops on its own flag rather than trusting
    // one exec to suffice.
    while (!control->finished())
        loop.exec();
    context.handedBack = std::chrono::steady_clock::now();
    ticker.stop();
    // One last copy after the timer stops, so the progress shown ends on the worker's final
    // position.
    copyProgress();
    // The old files go after the outcome; the caller gets the folder as it stays.
    while (!control->ended())
        loop.exec();

    const UpdateOutcome& outcome = control->outcome();
    context.movedBytes = outcome.movedBytes;
    context.updateBytes = outcome.updateBytes;
    if (outcome.result == UpdateOutcome::Result::Applied)
        copyText(context.programs[*matched].version, u.version);
    else
        context.failure = outcome.failure;
    context.workerDone.store(true, std::memory_order_release);
    return outcome.result == UpdateOutcome::Result::Applied;
}
