#pragma once

#include "ui/main/MainMenus.h"
#include "ui/main/UpdaterState.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class QActionGroup;
class QFrame;
class DoubleBorderGroupBox;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class PeriodicTimer;
class StatusPanels;
class TrayIcon;

// The main window, "Program Updater". It owns the process-wide state and passes it down to
// the stores, the engine and the dialogs. Creating it runs the whole start-up (startUp),
// questions and dialogs included; afterwards it lives in the notification area and is
// driven by the tray icon, the periodic check and the menus. Every handler that an event
// runs is wrapped in the error guard; the methods themselves let failures through.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // `executablePath` is the running program's full path: starting with the session
    // starts it. The settings and the program list are kept in `settingsFolder` (ending
    // with a separator), by default the one settingsFolderFor chooses beside it.
    explicit MainWindow(const QString& executablePath = runningExecutablePath(),
                        const QString& settingsFolder = QString());
    ~MainWindow() override;

    static QString runningExecutablePath();

    UpdaterState& state() { return state_; }

    // Controls.
    DoubleBorderGroupBox* updatesGroup;
    QListWidget* foundUpdatesList; // the found-updates list; see FoundUpdatesListBox.h
    QFrame* buttonPanel;
    QPushButton* updateSelectedButton;
    StatusPanels* statusPanels;
    QProgressBar* fileProgress = nullptr;  // per file; made by setUpStatusBar
    QProgressBar* entryProgress = nullptr; // per entry; made by setUpStatusBar
    QTimer* hideAfterStartTimer;   // sends the window to the tray once, after start
    PeriodicTimer* checkTimer;     // the periodic check
    MainMenuActions mainMenu;
    TrayMenuActions trayMenu;
    TrayIcon* trayIcon;

    // The stores and the update check on this window's state.
    bool loadPrograms();
    void savePrograms();
    bool loadUpdateList();
    void saveUpdateList();
    bool checkForUpdates(); // fills foundUpdatesList
    bool loadConfig();
    void saveConfig();
    // The update folder an administrator gave for every user, when there is one and it is
    // reachable; a file that cannot be read is reported and counts as none.
    bool useSystemDefaultUpdateFolder();
    // The check interval and the automatic-check switch: taken from "updater.ini" at start,
    // written back whenever the user changes them.
    void restoreCheckSettings();
    void keepCheckSettings();

    // Start-up.
    void startUp();
    void notifyAfterGoingToTray();
    void hideAfterStart();

    // Window and tray icon.
    void hideToTray();
    void showFromTray();
    void notifyUpdatesFound();
    void setUpStatusBar();
    void closeQuery(bool& canClose);
    void saveOnClose();
    void hiddenToTray();
    void foundUpdateClicked();
    void exitApplication();
    void showFromBalloon();

    // Scheduler and menu commands.
    void checkAndNotify();
    void checkForUpdatesNow();
    void setAutomaticCheck();
    void changeUpdateFrequency();
    void showPrograms();
    void setUpdateLocation();
    void showAdminConsole();
    void updateSelected();
    void updateAll();

    // Starting with the session.
    bool hasStartupEntry(const QString& title);
    void removeFromStartup(const QString& title);
    void addToStartup(const QString& title, const QString& commandLine);
    void setStartWithSession();

    // While an update run copies files: the commands that would change the program list,
    // the update folder or the found-updates list, or start another run, are disabled (their
    // own enabled states come back afterwards), periodic checks are skipped, and an exit
    // asked for meanwhile is carried out when the run ends.
    void setRunInProgress(bool running);
    bool runInProgress() const { return runInProgress_; }

    // While held (the admin console is open), periodic checks are skipped, so that a reload
    // of the update list cannot replace edits that are not exported yet. Manual checks run.
    void holdPeriodicCheck(bool held) { periodicCheckHeld_ = held; }

    // The session is ending: the program list is written now and the next close is let
    // through. Returns why the list was not written, when it was not.
    std::optional<QString> endSession();

    // The window has closed for good: the program is to end.
    bool hasEnded() const { return ended_; }

signals:
    void ended();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildForm();
    void wireEvents();
    void onTriggered(QAction* action, void (MainWindow::*handler)());
    void runCheck(const std::function<void()>& check);
    void periodicTick();
    void releaseNativeWindowInTray();

    QString executablePath_;
    QString settingsFolder_; // empty: chosen at start
    std::unique_ptr<QMenu> trayMenuWidget_; // no parent: untouched when the window lets go of its native window
    UpdaterState state_;
    QActionGroup* commandsHeldDuringRun_;

    bool runInProgress_ = false;
    bool exitAfterRun_ = false;
    bool periodicCheckHeld_ = false;
    bool checkRunning_ = false; // a check, or the message of its failure, is in progress
    bool sessionEnding_ = false;
    bool ended_ = false;
};
