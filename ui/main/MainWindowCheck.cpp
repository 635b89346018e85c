// The update check as the window runs it: at start, on the timer's tick, from the menus and
// for the command line. The look at the update list and its reading happen on a thread of
// their own, whatever the list's size or place: a share that hangs or a server that trickles
// holds up the check, never the window. The window stays in its check meanwhile (Checking:
// no run, no dialog, no second check), and puts the outcome in place at once when it arrives.
// A check of a list that has not changed since the last one reads nothing and leaves the
// found-updates list alone.
#include "ui/main/MainWindow.h"

#include "engine/InterruptedUpdates.h"
#include "engine/UpdateCheck.h"
#include "engine/UpdateListCheck.h"
#include "engine/WebLocationOptions.h"
#include "store/UpdateLocation.h"
#include "store/TrustedKeys.h"
#include "ui/common/ErrorGuard.h"
#include "ui/common/Prompts.h"
#include "ui/main/AwayFromWindow.h"
#include "ui/main/FoundUpdatesListBox.h"
#include "ui/main/PeriodicTimer.h"
#include "ui/main/StatusReportAway.h"

#include <QListWidget>

#include <system_error>
#include <thread>

namespace {

// Giving a list of tens of megabytes back to the system takes tens of milliseconds: a large
// list that was replaced goes on a thread of its own.
void release(std::vector<UpdateRecord>&& list)
{
    std::vector<UpdateRecord> doomed = std::move(list);
    if (doomed.size() * sizeof(UpdateRecord) <= static_cast<std::size_t>(UpdateListCheck::ReadHereUpTo))
        return;
    try {
        std::thread([doomed = std::move(doomed)] {}).detach();
    } catch (const std::system_error&) {
        // No thread to be had: it is freed here after all.
    }
}

} // namespace

void MainWindow::periodicTick()
{
    // A tick while a check or its error message is still open, during an update run or
    // while the admin console is open is let go; the timer runs on.
    if (windowState_.verdict(Command::PeriodicCheck) != Verdict::Allowed)
        return;
    runCheck(CheckKind::Periodic);
}

void MainWindow::checkForUpdatesNow() { runCheck(CheckKind::Manual); }

void MainWindow::runCheck(CheckKind kind)
{
    windowState_.enter(Activity::Checking);
    bool away = false;
    guarded([&] {
        if (!state_.programsLoaded || !state_.updateFolderOk)
            return;
        prepareCheck();
        checkAway(kind);
        away = true;
    });
    if (!away)
        windowState_.leave();
}

// Starts the look at the list on a thread of its own, on copies of what it needs; lookedAt()
// takes the outcome. Before it, `recover` makes whole what an interrupted update left in the
// programs' folders (the start-up's).
void MainWindow::checkAway(CheckKind kind, bool check, bool recover)
{
    struct Outcome {
        QStringList unrecovered;
        UpdateListCheck::Look look;
    };
    runAwayFromWindow(
        this,
        [snapshot = *updateListCheck_, folder = state_.updateFolder, programs = state_.programs,
         settingsFolder = state_.settingsFolder, userAsked = kind != CheckKind::Periodic, check, recover] {
            Outcome outcome;
            if (recover) {
                try {
                    outcome.unrecovered = recoverInterruptedUpdates(programs, settingsFolder);
                } catch (const std::exception& error) {
                    outcome.unrecovered << QString::fromUtf8(error.what());
                }
            }
            if (check) {
                outcome.look = snapshot.look(folder, programs, userAsked);
                const UpdateListReading& reading = outcome.look.reading;
                // A web server that asked to be left alone is not asked at all: that is no check.
                const bool listRead =
                    (outcome.look.way == UpdateListCheck::Way::Unchanged && !isWebLocation(folder)) ||
                    reading.unchanged || (reading.fileRead && !reading.failure);
                // On a thread of its own again: the check's outcome does not wait for the report.
                if (listRead || !reading.refusal.isEmpty())
                    reportStatusAway({folder, settingsFolder, programs, listRead, reading.refusal});
            }
            return outcome;
        },
        [this, kind, check](Outcome& outcome) {
            if (!outcome.unrecovered.isEmpty() && !ended_)
                guarded([&] { prompts().message(outcome.unrecovered.join(QStringLiteral("\n\n")), MessageKind::Error); });
            if (check)
                lookedAt(kind, outcome.look);
            else
                windowState_.leave();
        });
}

