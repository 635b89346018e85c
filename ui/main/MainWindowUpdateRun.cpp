// The update run: applies the checked entries of the found-updates list one after the other.
#include "ui/main/MainWindow.h"

#include "engine/CopyProgress.h"
#include "engine/RunningInstanceGuard.h"
#include "engine/UpdateRunReport.h"
#include "engine/UpdateRunSteps.h"
#include "engine/WorkerWait.h"
#include "store/RecordText.h"
#include "ui/common/Prompts.h"
#include "ui/main/FoundUpdatesListBox.h"
#include "ui/main/PeriodicTimer.h"
#include "ui/main/StatusPanels.h"

#include <QAction>
#include <QListWidget>
#include <QProgressBar>
#include <QScopeGuard>

#include <algorithm>

namespace {

void showFileProgress(QProgressBar& bar, const CopyProgress& progress)
{
    const ProgressBarValues values = barValues(progress);
    // A range of 0 to 0 is drawn as a busy indicator; an empty file shows an empty bar.
    bar.setRange(0, std::max(values.maximum, 1));
    bar.setValue(values.value);
}

// Applies the update published under `name`, if there is still one, and notes how it went.
void applyEntry(const QByteArray& name, const std::vector<UpdateRecord>& updates, WorkerContext& worker, QProgressBar& fileBar,
                UpdateRunReport& report)
{
    const std::optional<std::size_t> found = lastUpdateNamed(updates, name);
    // The list was read again since the entry was found, and no longer publishes it.
    if (!found) {
        report.failed(updateNameText(name), QStringLiteral("its update is no longer in the update list"));
        return;
    }
    const UpdateRecord update = updates[*found];
    const QString programName = readText(update.name);
    const std::optional<std::size_t> program = lastProgramNamed(worker.programs, name);
    if (!program) {
        report.failed(programName, QStringLiteral("no registered program has this name any more"));
        return;
    }
    const RunningInstanceQuestions questions{
        [&] { prompts().message(runningInstanceText(programName)); },
        [&] { return prompts().confirm(cannotCloseText(programName)); }};
    if (!waitUntilNotRunning(guardedProgramFor(update, &worker.programs[*program]), questions)) {
        report.failed(programName, QStringLiteral("it was still running and could not be closed"));
        return;
    }
    if (runWorkerAndWait(update, worker, [&](const CopyProgress& progress) { showFileProgress(fileBar, progress); }))
        report.applied(programName);
    else
        report.failed(programName, worker.failure);
}

void removeCheckedEntries(QListWidget& list)
{
    for (int i = 0; i < list.count();) {
        if (list.item(i)->checkState() == Qt::Checked)
            delete list.takeItem(i);
        else
            ++i;
    }
}

} // namespace

void MainWindow::updateSelected()
{
    // A run started from inside another run's wait would walk the list the first one holds.
    if (runInProgress_)
        return;
    setRunInProgress(true);
    // Also when a failure abandons the run: the window comes back to rest and the held-back
    // commands come back.
    const auto backToRest = qScopeGuard([this] {
        checkTimer->setEnabled(true);
        statusPanels->setPanelText(0, QStringLiteral("Standby"));
        fileProgress->hide();
        entryProgress->hide();
        setRunInProgress(false);
    });

    statusPanels->setPanelText(0, QStringLiteral("Updating..."));
    fileProgress->show();
    entryProgress->show();
    checkTimer->setEnabled(false);

    const int entries = foundUpdatesList->count();
    entryProgress->setRange(0, entries);
    entryProgress->setValue(0);
    WorkerContext worker(state_.programs, state_.updateFolder, state_.workerDone);
    UpdateRunReport report;
    for (int i = 0; i < entries; ++i) {
        fileProgress->setValue(0);
        const QListWidgetItem& entry = *foundUpdatesList->item(i);
        if (entry.checkState() == Qt::Checked)
            applyEntry(updateNameOf(entry), state_.updates, worker, *fileProgress, report);
        entryProgress->setValue(i + 1);
    }

    prompts().message(report.finishedMessage());
    savePrograms();
    // Failed entries go too: their version was not stamped, so the next check brings them back.
    removeCheckedEntries(*foundUpdatesList);
}

void MainWindow::updateAll()
{
    if (runInProgress_)
        return;
    if (!prompts().confirm(QStringLiteral("Do you wish to update all in the list?")))
        return;
    showFromTray();
    for (int i = 0; i < foundUpdatesList->count(); ++i)
        foundUpdatesList->item(i)->setCheckState(Qt::Checked);
    updateSelected();
    trayMenu.updateAll->setEnabled(false);
}
