// The form: its controls, their wiring, and the store and engine calls on its state.
#include "ui/main/MainWindow.h"

#include "engine/UpdateListCheck.h"
#include "platform/ExecutablePath.h"
#include "store/RecordStores.h"
#include "store/Settings.h"
#include "ui/common/DoubleBorderGroupBox.h"
#include "ui/common/ErrorGuard.h"
#include "ui/common/Prompts.h"
#include "ui/common/FixedRowHeightDelegate.h"
#include "ui/common/FormFont.h"
#include "ui/main/ApplicationIcon.h"
#include "ui/main/PeriodicTimer.h"
#include "ui/main/RunningUpdate.h"
#include "ui/main/StatusPanels.h"
#include "ui/main/TrayIcon.h"

#include <QActionGroup>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSessionManager>
#include <QTimer>

MainWindow::MainWindow(const QString& executablePath, const QString& settingsFolder)
    : executablePath_(executablePath), settingsFolder_(settingsFolder), updateListCheck_(std::make_unique<UpdateListCheck>())
{
    buildForm();
    wireEvents();
    // Armed before the start-up runs, so that its one tick comes about a second after start.
    hideAfterStartTimer->start();
    startUp();
}

MainWindow::~MainWindow() = default;

QString MainWindow::runningExecutablePath() { return QString::fromStdString(platform::executablePath()); }

void MainWindow::buildForm()
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Program Updater"));
    setWindowIcon(applicationIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(formFont(11));

    auto* client = new QWidget(this);
    client->setFixedSize(441, 316);
    setCentralWidget(client);

    updatesGroup = new DoubleBorderGroupBox(QStringLiteral(" Found Updates "), client);
    updatesGroup->setObjectName(QStringLiteral("updatesGroup"));
    updatesGroup->setGeometry(3, 0, 435, 247);

    foundUpdatesList = new QListWidget(updatesGroup);
    foundUpdatesList->setObjectName(QStringLiteral("foundUpdatesList"));
    foundUpdatesList->setGeometry(6, 16, 423, 225);
    foundUpdatesList->setFont(formFont(15));
    foundUpdatesList->setItemDelegate(new FixedRowHeightDelegate(18, foundUpdatesList));
    foundUpdatesList->setSelectionMode(QAbstractItemView::SingleSelection);
    foundUpdatesList->setAccessibleName(updatesGroup->accessibleName());

    buttonPanel = new QFrame(client);
    buttonPanel->setObjectName(QStringLiteral("buttonPanel"));
    buttonPanel->setGeometry(25, 253, 391, 41);
    buttonPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);

    updateSelectedButton = new QPushButton(QStringLiteral("Update Selected"), buttonPanel);
    updateSelectedButton->setObjectName(QStringLiteral("updateSelectedButton"));
    updateSelectedButton->setGeometry(1, 1, 389, 39);
    updateSelectedButton->setFont(formFont(13, true));
    // Beside the bars while a run is in progress: the run's own way out.
    stopButton = new QPushButton(QStringLiteral("Stop"), client);
    stopButton->setObjectName(QStringLiteral("stopButton"));
    stopButton->setGeometry(buttonPanel->x() + 300, buttonPanel->y() + 1, 90, 39);
    stopButton->setFont(formFont(13, true));
    stopButton->hide();

    statusPanels = new StatusPanels({70, 50, 50}, client);
    statusPanels->setObjectName(QStringLiteral("statusPanels"));
    statusPanels->setGeometry(0, 297, 441, 19);
    statusPanels->setPanelText(0, QStringLiteral("Updating..."));

    mainMenu = buildMainMenu(*menuBar());
    trayMenuWidget_ = std::make_unique<QMenu>();
    trayMenu = buildTrayMenu(*trayMenuWidget_);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // One group per command: disabling a group keeps its items' own states (the disabled
    // "Update All!" before a check has found anything) for when it is enabled again.
    const auto commandItems = [this](Command command, std::initializer_list<QAction*> items) {
        auto* group = new QActionGroup(this);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
        for (QAction* item : items)
            group->addAction(item);
        commandItems_.emplace_back(command, group);
    };
    commandItems(Command::CheckNow, {mainMenu.checkForUpdates, trayMenu.checkForUpdatesNow});
    commandItems(Command::UpdateSelected, {trayMenu.updateAll});
    commandItems(Command::Stop, {trayMenu.stopUpdate});
    commandItems(Command::ShowPrograms, {mainMenu.updateablePrograms, trayMenu.updateablePrograms});
    commandItems(Command::SetUpdateLocation, {mainMenu.setUpdateLocation, trayMenu.setUpdateLocation});
    commandItems(Command::AdminConsole, {mainMenu.adminConsole});
    commandItems(Command::ChangeFrequency, {mainMenu.changeUpdateFrequency, trayMenu.changeUpdateFrequency});
    commandItems(Command::CheckAutomatically, {mainMenu.checkAutomatically});
    commandItems(Command::StartWithSession, {mainMenu.startWithSession});
    commandItems(Command::Exit, {mainMenu.exitApplication, trayMenu.exitApplication});
    runProgressTicker_ = new QTimer(this);
    runProgressTicker_->setInterval(30);

    hideAfterStartTimer = new QTimer(this);
    hideAfterStartTimer->setObjectName(QStringLiteral("hideAfterStartTimer"));
    hideAfterStartTimer->setInterval(1000);
    checkTimer = new PeriodicTimer(60000, this);
    checkTimer->setObjectName(QStringLiteral("checkTimer"));
    // Clients started together (a room switched on at nine) drift apart instead of reading
    // the share in the same second every minute.
    checkTimer->setSpread(0.04);
    trayIcon = new TrayIcon(*this, *trayMenu.menu, windowIcon());
    trayIcon->setObjectName(QStringLiteral("trayIcon"));
}