void MainWindow::lookedAt(CheckKind kind, UpdateListCheck::Look& look)
{
    // Exited meanwhile: a check that hung on a share does not keep the program alive.
    if (ended_)
        return;
    if (kind == CheckKind::CommandLine) {
        commandLineLookedAt(look);
        return;
    }
    guarded([&] {
        const bool found = applyLook(kind, look);
        if (kind == CheckKind::Startup)
            found ? notifyAfterGoingToTray() : checkTimer->setEnabled(true);
        else if (found)
            notifyUpdatesFound();
    });
    windowState_.leave();
}

// Puts a look's outcome in place: true when the found-updates list holds an entry.
bool MainWindow::applyLook(CheckKind kind, UpdateListCheck::Look& look)
{
    switch (look.way) {
    case UpdateListCheck::Way::NoList:
        return false;
    case UpdateListCheck::Way::Unchanged:
        showFound(kind, updateListCheck_->lastFound());
        if (kind != CheckKind::Periodic)
            FoundUpdatesListBox(*foundUpdatesList).uncheckAll();
        return foundUpdatesList->count() > 0;
    default:
        return applyReading(kind, look.request, look.reading);
    }
}

// Puts a reading's outcome in place in one step: the update list, the found-updates list,
// and what the next check may skip. Returns true when the list holds an entry; a failure of
// the reading is thrown after what it found before it is in place.
bool MainWindow::applyReading(CheckKind kind, const UpdateListRequest& request, UpdateListReading& reading)
{
    updateListCheck_->remember(request, reading);
    if (reading.unchanged) {
        // The web server says the list is as at the last reading: so is what it offers.
        showFound(kind, updateListCheck_->lastFound());
        if (kind != CheckKind::Periodic)
            FoundUpdatesListBox(*foundUpdatesList).uncheckAll();
        return foundUpdatesList->count() > 0;
    }
    // A file without a whole record empties the list in memory, but is no list to pair.
    const bool listRead = reading.fileRead && !reading.updates.empty();
    if (reading.fileRead) {
        state_.updates.swap(reading.updates);
        release(std::move(reading.updates));
    }
    if (listRead)
        showFound(kind, reading.found);
    // A list refused for its signature offers nothing, and says why once, not at every tick;
    // the command line is told by its own answer.
    if (!reading.refusal.isEmpty())
        showFound(kind, {});
    if (kind != CheckKind::CommandLine)
        if (const std::optional<QString> refusal = updateListCheck_->refusalToTell(reading))
            prompts().message(*refusal, MessageKind::Warning);
    if (reading.failure) {
        const bool toldAlready = updateListCheck_->failureToldAlready();
        if (kind == CheckKind::Periodic && toldAlready && isWebLocation(request.fileName))
            return false;
        std::rethrow_exception(reading.failure);
    }
    if (!listRead)
        return false;
    if (kind != CheckKind::Periodic)
        FoundUpdatesListBox(*foundUpdatesList).uncheckAll();
    return foundUpdatesList->count() > 0;
}

// What every check is judged by: the publishers this computer trusts, and how it reaches a
// web location. Both are read again at each check, so that an administrator's change counts.
void MainWindow::prepareCheck()
{
    updateListCheck_->setTrustedKeys(loadTrustedKeys(trustedKeyFolders(state_.settingsFolder)));
    updateListCheck_->setWebOptions(webOptionsFor(state_.settingsFolder));
}

void MainWindow::showFound(CheckKind kind, const FoundUpdates& found)
{
    FoundUpdatesListBox list(*foundUpdatesList);
    if (list.shows(found))
        return;
    // The user may be choosing entries in the window when the timer fires; "Update Selected"
    // would then apply nothing and still report success: an entry found again keeps the
    // check mark the user gave it.
    const QStringList chosen = kind == CheckKind::Periodic ? list.checkedTexts() : QStringList();
    list.show(found);
    list.check(chosen);
}
