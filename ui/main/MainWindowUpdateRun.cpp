// The update run: applies the checked entries of the found-updates list one after the other.
// It is driven by events: each worker hands its result back as a queued call, and only the
// questions about a running program wait in a modal box. The window's state says what may
// happen meanwhile (WindowState: Running, Stopping, SessionEnding).
#include "ui/main/MainWindow.h"

#include "engine/CopyProgress.h"
#include "engine/AppliedRecord.h"
#include "engine/MovedBytes.h"
#include "engine/RunHistory.h"
#include "engine/RunningInstanceGuard.h"
#include "engine/UpdateAllAnswer.h"
#include "engine/UpdateRunSteps.h"
#include "engine/UpdateWorker.h"
#include "engine/WebLocationOptions.h"
#include "store/RecordText.h"
#include "store/TrustedKeys.h"
#include "store/UpdateHistory.h"
#include "ui/main/StatusReportAway.h"
#include "ui/common/ErrorGuard.h"
#include "ui/common/Prompts.h"
#include "ui/main/FoundUpdatesListBox.h"
#include "ui/main/PeriodicTimer.h"
#include "ui/main/RunningUpdate.h"
#include "ui/main/StatusPanels.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// Thrown out of a question about a running program when the run was stopped while it was
// open: nothing more is closed or ended for this run.
struct RunStopped {};

bool isWindingDown(Activity activity) { return activity == Activity::Stopping || activity == Activity::SessionEnding; }

// How long the end of the session waits for a worker that is putting its files in place.
constexpr std::chrono::milliseconds SessionEndSwapWait(3000);

// Whether the worker, putting its files in place (a matter of renames), has finished within
// the session end's wait. A program folder on a share that does not answer must not hold up
// the log-off, nor the window: past the wait, the list is written without its outcome, which
// the run still takes should it come, and the update's journal lets the next start finish
// or undo the swap.
bool swapFinishedSoon(const WorkerControl& worker)
{
    const QDeadlineTimer deadline(SessionEndSwapWait);
    while (!worker.finished() && !deadline.hasExpired())
        QThread::msleep(2);
    return worker.finished();
}

// The name as the update record of the entry spells it.
QString programNameOf(const RunningUpdate::Entry& entry, const std::vector<UpdateRecord>& updates)
{
    const std::optional<std::size_t> found = lastUpdateNamed(updates, entry.name);
    return found ? readText(updates[*found].name) : QString::fromLatin1(entry.name);
}

} // namespace

void MainWindow::updateSelected() { startRun(false); }

void MainWindow::updateAll()
{
    if (!prompts().confirm(QStringLiteral("Do you wish to update all in the list?")))
        return;
    // The state may have changed while the question was open.
    if (!mayRun(Command::UpdateSelected))
        return;
    checkAllAndRun();
}

void MainWindow::checkAllAndRun(const std::shared_ptr<UpdateAllReply>& reply, bool closeRunning)
{
    showFromTray();
    for (int i = 0; i < foundUpdatesList->count(); ++i)
        foundUpdatesList->item(i)->setCheckState(Qt::Checked);
    startRun(true, reply, closeRunning);
}

void MainWindow::stopUpdate() { stopRun(Activity::Stopping); }

void MainWindow::startRun(bool all, const std::shared_ptr<UpdateAllReply>& reply, bool closeRunning)
{
    if (run_)
        return;
    run_ = std::make_unique<RunningUpdate>();
    run_->updateAll = all;
    if (reply)
        run_->commandLine = RunningUpdate::CommandLineRequest{closeRunning, reply};
    // The run works through the entries as they are now; the list holds still meanwhile.
    for (int i = 0; i < foundUpdatesList->count(); ++i) {
        const QListWidgetItem& entry = *foundUpdatesList->item(i);
        run_->entries.push_back({entry.checkState() == Qt::Checked, updateNameOf(entry), {}});
        const std::optional<std::size_t> update = lastUpdateNamed(state_.updates, run_->entries.back().name);
        if (!update)
            continue;
        const UpdateRecord& record = state_.updates[*update];
        const std::optional<std::size_t> program = lastProgramNamed(state_.programs, record.name);
        run_->versions.insert(readText(record.name), {program ? readText(state_.programs[*program].version) : QString(),
                                                      readText(record.version)});
    }
    windowState_.enter(Activity::Running);
    statusPanels->setPanelText(0, QStringLiteral("Updating..."));
    fileProgress->show();
    entryProgress->show();
    checkTimer->setEnabled(false);
    entryProgress->setRange(0, static_cast<int>(run_->entries.size()));
    entryProgress->setValue(0);
    runProgressTicker_->start();
    runNextEntries();
}

