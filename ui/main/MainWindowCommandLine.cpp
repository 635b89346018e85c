// "--update-all" handed to the window by the command line. It reads the update list afresh
// before it runs, as the command does without a window: the window's last list may be a
// minute old, or older with the automatic checks off. A request that comes while the window
// checks waits for that check to end; what fails is told to the command line, not to the
// desktop.
#include "ui/main/MainWindow.h"

#include "engine/RunHistory.h"
#include "engine/UpdateAllAnswer.h"
#include "engine/UpdateListCheck.h"
#include "store/UpdateHistory.h"
#include "ui/main/RunningUpdate.h"

namespace {

// Why the window takes no update from the command line in `activity`.
QString busyReason(Activity activity)
{
    switch (activity) {
    case Activity::Running:
    case Activity::Stopping:
    case Activity::SessionEnding:
        return QStringLiteral("an update is in progress in the Updater window");
    case Activity::Checking:
        return QStringLiteral("the Updater window is checking for updates; try again in a moment");
    case Activity::Exiting:
        return QStringLiteral("the Updater window is closing");
    default:
        break;
    }
    const QString refusal = WindowState::refusal(activity, Command::UpdateSelected);
    return refusal.isEmpty() ? QStringLiteral("the Updater window cannot start an update now") : refusal;
}

} // namespace

void MainWindow::updateAllFromCommandLine(bool closeRunning, const std::shared_ptr<UpdateAllReply>& reply)
{
    if (windowState_.activity() == Activity::Checking && !waitingCommandLine_) {
        waitingCommandLine_ = CommandLineWaiting{closeRunning, reply}; // served by followState
        return;
    }
    if (run_ || windowState_.verdict(Command::UpdateSelected) != Verdict::Allowed) {
        reply->refuse(busyReason(windowState_.activity()));
        return;
    }
    windowState_.enter(Activity::Checking);
    const CommandLineWaiting request{closeRunning, reply};
    if (!state_.programsLoaded || !state_.updateFolderOk) {
        windowState_.leave();
        checkAllAndRun(reply, closeRunning); // nothing to read: the run says there is nothing to do
        return;
    }
    try {
        prepareCheck();
    } catch (const std::exception& error) {
        windowState_.leave();
        reply->fail(QString::fromUtf8(error.what()), UpdateAllExit::Failed);
        return;
    }
    // Whatever the last check remembered, the list is read whole.
    updateListCheck_->forget();
    commandLineInCheck_ = request;
    // What a process that died in an update left is made whole first, as the command does
    // without a window: the window's start-up may be long past.
    checkAway(CheckKind::CommandLine, true, true);
}

// The list as it is now: the run starts on it, or the command line is told why none can.
void MainWindow::commandLineLookedAt(UpdateListCheck::Look& look)
{
    const CommandLineWaiting request = *std::exchange(commandLineInCheck_, std::nullopt);
    QString problem;
    int exitCode = UpdateAllExit::Failed;
    try {
        applyLook(CheckKind::CommandLine, look);
    } catch (const std::exception& error) {
        problem = QString::fromUtf8(error.what());
    }
    if (!look.reading.refusal.isEmpty()) {
        problem = look.reading.refusal;
        exitCode = UpdateAllExit::Untrusted;
        // No program's update was looked at: the line names the list that was refused.
        try {
            UpdateHistory(state_.settingsFolder).append({refusedListEntry(problem)});
        } catch (const std::exception& error) {
            problem += QStringLiteral(" (The update history could not be written: %1)").arg(QString::fromUtf8(error.what()));
        }
    }
    windowState_.leave();
    if (!problem.isEmpty()) {
        request.reply->fail(problem, exitCode);
        return;
    }
    // No list now: what the window found before is no longer published.
    if (look.way == UpdateListCheck::Way::NoList || !look.reading.fileRead) {
        request.reply->finish({}, {}, {});
        return;
    }
    checkAllAndRun(request.reply, request.closeRunning);
}

// A request that waited for a check: its turn, now that the check is over.
void MainWindow::serveWaitingCommandLine()
{
    if (!waitingCommandLine_ || windowState_.activity() == Activity::Checking)
        return;
    const CommandLineWaiting request = *std::exchange(waitingCommandLine_, std::nullopt);
    updateAllFromCommandLine(request.closeRunning, request.reply);
}
