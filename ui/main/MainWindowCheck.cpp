// The update check as the window runs it: at start, on the timer's tick and from the menus.
// A check of an update list that has not changed since the last one costs one look at the
// folder and leaves the found-updates list alone; reading a large list, or looking again for
// one that is being replaced on the share, happens on a thread of its own while the window
// answers, and its outcome is put in place at once when it arrives.
#include "ui/main/MainWindow.h"

#include "engine/UpdateCheck.h"
#include "engine/UpdateListCheck.h"
#include "engine/WebLocationOptions.h"
#include "store/UpdateLocation.h"
#include "store/TrustedKeys.h"
#include "ui/common/ErrorGuard.h"
#include "ui/common/Prompts.h"
#include "ui/main/FoundUpdatesListBox.h"

#include <QListWidget>
#include <QThread>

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

bool MainWindow::checkForUpdates()
{
    if (!state_.programsLoaded || !state_.updateFolderOk)
        return false;
    prepareCheck();
    const UpdateListCheck::Way way = updateListCheck_->plan(state_.updateFolder, state_.programs);
    if (way == UpdateListCheck::Way::NoList)
        return false;
    if (isWebLocation(state_.updateFolder) && way == UpdateListCheck::Way::ReadAway) {
        // A web server may take its time to answer, or none: the window does not wait for it.
        windowState_.enter(Activity::Checking);
        if (!readAway(CheckKind::Startup, updateListCheck_->request(state_.updateFolder, state_.programs, way)))
            windowState_.leave();
        return false;
    }
    if (way == UpdateListCheck::Way::Unchanged) {
        showFound(CheckKind::Manual, updateListCheck_->lastFound());
        FoundUpdatesListBox(*foundUpdatesList).uncheckAll();
        return foundUpdatesList->count() > 0;
    }
    const UpdateListRequest request = updateListCheck_->request(state_.updateFolder, state_.programs, UpdateListCheck::Way::ReadHere);
    UpdateListReading reading = readUpdateList(request);
    return applyReading(CheckKind::Manual, request, reading);
}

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
        UpdateListCheck::Way way = updateListCheck_->plan(state_.updateFolder, state_.programs);
        if (way == UpdateListCheck::Way::NoList)
            return;
        if (way == UpdateListCheck::Way::Unchanged) {
            showFound(kind, updateListCheck_->lastFound());
            if (kind != CheckKind::Periodic)
                FoundUpdatesListBox(*foundUpdatesList).uncheckAll();
            if (foundUpdatesList->count() > 0)
                notifyUpdatesFound();
            return;
        }
        if (way == UpdateListCheck::Way::ReadHere) {
            const UpdateListRequest request = updateListCheck_->request(state_.updateFolder, state_.programs, way);
            UpdateListReading reading = readUpdateList(request);
            // Missing or busy where the last check found it: being replaced on the share,
            // most likely; it is looked for again for a moment, away from the window.
            if (!updateListCheck_->worthRetrying(reading)) {
                if (applyReading(kind, request, reading))
                    notifyUpdatesFound();
                return;
            }
            way = UpdateListCheck::Way::ReadAway;
        }
        away = readAway(kind, updateListCheck_->request(state_.updateFolder, state_.programs, way));
    });
    if (!away)
        windowState_.leave();
}

// Starts the reading on a thread of its own: true when it runs there, and the window stays
// in its check until the reading's outcome has been put in place.
bool MainWindow::readAway(CheckKind kind, UpdateListRequest request)
{
    struct Job {
        UpdateListRequest request;
        UpdateListReading reading;
    };
    auto job = std::make_shared<Job>(Job{std::move(request), {}});
    QThread* thread = QThread::create([job] { job->reading = readUpdateList(job->request); });
    connect(
        thread, &QThread::finished, this,
        [this, kind, job] {
            guarded([&] {
                if (applyReading(kind, job->request, job->reading))
                    kind == CheckKind::Startup ? notifyAfterGoingToTray() : notifyUpdatesFound();
            });
            windowState_.leave();
        },
        Qt::QueuedConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    if (thread->isRunning() || thread->isFinished())
        return true;
    // The system refused a thread: the reading is made here instead.
    delete thread;
    if (applyReading(kind, job->request, job->reading = readUpdateList(job->request)))
        notifyUpdatesFound();
    return false;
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
    // A list refused for its signature offers nothing, and says why once, not at every tick.
    if (!reading.refusal.isEmpty())
        showFound(kind, {});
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