void MainWindow::onCommand(QAction* action, Command command, void (MainWindow::*handler)())
{
    connect(action, &QAction::triggered, this, [this, command, handler] {
        // A command of the user: a log-off noted before was cancelled.
        windowState_.forgetSessionEnd();
        if (mayRun(command))
            guarded([&] { (this->*handler)(); });
    });
}

bool MainWindow::mayRun(Command command)
{
    switch (windowState_.verdict(command)) {
    case Verdict::Allowed:
        return true;
    case Verdict::Deferred:
        windowState_.deferExit();
        return false;
    case Verdict::Explained:
        prompts().message(WindowState::refusal(windowState_.activity(), command));
        return false;
    case Verdict::Disabled:
        return false;
    }
    return false;
}

void MainWindow::followState()
{
    for (const auto& [command, items] : commandItems_)
        items->setEnabled(windowState_.verdict(command) != Verdict::Disabled);
    // The list and its check marks are what a run works through: they hold still meanwhile.
    const bool mayStartRun = windowState_.verdict(Command::UpdateSelected) != Verdict::Disabled;
    // Disabling the containers keeps the list's and the button's own states for afterwards.
    updatesGroup->setEnabled(mayStartRun);
    buttonPanel->setEnabled(mayStartRun);
    const Activity activity = windowState_.activity();
    const bool running =
        activity == Activity::Running || activity == Activity::Stopping || activity == Activity::SessionEnding;
    const bool mayStop = windowState_.verdict(Command::Stop) == Verdict::Allowed;
    stopButton->setVisible(running);
    stopButton->setEnabled(mayStop);
    stopButton->raise();
    updateSelectedButton->setGeometry(1, 1, running ? 298 : 389, 39);
    trayMenu.stopUpdate->setVisible(running);
    // An exit asked for while a run was in progress, now that it is over.
    if (windowState_.takeDeferredExit())
        QMetaObject::invokeMethod(this, &MainWindow::exitApplication, Qt::QueuedConnection);
    // An update from the command line that came during a check, now that it is over.
    if (waitingCommandLine_ && activity != Activity::Checking)
        QMetaObject::invokeMethod(this, &MainWindow::serveWaitingCommandLine, Qt::QueuedConnection);
}

