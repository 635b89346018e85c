// The window's life beside the tray: hiding and showing, the close rules, the updates-found
// balloon, the status bar, and the end of the session.
#include "ui/main/MainWindow.h"

#include "ui/common/ErrorGuard.h"
#include "ui/common/Prompts.h"
#include "ui/main/PeriodicTimer.h"
#include "ui/main/StatusPanels.h"
#include "ui/main/TrayIcon.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>

namespace {

QString updatesFoundText(int count)
{
    if (count == 1)
        return QStringLiteral("There is 1 update available. Click here to update!");
    return QStringLiteral("There is ") + QString::number(count) + QStringLiteral(" updates available. Click here to update!");
}

QProgressBar* statusProgressBar(QWidget* statusBar, int left, int width)
{
    auto* bar = new QProgressBar(statusBar);
    bar->setGeometry(left, 0, width, statusBar->height());
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->hide();
    return bar;
}

} // namespace

void MainWindow::hideToTray() { trayIcon->hideToTray(); }

void MainWindow::showFromTray() { trayIcon->showFromTray(); }

void MainWindow::notifyUpdatesFound()
{
    trayMenu.updateAll->setEnabled(true);
    trayIcon->showBalloon(QStringLiteral("Update Available"), updatesFoundText(foundUpdatesList->count()), 5000);
}

void MainWindow::setUpStatusBar()
{
    const int W = statusPanels->width();
    const int P0 = statusPanels->panelWidth(0);
    statusPanels->setPanelWidth(1, (W - P0) / 2);
    statusPanels->setPanelWidth(2, (W - P0) / 2);
    delete fileProgress;
    delete entryProgress;
    fileProgress = statusProgressBar(statusPanels, P0, statusPanels->panelWidth(1));
    entryProgress = statusProgressBar(statusPanels, P0 + statusPanels->panelWidth(1), statusPanels->panelWidth(2));
}

void MainWindow::closeQuery(bool& canClose)
{
    if (!state_.mayClose) {
        canClose = false;
        hideToTray();
    } else if (windowState_.verdict(Command::Exit) != Verdict::Allowed) {
        // A run's files and list are finished first; the exit follows when it is over.
        canClose = false;
        if (windowState_.verdict(Command::Exit) == Verdict::Deferred)
            windowState_.deferExit();
    }
}

void MainWindow::saveOnClose() { savePrograms(); }

void MainWindow::closeEvent(QCloseEvent* event)
{
    // At the end of the session the application closes its windows itself; endSession has
    // written the list already, or said why it could not. The close box of a user whose
    // log-off was cancelled meanwhile comes from the window system and is answered as ever.
    if (windowState_.sessionEnded() && !event->spontaneous()) {
        if (run_) {
            // Still winding down below an open question: the close comes again when it has.
            event->ignore();
            windowState_.deferExit();
            return;
        }
        event->accept();
        ended_ = true;
        emit ended();
        return;
    }
    bool canClose = true;
    closeQuery(canClose);
    // A failed write keeps the program running, hidden or shown as it was.
    if (!canClose || !guarded([&] { saveOnClose(); })) {
        event->ignore();
        return;
    }
    event->accept();
    ended_ = true;
    emit ended();
}

void MainWindow::hiddenToTray()
{
    if (!checkTimer->enabled())
        checkTimer->setEnabled(true);
    // The periodic check runs whenever the window is in the tray: "Check For Updates
    // Automatically" shows it, and the next start finds the setting as the mark shows it.
    if (!mainMenu.checkAutomatically->isChecked()) {
        mainMenu.checkAutomatically->setChecked(true);
        keepCheckSettings();
    }
}

void MainWindow::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    // A spontaneous hide is the window system unmapping a minimised window; minimising is
    // handled with the change of state.
    if (!event->spontaneous() && !ended_) {
        guarded([&] { hiddenToTray(); });
        QTimer::singleShot(0, this, &MainWindow::releaseNativeWindowInTray);
    }
}

void MainWindow::releaseNativeWindowInTray()
{
    // Hidden in the tray, which is most of the program's life, the window needs neither its
    // native window nor the image of its contents; showing it makes them again.
    if (!isVisible() && !ended_)
        destroy();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized() || ended_)
        return;
    if (TrayIcon::available()) {
        // Minimising sends the window to the tray, once the state change is through.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                guarded([&] { hideToTray(); });
        });
    } else {
        // Without a notification area the minimised window is the one in the tray.
        guarded([&] { hiddenToTray(); });
    }
}

void MainWindow::foundUpdateClicked()
{
    if (foundUpdatesList->count() > 0)
        buttonPanel->setVisible(true);
}

void MainWindow::exitApplication()
{
    state_.mayClose = true;
    const ActivityScope exiting(windowState_, Activity::Exiting);
    close();
}

void MainWindow::showFromBalloon()
{
    showFromTray();
    checkTimer->setEnabled(false);
}

std::optional<QString> MainWindow::endSession()
{
    windowState_.noteSessionEnd();
    // No further program is closed or ended; the current one finishes or rolls back whole.
    stopRun(Activity::SessionEnding);
    try {
        savePrograms();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}
