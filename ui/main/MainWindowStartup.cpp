// The start-up: finding the settings and the program list, the first check, and the
// trip to the tray about a second after start.
#include "ui/main/MainWindow.h"

#include "store/PathRules.h"
#include "store/UpdateLocation.h"
#include "store/SettingsFolder.h"
#include "ui/common/ErrorGuard.h"
#include "ui/common/Prompts.h"
#include "ui/main/PeriodicTimer.h"
#include "ui/main/StartUpLocationLook.h"
#include "ui/main/StatusPanels.h"

#include <QAction>
#include <QCoreApplication>
#include <QTimer>

void MainWindow::startUp()
{
    // A failure ends these steps where it happens; the window is made all the same, and
    // the flags keep what was decided before it.
    guarded([&] {
        state_.mayClose = false;
        statusPanels->setPanelText(0, QStringLiteral("Standby"));
        state_.settingsFolder = settingsFolder_.isEmpty() ? applicationPathFrom(executablePath_) : settingsFolder_;
        // Should the user's own folder not be made, the files stay where they were looked
        // for, and writing them there says why it fails.
        if (settingsFolder_.isEmpty())
            state_.settingsFolder = settingsFolderFor(state_.settingsFolder);
        restoreCheckSettings();

        if (!loadConfig()) {
            if (useSystemDefaultUpdateFolder()) {
                state_.updateFolderOk = true;
            } else if (prompts().confirm(QStringLiteral("There is no update path specified. Do you wish to specify one?"))) {
                setUpdateLocation();
                state_.updateFolderOk = !state_.updateFolder.isEmpty();
            } else {
                state_.updateFolderOk = false;
            }
        } else if (locationThereAtStartUp(state_.updateFolder)) {
            state_.updateFolderOk = true;
        } else if (prompts().confirm(QStringLiteral(
                       "The update path specified is no longer available. Do you wish to specify a new one?"))) {
            setUpdateLocation();
            // An unchanged, unreachable folder counts too: it was the user's answer.
            state_.updateFolderOk = !state_.updateFolder.isEmpty();
        } else {
            state_.updateFolderOk = false;
        }

        if (loadPrograms()) {
            state_.programsLoaded = true;
        } else if (prompts().confirm(
                       QStringLiteral("There is no available programs listed. Do you wish to add some?"))) {
            showPrograms();
            state_.programsLoaded = !state_.programs.empty();
        } else {
            state_.programsLoaded = false;
        }
        recoverAndCheckAway();
    });
    // The progress bars exist and the start-up entry shows also after a failure above: the
    // update run relies on the bars.
    guarded([&] { setUpStatusBar(); });
    guarded([&] {
        mainMenu.startWithSession->setChecked(hasStartupEntry(QCoreApplication::applicationName()));
    });
}

// An update or a save cut short by a crash or a power cut is made whole before anything looks
// at the programs' folders, and the first check follows. Both may wait for a share that does
// not answer: they run away from the window, which answers meanwhile, in its check (no run, no
// dialog, no second check until they are done).
void MainWindow::recoverAndCheckAway()
{
    const bool check = state_.updateFolderOk && state_.programsLoaded && guarded([&] { prepareCheck(); });
    windowState_.enter(Activity::Checking);
    checkAway(CheckKind::Startup, check, true);
}

// The balloon of a quiet start waits until the window has gone to the tray, a second after
// start: shown before, the window would cover it. A start that asked questions for longer
// has sent the window to the tray already.
void MainWindow::notifyAfterGoingToTray()
{
    trayMenu.updateAll->setEnabled(true);
    if (!hideAfterStartTimer->isActive()) {
        notifyUpdatesFound();
        return;
    }
    connect(
        hideAfterStartTimer, &QTimer::timeout, this, [this] { guarded([&] { notifyUpdatesFound(); }); },
        Qt::SingleShotConnection);
}

void MainWindow::hideAfterStart()
{
    hideToTray();
    hideAfterStartTimer->stop();
}