void MainWindow::wireEvents()
{
    // Whoever changes the found-updates list, the tray icon's tooltip follows it.
    const auto showUpdateCount = [this] { trayIcon->showUpdateCount(foundUpdatesList->count()); };
    connect(foundUpdatesList->model(), &QAbstractItemModel::rowsInserted, this, showUpdateCount);
    connect(foundUpdatesList->model(), &QAbstractItemModel::rowsRemoved, this, showUpdateCount);
    connect(foundUpdatesList->model(), &QAbstractItemModel::modelReset, this, showUpdateCount);
    connect(&windowState_, &WindowState::changed, this, &MainWindow::followState);
    connect(runProgressTicker_, &QTimer::timeout, this, &MainWindow::showRunProgress);
    connect(hideAfterStartTimer, &QTimer::timeout, this, [this] { guarded([&] { hideAfterStart(); }); });
    connect(checkTimer, &PeriodicTimer::timeout, this, &MainWindow::periodicTick);
    connect(trayIcon, &TrayIcon::balloonClicked, this,
            [this] { guarded([&] { showFromBalloon(); }); });
    connect(foundUpdatesList, &QListWidget::clicked, this, [this] { guarded([&] { foundUpdateClicked(); }); });
    connect(updateSelectedButton, &QPushButton::clicked, this, [this] {
        windowState_.forgetSessionEnd();
        if (mayRun(Command::UpdateSelected))
            guarded([&] { updateSelected(); });
    });
    connect(stopButton, &QPushButton::clicked, this, [this] {
        if (mayRun(Command::Stop))
            guarded([&] { stopUpdate(); });
    });

    onCommand(mainMenu.checkForUpdates, Command::CheckNow, &MainWindow::checkForUpdatesNow);
    onCommand(mainMenu.updateablePrograms, Command::ShowPrograms, &MainWindow::showPrograms);
    onCommand(mainMenu.changeUpdateFrequency, Command::ChangeFrequency, &MainWindow::changeUpdateFrequency);
    onCommand(mainMenu.checkAutomatically, Command::CheckAutomatically, &MainWindow::setAutomaticCheck);
    onCommand(mainMenu.startWithSession, Command::StartWithSession, &MainWindow::setStartWithSession);
    onCommand(mainMenu.setUpdateLocation, Command::SetUpdateLocation, &MainWindow::setUpdateLocation);
    onCommand(mainMenu.adminConsole, Command::AdminConsole, &MainWindow::showAdminConsole);
    onCommand(mainMenu.exitApplication, Command::Exit, &MainWindow::exitApplication);
    // Reading the history changes nothing: it is open to every state.
    connect(mainMenu.updateHistory, &QAction::triggered, this, [this] { guarded([&] { showUpdateHistory(); }); });

    onCommand(trayMenu.checkForUpdatesNow, Command::CheckNow, &MainWindow::checkForUpdatesNow);
    onCommand(trayMenu.updateAll, Command::UpdateSelected, &MainWindow::updateAll);
    onCommand(trayMenu.stopUpdate, Command::Stop, &MainWindow::stopUpdate);
    onCommand(trayMenu.updateablePrograms, Command::ShowPrograms, &MainWindow::showPrograms);
    onCommand(trayMenu.changeUpdateFrequency, Command::ChangeFrequency, &MainWindow::changeUpdateFrequency);
    onCommand(trayMenu.setUpdateLocation, Command::SetUpdateLocation, &MainWindow::setUpdateLocation);
    onCommand(trayMenu.exitApplication, Command::Exit, &MainWindow::exitApplication);

    // The end of the session is never refused: a run stops after the current program, the
    // program list is written and the program goes with the session.
#if QT_CONFIG(sessionmanager)
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (const std::optional<QString> failure = endSession()) {
            if (manager.allowsInteraction()) {
                prompts().message(*failure, MessageKind::Error);
                manager.release();
            } else {
                qWarning("Updater: %s", qPrintable(*failure));
            }
        }
    });
#endif
    // Ended by the system without a word before (the window was hidden, so nothing asked it
    // to close): the list is written all the same.
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (ended_)
            return;
        if (const std::optional<QString> failure = endSession())
            qWarning("Updater: %s", qPrintable(*failure));
    });
}

bool MainWindow::loadPrograms()
{
    return ::loadPrograms(state_.programs, state_.settingsFolder);
}

void MainWindow::savePrograms()
{
    // No list where there was none and nothing was registered: a first start whose questions
    // were answered no leaves the program's folder as it found it.
    if (state_.programs.empty() && !QFileInfo::exists(state_.settingsFolder + QStringLiteral("programs.conf")))
        return;
    ::savePrograms(state_.programs, state_.settingsFolder);
}

bool MainWindow::loadUpdateList() { return ::loadUpdateList(state_.updates, state_.updateFolder); }

void MainWindow::saveUpdateList() { ::saveUpdateList(state_.updates, state_.updateFolder); }

bool MainWindow::loadConfig() { return ::loadConfig(state_.settingsFolder, state_.updateFolder); }

void MainWindow::saveConfig() { ::saveConfig(state_.settingsFolder, state_.updateFolder); }

bool MainWindow::runInProgress() const { return run_ != nullptr; }
