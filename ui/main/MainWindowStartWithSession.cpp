// Starting the program with the user's session.
#include "ui/main/MainWindow.h"

#include "platform/StartupEntry.h"

#include <QAction>
#include <QCoreApplication>

bool MainWindow::hasStartupEntry(const QString& title)
{
    return platform::startupEntryPresent(title.toStdString());
}

void MainWindow::removeFromStartup(const QString& title) { platform::removeStartupEntry(title.toStdString()); }

void MainWindow::addToStartup(const QString& title, const QString& commandLine)
{
    platform::writeStartupEntry(title.toStdString(), commandLine.toStdString());
}

void MainWindow::setStartWithSession()
{
    QAction* item = mainMenu.startWithSession;
    const QString title = QCoreApplication::applicationName();
    try {
        if (item->isChecked())
            addToStartup(title, executablePath_);
        else
            removeFromStartup(title);
    } catch (...) {
        // The entry is as it was before the click, and so is the check mark.
        item->setChecked(!item->isChecked());
        throw;
    }
}
