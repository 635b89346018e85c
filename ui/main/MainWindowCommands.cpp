// The periodic check and the menu commands.
#include "ui/main/MainWindow.h"

#include "engine/IntegerConversion.h"
#include "engine/UpdateListCheck.h"
#include "store/UpdateHistory.h"
#include "ui/admin/AdminConsoleOpener.h"
#include "ui/admin/ProgramsDialogOpener.h"
#include "ui/admin/UpdateLocationDialog.h"
#include "ui/common/BesideOpener.h"
#include "ui/common/ErrorGuard.h"
#include "ui/common/Prompts.h"
#include "ui/main/PeriodicTimer.h"
#include "ui/main/UpdateHistoryDialog.h"

#include <QAction>
#include <QLineEdit>

void MainWindow::setAutomaticCheck()
{
    checkTimer->setEnabled(mainMenu.checkAutomatically->isChecked());
    keepCheckSettings();
}

void MainWindow::changeUpdateFrequency()
{
    const QString current = QString::number(checkTimer->interval());
    const QString entered = prompts().inputBox(QStringLiteral("Change Update Frequency"),
                                               QStringLiteral("Enter new interval in ms (1s = 1000ms):"), current);
    // Cancel gives back the text shown, which for an interval above 2^31 - 1 ms is no
    // signed integer: unchanged text is no change.
    if (entered == current)
        return;
    checkTimer->setInterval(static_cast<std::uint32_t>(toInteger(entered)));
    keepCheckSettings();
}

void MainWindow::openDialog(Activity editing, const std::function<void()>& open)
{
    const ActivityScope scope(windowState_, editing);
    open();
}

void MainWindow::showPrograms()
{
    openDialog(Activity::EditingPrograms, [this] { openProgramsDialog(state_, this); });
}

void MainWindow::setUpdateLocation()
{
    openDialog(Activity::EditingUpdateFolder, [this] {
        UpdateLocationDialog dialog(state_);
        dialog.folderEdit->setText(state_.updateFolder);
        moveBesideOpener(dialog, *this);
        dialog.exec();
    });
}

void MainWindow::showUpdateHistory()
{
    UpdateHistoryDialog dialog(UpdateHistory(state_.settingsFolder).lastLines(), this);
    moveBesideOpener(dialog, *this);
    dialog.exec();
}

void MainWindow::showAdminConsole()
{
    // While the console is open no check reloads "update.conf": that would replace the
    // administrator's unexported edits.
    bool opened = false;
    openDialog(Activity::EditingUpdateList, [&] {
        opened = adminConsoleLogin();
        if (opened) {
            // Its edits are made in the list in memory: the check afterwards reads the file
            // again even when it was not exported, and so drops edits that were not.
            updateListCheck_->forget();
            openAdminConsole(state_, this);
        }
    });
    if (opened)
        checkForUpdatesNow();
}