void MainWindow::runNextEntries()
{
    // A question of this run is open further down the stack, or the run is closing: that
    // frame carries on when it returns.
    if (!run_ || run_->worker || run_->questionsOpen > 0 || run_->finishing)
        return;
    while (run_->current < run_->entries.size() && !isWindingDown(windowState_.activity())) {
        fileProgress->setValue(0);
        if (run_->entries[run_->current].checked && startEntry())
            return; // workerFinished carries on
        ++run_->current;
        entryProgress->setValue(static_cast<int>(run_->current));
    }
    finishRun();
}

// Starts the current entry's worker: true when one runs. Otherwise the entry is done with:
// there is nothing it could be applied to.
bool MainWindow::startEntry()
{
    RunningUpdate::Entry& entry = run_->entries[run_->current];
    const QString programName = programNameOf(entry, state_.updates);
    const std::optional<std::size_t> found = lastUpdateNamed(state_.updates, entry.name);
    // The list was read again since the entry was found, and no longer publishes it.
    if (!found) {
        run_->report.failed(programName, QStringLiteral("its update is no longer in the update list"));
        entry.state = RunningUpdate::EntryState::Done;
        return false;
    }
    const UpdateRecord& update = state_.updates[*found];
    const std::optional<std::size_t> program = lastProgramNamed(state_.programs, update.name);
    if (!program) { // nothing to copy into, nothing to stamp: not an update that happened
        run_->report.failed(programName, QStringLiteral("no registered program has this name any more"));
        entry.state = RunningUpdate::EntryState::Done;
        return false;
    }
    run_->job = {update, state_.programs[*program], state_.updateFolder, {}};
    run_->job.settingsFolder = state_.settingsFolder;
    try {
        // Read at every update: a key rolled out or withdrawn meanwhile counts at once.
        run_->job.trusted = loadTrustedKeys(trustedKeyFolders(state_.settingsFolder));
        run_->job.web = webOptionsFor(state_.settingsFolder);
    } catch (const std::exception& error) {
        run_->report.failed(programName, QString::fromUtf8(error.what()));
        entry.state = RunningUpdate::EntryState::Done;
        return false;
    }
    run_->passedOver.clear();
    // The program runs on while its files are staged; it is closed only for the swap.
    run_->worker = std::make_shared<WorkerControl>(true);
    const std::shared_ptr<WorkerControl> control = run_->worker;
    UpdateWorker::launch(run_->job, control, this,
                         {.done = [this, control] { workerFinished(control); },
                          .staged = [this, control] { filesStaged(control); },
                          .ended = {}});
    return true;
}

// Every file of the current entry is staged and on disk, and the worker waits: the running
// program is closed now (the same questions as ever), and the swap follows at once. Given
// up, the staged files are discarded and the program was not closed for nothing.
void MainWindow::filesStaged(const std::shared_ptr<WorkerControl>& control)
{
    if (!run_ || run_->worker != control)
        return; // the run let go of it: it discards its files
    if (run_->commandLine) {
        clearWithoutQuestions(control);
        return;
    }
    const QString programName = programNameOf(run_->entries[run_->current], state_.updates);
    // A stop while a question is open: the program is neither ended nor updated.
    const auto ask = [this](auto&& question) {
        if (isWindingDown(windowState_.activity()))
            throw RunStopped{};
        ++run_->questionsOpen;
        const auto answered = qScopeGuard([this] { --run_->questionsOpen; });
        const auto answer = question();
        if (isWindingDown(windowState_.activity()))
            throw RunStopped{};
        return answer;
    };
    const RunningInstanceQuestions questions{
        [&] { ask([&] { prompts().message(runningInstanceText(programName), MessageKind::Warning); return true; }); },
        [&] { return ask([&] { return prompts().confirm(cannotCloseText(programName)); }); }};
    try {
        if (waitUntilNotRunning(guardedProgramFor(run_->job.update, &run_->job.program), questions)) {
            control->allowReplacing();
            return; // workerFinished carries on
        }
        run_->passedOver = QStringLiteral("it was still running and could not be closed");
    } catch (const RunStopped&) {
        // The stop let go of the worker; the run goes on to its end from here.
        runNextEntries();
        return;
    } catch (const std::exception& error) {
        run_->passedOver = QString::fromUtf8(error.what());
    }
    control->requestStop(); // its outcome, Stopped, is told as the reason above
}

