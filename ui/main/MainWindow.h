#pragma once

#include "engine/FoundUpdatesList.h"
#include "engine/UpdateListCheck.h"
#include "ui/main/MainMenus.h"
#include "ui/main/UpdaterState.h"
#include "ui/main/WindowState.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QActionGroup;
class QFrame;
class DoubleBorderGroupBox;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class PeriodicTimer;
class UpdateAllReply;
class StatusPanels;
class TrayIcon;
struct RunningUpdate;
class WorkerControl;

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
    QPushButton* stopButton;       // shown during an update run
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
    bool loadConfig();
    void saveConfig();
    // The update folder an administrator gave for every user, when there is one and it is
    // reachable; a file that cannot be read is reported and counts as none.
    bool useSystemDefaultUpdateFolder();
    // The check interval and the automatic-check switch: taken from "updater.ini" at start,
    // written back whenever they change (the switch also when hiding to the tray turns it on).
    void restoreCheckSettings();
    void keepCheckSettings();

    // Start-up. Its recovery and first check run away from the window, which is in its check
    // (Activity::Checking) until they are done.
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
    void checkForUpdatesNow();
    void setAutomaticCheck();
    void changeUpdateFrequency();
    void showPrograms();
    void setUpdateLocation();
    void showAdminConsole();
    void showUpdateHistory();
    void updateSelected();
    void updateAll();
    void stopUpdate();
    // "Update All!" as the command line asks for it, on the update list read afresh: without
    // the confirmation and without questions (the person at the command line is not the
    // person at the desktop), a running program passed over, or with `closeRunning` ended.
    // `reply` hears the result before the closing message shows, or why no run can start. A
    // request during a check waits for its end.
    void updateAllFromCommandLine(bool closeRunning, const std::shared_ptr<UpdateAllReply>& reply);

    // Starting with the session.
    bool hasStartupEntry(const QString& title);
    void removeFromStartup(const QString& title);
    void addToStartup(const QString& title, const QString& commandLine);
    void setStartWithSession();

    // What the window is doing, and the commands that allows.
    WindowState& windowState() { return windowState_; }
    bool runInProgress() const;

    // The session is ending: a run in progress stops after the current program's update
    // (which finishes or rolls back whole) and the program list is written now; the next
    // close by the application is let through. Returns why the list was not written, when
    // it was not.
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
    void onCommand(QAction* action, Command command, void (MainWindow::*handler)());
    bool mayRun(Command command);
    void followState();
    // The check of the timer, of the menus and of the command line: an activity of the
    // window, whose look at the update list goes to a thread of its own while the window
    // answers.
    enum class CheckKind {
        Periodic,    // keeps the user's check marks; leaves a server alone as it asked
        Manual,      // starts the choice afresh
        Startup,     // as Manual; its balloon waits until the window has gone to the tray
        CommandLine, // as Manual, on the list read whole; tells the command line, not the desktop
    };
    void prepareCheck();
    void runCheck(CheckKind kind);
    void recoverAndCheckAway();
    void checkAway(CheckKind kind, bool check = true, bool recover = false);
    void lookedAt(CheckKind kind, UpdateListCheck::Look& look);
    bool applyLook(CheckKind kind, UpdateListCheck::Look& look);
    bool applyReading(CheckKind kind, const UpdateListRequest& request, UpdateListReading& reading);
    void commandLineLookedAt(UpdateListCheck::Look& look);
    void serveWaitingCommandLine();
    void showFound(CheckKind kind, const FoundUpdates& found);
    void periodicTick();
    void openDialog(Activity editing, const std::function<void()>& open);

    // The update run, entry after entry; a worker's result comes back as a queued call.
    // `reply`: the run the command line asked for (see updateAllFromCommandLine).
    void checkAllAndRun(const std::shared_ptr<UpdateAllReply>& reply = {}, bool closeRunning = false);
    void startRun(bool all, const std::shared_ptr<UpdateAllReply>& reply = {}, bool closeRunning = false);
    void runNextEntries();
    bool startEntry();
    void filesStaged(const std::shared_ptr<WorkerControl>& control);
    void clearWithoutQuestions(const std::shared_ptr<WorkerControl>& control);
    void workerFinished(const std::shared_ptr<WorkerControl>& control);
    void settleWorker();
    void stopRun(Activity reason);
    void recordHistory();
    void answerCommandLine();
    void finishRun();
    void showRunProgress();
    void releaseNativeWindowInTray();

    QString executablePath_;
    QString settingsFolder_; // empty: chosen at start
    std::unique_ptr<QMenu> trayMenuWidget_; // no parent: untouched when the window lets go of its native window
    UpdaterState state_;
    WindowState windowState_;
    std::vector<std::pair<Command, QActionGroup*>> commandItems_;
    QAction* trayStop_ = nullptr;
    std::unique_ptr<RunningUpdate> run_;
    std::unique_ptr<UpdateListCheck> updateListCheck_;
    struct CommandLineWaiting {
        bool closeRunning = false;
        std::shared_ptr<UpdateAllReply> reply;
    };
    std::optional<CommandLineWaiting> waitingCommandLine_; // came during a check
    std::optional<CommandLineWaiting> commandLineInCheck_; // its list is being read
    QTimer* runProgressTicker_ = nullptr;
    bool ended_ = false;
};
