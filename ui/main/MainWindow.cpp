// The form: its controls, their wiring, and the store and engine calls on its state.
#include "ui/main/MainWindow.h"

#include "engine/UpdateCheck.h"
#include "platform/ExecutablePath.h"
#include "store/RecordStores.h"
#include "store/Settings.h"
#include "ui/common/DoubleBorderGroupBox.h"
#include "ui/common/ErrorGuard.h"
#include "ui/common/Prompts.h"
#include "ui/common/FixedRowHeightDelegate.h"
#include "ui/common/FormFont.h"
#include "ui/main/ApplicationIcon.h"
#include "ui/main/FoundUpdatesListBox.h"
#include "ui/main/PeriodicTimer.h"
#include "ui/main/StatusPanels.h"
#include "ui/main/TrayIcon.h"

#include <QActionGroup>
#include <QGuiApplication>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSessionManager>
#include <QTimer>

MainWindow::MainWindow(const QString& executablePath, const QString& settingsFolder)
    : executablePath_(executablePath), settingsFolder_(settingsFolder)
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

    statusPanels = new StatusPanels({70, 50, 50}, client);
    statusPanels->setObjectName(QStringLiteral("statusPanels"));
    statusPanels->setGeometry(0, 297, 441, 19);
    statusPanels->setPanelText(0, QStringLiteral("Updating..."));

    mainMenu = buildMainMenu(*menuBar());
    trayMenuWidget_ = std::make_unique<QMenu>();
    trayMenu = buildTrayMenu(*trayMenuWidget_);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    commandsHeldDuringRun_ = new QActionGroup(this);
    commandsHeldDuringRun_->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    for (QAction* command : {mainMenu.checkForUpdates, trayMenu.checkForUpdatesNow,
                             mainMenu.updateablePrograms, trayMenu.updateablePrograms,
                             mainMenu.setUpdateLocation, trayMenu.setUpdateLocation, mainMenu.adminConsole,
                             trayMenu.updateAll})
        commandsHeldDuringRun_->addAction(command);

    hideAfterStartTimer = new QTimer(this);
    hideAfterStartTimer->setObjectName(QStringLiteral("hideAfterStartTimer"));
    hideAfterStartTimer->setInterval(1000);
    checkTimer = new PeriodicTimer(60000, this);
    checkTimer->setObjectName(QStringLiteral("checkTimer"));
    trayIcon = new TrayIcon(*this, *trayMenu.menu, windowIcon());
    trayIcon->setObjectName(QStringLiteral("trayIcon"));
}

void MainWindow::onTriggered(QAction* action, void (MainWindow::*handler)())
{
    connect(action, &QAction::triggered, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
}

void MainWindow::wireEvents()
{
    connect(hideAfterStartTimer, &QTimer::timeout, this, [this] { guarded([&] { hideAfterStart(); }); });
    connect(checkTimer, &PeriodicTimer::timeout, this, &MainWindow::periodicTick);
    connect(trayIcon, &TrayIcon::balloonClicked, this,
            [this] { guarded([&] { showFromBalloon(); }); });
    connect(foundUpdatesList, &QListWidget::clicked, this, [this] { guarded([&] { foundUpdateClicked(); }); });
    connect(updateSelectedButton, &QPushButton::clicked, this, [this] { guarded([&] { updateSelected(); }); });

    connect(mainMenu.checkForUpdates, &QAction::triggered, this,
            [this] { runCheck([&] { checkForUpdatesNow(); }); });
    onTriggered(mainMenu.updateablePrograms, &MainWindow::showPrograms);
    onTriggered(mainMenu.changeUpdateFrequency, &MainWindow::changeUpdateFrequency);
    onTriggered(mainMenu.checkAutomatically, &MainWindow::setAutomaticCheck);
    onTriggered(mainMenu.startWithSession, &MainWindow::setStartWithSession);
    onTriggered(mainMenu.setUpdateLocation, &MainWindow::setUpdateLocation);
    onTriggered(mainMenu.adminConsole, &MainWindow::showAdminConsole);
    onTriggered(mainMenu.exitApplication, &MainWindow::exitApplication);

    connect(trayMenu.checkForUpdatesNow, &QAction::triggered, this,
            [this] { runCheck([&] { checkForUpdatesNow(); }); });
    onTriggered(trayMenu.updateAll, &MainWindow::updateAll);
    onTriggered(trayMenu.updateablePrograms, &MainWindow::showPrograms);
    onTriggered(trayMenu.changeUpdateFrequency, &MainWindow::changeUpdateFrequency);
    onTriggered(trayMenu.setUpdateLocation, &MainWindow::setUpdateLocation);
    onTriggered(trayMenu.exitApplication, &MainWindow::exitApplication);

    // The end of the session is never refused: the program list is written and the
    // program goes with the session.
#if QT_CONFIG(sessionmanager)
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (const std::optional<QString> failure = endSession()) {
            if (manager.allowsInteraction()) {
                prompts().message(*failure);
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
        if (ended_ || sessionEnding_)
            return;
        if (const std::optional<QString> failure = endSession())
            qWarning("Updater: %s", qPrintable(*failure));
    });
}

bool MainWindow::loadPrograms()
{
    return ::loadPrograms(state_.programs, state_.settingsFolder);
}

void MainWindow::savePrograms() { ::savePrograms(state_.programs, state_.settingsFolder); }

bool MainWindow::loadUpdateList() { return ::loadUpdateList(state_.updates, state_.updateFolder); }

void MainWindow::saveUpdateList() { ::saveUpdateList(state_.updates, state_.updateFolder); }

bool MainWindow::checkForUpdates()
{
    FoundUpdatesListBox found(*foundUpdatesList);
    return findUpdates(state_.programsLoaded, state_.updateFolderOk, state_.programs, state_.updates, state_.updateFolder, found);
}

bool MainWindow::loadConfig() { return ::loadConfig(state_.settingsFolder, state_.updateFolder); }

void MainWindow::saveConfig() { ::saveConfig(state_.settingsFolder, state_.updateFolder); }

void MainWindow::setRunInProgress(bool running)
{
    if (running == runInProgress_)
        return;
    runInProgress_ = running;
    // Disabling the containers keeps the list's and the button's own states for afterwards,
    // as the action group does for the menu items.
    commandsHeldDuringRun_->setEnabled(!running);
    updatesGroup->setEnabled(!running);
    buttonPanel->setEnabled(!running);
    if (!running && exitAfterRun_) {
        exitAfterRun_ = false;
        // After the run's own last steps, which follow this call.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}