// The same for a run the command line asked for: nothing is asked.
void MainWindow::clearWithoutQuestions(const std::shared_ptr<WorkerControl>& control)
{
    std::optional<QString> passedOver;
    // Ending a program handles events meanwhile: the run holds still as during a question.
    ++run_->questionsOpen;
    try {
        passedOver = ::clearWithoutQuestions(guardedProgramFor(run_->job.update, &run_->job.program),
                                             run_->commandLine->closeRunning);
    } catch (const std::exception& error) {
        passedOver = QString::fromUtf8(error.what());
    }
    --run_->questionsOpen;
    if (run_->worker != control) { // stopped meanwhile: the stop let go of the worker
        runNextEntries();
        return;
    }
    if (!passedOver) {
        control->allowReplacing();
        return;
    }
    run_->passedOver = *passedOver;
    control->requestStop();
}

void MainWindow::workerFinished(const std::shared_ptr<WorkerControl>& control)
{
    // A worker the run let go of (stopped while it was stuck in a read) ends unheard.
    if (!run_ || run_->worker != control)
        return;
    settleWorker();
    ++run_->current;
    entryProgress->setValue(static_cast<int>(run_->current));
    runNextEntries();
}

// Takes the finished worker's outcome: only here, on the UI thread, is a version stamped.
void MainWindow::settleWorker()
{
    showRunProgress();
    const UpdateOutcome outcome = run_->worker->outcome();
    run_->worker.reset();
    RunningUpdate::Entry& entry = run_->entries[run_->current];
    const QString programName = programNameOf(entry, state_.updates);
    switch (outcome.result) {
    case UpdateOutcome::Result::Applied: {
        // The list cannot change during a run; the record is found again all the same, by the
        // name and the folder the worker was given, never by a position kept from before.
        const std::optional<std::size_t> program = lastProgramNamed(state_.programs, run_->job.program.name);
        if (program && exactlyEqual(state_.programs[*program].path, run_->job.program.path)) {
            copyText(state_.programs[*program].version, run_->job.update.version);
            const QString moved = movedText(outcome.movedBytes, outcome.updateBytes);
            run_->report.applied(programName, moved);
            // On disk before anything is shown: a log-off or a kill from now on loses nothing.
            run_->recordProblems << recordApplied(state_.programs, state_.settingsFolder, programName,
                                                  run_->versions.value(programName), moved);
        } else {
            run_->report.failed(programName, QStringLiteral("its files were replaced, but the program is no longer "
                                                            "in the list, so no version was recorded"));
        }
        entry.state = RunningUpdate::EntryState::Done;
        break;
    }
    case UpdateOutcome::Result::Failed:
        run_->report.failed(programName, outcome.failure);
        run_->untrusted = run_->untrusted || outcome.untrusted;
        entry.state = RunningUpdate::EntryState::Done;
        break;
    case UpdateOutcome::Result::Stopped:
        if (!run_->passedOver.isEmpty()) { // given up at the running program's question
            run_->report.failed(programName, run_->passedOver);
            entry.state = RunningUpdate::EntryState::Done;
            break;
        }
        run_->report.stopped(programName);
        entry.state = RunningUpdate::EntryState::Stopped;
        break;
    }
}

void MainWindow::stopRun(Activity reason)
{
    if (!run_)
        return;
    const auto closeOpenQuestion = [this, reason] {
        // The log-off must not wait for an answer; an open question counts as not answered.
        if (reason == Activity::SessionEnding && run_->questionsOpen > 0)
            if (QWidget* question = QApplication::activeModalWidget())
                question->close();
    };
    if (run_->finishing) { // only the closing message is left, and the list is complete
        closeOpenQuestion();
        return;
    }
    if (!isWindingDown(windowState_.activity()) || reason == Activity::SessionEnding)
        windowState_.become(reason);
    if (run_->worker) {
        if (run_->worker->requestStop()) {
            // It replaces nothing from now on: the run ends for the user at once, whether
            // the worker's current read returns now or only when a frozen share answers.
            run_->report.stopped(programNameOf(run_->entries[run_->current], state_.updates));
            run_->entries[run_->current].state = RunningUpdate::EntryState::Stopped;
            run_->worker.reset();
            ++run_->current;
            entryProgress->setValue(static_cast<int>(run_->current));
        } else if (reason == Activity::SessionEnding && swapFinishedSoon(*run_->worker)) {
            // The list written for the session's end says whether it did.
            settleWorker();
            ++run_->current;
            entryProgress->setValue(static_cast<int>(run_->current));
        } // else its result, due at once (or whenever a frozen share lets it come), ends the run
    }
    closeOpenQuestion();
    if (!run_->worker && run_->questionsOpen == 0)
        QMetaObject::invokeMethod(this, &MainWindow::runNextEntries, Qt::QueuedConnection);
}

