// The settings beyond "updater.conf": the check interval and the automatic-check switch,
// and the update folder an administrator gives every user of the machine.
#include "ui/main/MainWindow.h"

#include "store/CheckSettings.h"
#include "store/SettingsFolder.h"
#include "store/UpdateLocation.h"
#include "ui/common/Prompts.h"
#include "ui/main/PeriodicTimer.h"
#include "ui/main/StartUpLocationLook.h"

#include <QAction>

#include <exception>

bool MainWindow::useSystemDefaultUpdateFolder()
{
    std::optional<QString> folder;
    try {
        folder = systemDefaultUpdateFolder();
    } catch (const std::exception& error) {
        // The administrator's file is broken: the user may still choose a folder.
        prompts().message(QString::fromUtf8(error.what()), MessageKind::Error);
        return false;
    }
    if (!folder || !locationThereAtStartUp(*folder))
        return false;
    state_.updateFolder = keptUpdateLocation(*folder);
    return true;
}

void MainWindow::restoreCheckSettings()
{
    const CheckSettings settings = loadCheckSettings(state_.settingsFolder);
    checkTimer->setInterval(settings.interval);
    mainMenu.checkAutomatically->setChecked(settings.automatic);
}

void MainWindow::keepCheckSettings()
{
    CheckSettings settings;
    settings.interval = checkTimer->interval();
    settings.automatic = mainMenu.checkAutomatically->isChecked();
    saveCheckSettings(state_.settingsFolder, settings);
}
