/*
 * Applies found updates one after another with nobody to ask. For each found entry, the last
 * update and the last registered program of that name are looked up, and a job is built from
 * copies of them. applyOne runs a worker for that job and spins a local event loop until the
 * worker is through. Its staging callback either clears the running program or passes it over. Its
 * done callback stamps the version in `programs` and tells the caller while the old files still
 * exist. Each outcome goes into the run's report, and the untrusted and busy flags are gathered
 * across all failures.
 */
#include "engine/UnattendedUpdateRun.h"

#include "engine/MovedBytes.h"
#include "engine/RunningInstanceGuard.h"
#include "engine/UpdateRunSteps.h"
#include "engine/UpdateWorker.h"
#include "store/RecordText.h"

#include <QEventLoop>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Runs one worker to its very end, old contents removed, so that a process that exits
// right after the run leaves nothing behind; a failed or stopped one until its outcome.
UpdateOutcome applyOne(const UpdateJob& job, bool closeRunning, QString& passedOver,
                       const std::function<void(const UpdateOutcome&)>& handedBack)
{
    const auto control = std::make_shared<WorkerControl>(true);
    QEventLoop loop;
    QObject receiver;
    // Runs once the files are staged. If the program cannot be cleared, or clearing throws, that
    // reason is kept in `passedOver` and the worker is told to stop, so it never replaces
    // anything. Otherwise the worker may swap the files in.
    const auto staged = [&] {
        std::optional<QString> reason;
        try {
            reason = clearWithoutQuestions(guardedProgramFor(job.update, &job.program), closeRunning);
        } catch (const std::exception& error) {
            reason = QString::fromUtf8(error.what());
        }
        if (reason) {
            passedOver = *reason;
            control->requestStop();
        } else {
            control->allowReplacing();
        }
    };
    // An update that replaced nothing has no old contents to remove: its outcome ends the
    // wait (a worker held by a share that stopped answering may end much later).
    const auto done = [&loop, &control, &handedBack] {
        // The outcome is handed back before the wait ends. On Applied, the loop keeps running
        // until `ended`, that is, until the old contents are gone.
        handedBack(control->outcome());
        if (control->outcome().result != UpdateOutcome::Result::Applied)
            loop.quit();
    };
    UpdateWorker::launch(job, control, &receiver, {.done = done, .staged = staged, .ended = [&loop] { loop.quit(); }});
    // The callbacks may already have run inside launch. Calling quit before exec does not stop a
    // later exec, so the loop is entered only when it still has something to wait for.
    if (!control->ended() && !(control->finished() && control->outcome().result != UpdateOutcome::Result::Applied))
        loop.exec();
    return control->outcome();
}

} // namespace

UnattendedRun applyUnattended(std::vector<ProgramRecord>& programs, const std::vector<UpdateRecord>& updates,
                              const FoundUpdates& found, const QString& updateFolder, const TrustedKeys& trusted,
                              bool closeRunning, const web::WebOptions& web,
                              const std::function<void(const QString& program, const std::pair<QString, QString>& versions,
                                                       const QString& moved)>& applied,
                              const QString& settingsFolder)
{
    UnattendedRun run;
    for (const FoundUpdate& entry : found) {
        // The last update of the name decides, just as the last program of the name does below.
        const std::optional<std::size_t> update = lastUpdateNamed(updates, entry.name);
        if (!update)
            continue; // the check found it in this very list
        const UpdateRecord& record = updates[*update];
        const QString name = readText(record.name);
        const std::optional<std::size_t> program = lastProgramNamed(programs, record.name);
        // Versions are recorded before the program is known to exist; a missing program gets an
        // empty old version.
        run.versions.insert(name, {program ? readText(programs[*program].version) : QString(),
                                   readText(record.version)});
        if (!program) {
            run.report.failed(name, QStringLiteral("no registered program has this name any more"));
            continue;
        }
        UpdateJob job{record, programs[*program], updateFolder, trusted, web};
        job.settingsFolder = settingsFolder;
        QString passedOver;
        // This stamps the version on Applied from within the worker's done callback. `applied` can
        // therefore record the update before the worker removes the old files.
        const UpdateOutcome outcome = applyOne(job, closeRunning, passedOver, [&](const UpdateOutcome& handed) {
            if (handed.result != UpdateOutcome::Result::Applied)
                return;
            copyText(programs[*program].version, record.version);
            if (applied)
                applied(name, run.versions.value(name), movedText(handed.movedBytes, handed.updateBytes));
        });
        switch (outcome.result) {
        case UpdateOutcome::Result::Applied:
            run.report.applied(name, movedText(outcome.movedBytes, outcome.updateBytes));
            break;
        case UpdateOutcome::Result::Failed:
            run.report.failed(name, outcome.failure);
            // These flags accumulate: a single untrusted or busy failure marks the whole run.
            run.untrusted = run.untrusted || outcome.untrusted;
            run.busy = run.busy || outcome.busy;
            break;
        case UpdateOutcome::Result::Stopped: // only ever at a running program
            run.report.failed(name, passedOver);
            break;
        }
    }
    return run;
}