void MainWindow::finishRun()
{
    run_->finishing = true;
    runProgressTicker_->stop();
    const bool stopped = isWindingDown(windowState_.activity());
    for (RunningUpdate::Entry& entry : run_->entries)
        if (entry.checked && entry.state == RunningUpdate::EntryState::Waiting && stopped)
            run_->report.notStarted(programNameOf(entry, state_.updates));

    // Also when a failure abandons the steps below: the window comes back to rest.
    const auto backToRest = qScopeGuard([this, stopped] {
        const bool entriesLeft = std::any_of(run_->entries.begin(), run_->entries.end(), [](const auto& entry) {
            return entry.checked && entry.state != RunningUpdate::EntryState::Done;
        });
        if (run_->updateAll && !(stopped && entriesLeft))
            trayMenu.updateAll->setEnabled(false);
        checkTimer->setEnabled(true);
        statusPanels->setPanelText(0, QStringLiteral("Standby"));
        fileProgress->hide();
        entryProgress->hide();
        run_.reset();
        windowState_.leave();
    });

    // The command line hears the result at once, whoever answers the closing message when.
    const bool fromCommandLine = run_->commandLine.has_value();
    if (fromCommandLine)
        answerCommandLine();
    else
        recordHistory();
    // The history holds every program's result now; a run asked for by the command line
    // read the list afresh.
    reportStatusAway({state_.updateFolder, state_.settingsFolder, state_.programs, fromCommandLine, {}});
    // At the end of the session no one is there to read it, and the log-off must not wait.
    if (windowState_.activity() != Activity::SessionEnding) {
        // A stop the user asked for is no fault; an update that failed is.
        const MessageKind kind = run_->report.anyFailed() ? MessageKind::Warning : MessageKind::Information;
        if (fromCommandLine) {
            // Shown once the window is at rest: the next request from the command line is
            // not held up by a box that waits for someone at the desktop.
            QMetaObject::invokeMethod(
                this, [message = run_->report.finishedMessage(), kind] { prompts().message(message, kind); },
                Qt::QueuedConnection);
        } else {
            ++run_->questionsOpen;
            prompts().message(run_->report.finishedMessage(), kind);
            --run_->questionsOpen;
        }
    }
    guarded([&] {
        savePrograms();
        // Entries whose update was done (applied, failed or passed over) leave the list; a
        // failed one comes back with the next check, its version not being stamped. Stopped
        // and not started ones stay, checked, for the next run.
        int row = 0;
        for (const RunningUpdate::Entry& entry : run_->entries) {
            if (entry.checked && entry.state == RunningUpdate::EntryState::Done)
                delete foundUpdatesList->takeItem(row);
            else
                ++row;
        }
    });
}

void MainWindow::showRunProgress()
{
    if (!run_ || !run_->worker)
        return;
    const ProgressBarValues values = barValues(run_->worker->progress);
    // A range of 0 to 0 is drawn as a busy indicator; an empty file shows an empty bar.
    fileProgress->setRange(0, std::max(values.maximum, 1));
    fileProgress->setValue(values.value);
}

// One line per program of the run in "history.log". A history that cannot be written does
// not undo the run: the user is told, or, at the end of the session, the log says it.
void MainWindow::recordHistory()
{
    QStringList problems = run_->recordProblems;
    try {
        UpdateHistory(state_.settingsFolder).append(historyOfTheRest(run_->report, run_->versions));
    } catch (const std::exception& error) {
        problems << QStringLiteral("The update history could not be written: ") + QString::fromUtf8(error.what());
    }
    for (const QString& text : problems) {
        if (windowState_.activity() == Activity::SessionEnding) {
            qWarning("%s", qPrintable(text));
        } else {
            ++run_->questionsOpen;
            prompts().message(text, MessageKind::Error);
            --run_->questionsOpen;
        }
    }
}

// The history and the program list are written before the command line is answered, so that
// what it reads afterwards is what it was told; what fails is told to it, not to the desktop.
void MainWindow::answerCommandLine()
{
    QStringList problems = run_->recordProblems;
    try {
        UpdateHistory(state_.settingsFolder).append(historyOfTheRest(run_->report, run_->versions));
    } catch (const std::exception& error) {
        problems << QStringLiteral("The update history could not be written: ") + QString::fromUtf8(error.what());
    }
    try {
        savePrograms();
    } catch (const std::exception& error) {
        problems << QStringLiteral("The program list could not be written, so the new versions are not recorded: ") +
                        QString::fromUtf8(error.what());
    }
    run_->commandLine->reply->finish(run_->report, run_->versions, problems, run_->untrusted);
}
