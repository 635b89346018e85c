/*
 * Builds the temporary surroundings the main-window tests run in, and starts and stops a
 * MainWindow inside them. TestEnvironment points HOME, the XDG config paths and the session bus
 * into a temporary folder and forces the tray to count as available until it is destroyed.
 * InstallFolder lays out "app/" and "updates/" under a second temporary folder and writes the
 * config, program and update files. MainWindowFixture joins them: startWith prepares a ready
 * installation, startOn makes the scripted prompts and the window and waits for the start-up
 * check, and stop tears them down in reverse.
 */
#include "tests/ui/main/MainWindowFixture.h"

#include "tests/support/Fixtures.h"
#include "tests/support/ScriptedPrompts.h"
#include "ui/main/MainWindow.h"
#include "ui/main/TrayIcon.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

TestEnvironment::TestEnvironment()
{
    QCoreApplication::setApplicationName(QStringLiteral("Updater"));
    // The config folder below HOME is where the window's settings and the autostart entry land;
    // autostartEntry builds its path from the same folder.
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_.path() + QStringLiteral("/config")).toUtf8());
    // No notification of a test reaches the desktop the tests run on: a test that wants a
    // session bus brings its own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home_.path().toUtf8() + "/no-bus");
    // The machine's own defaults for every user (/etc/xdg) stay out of the tests.
    qputenv("XDG_CONFIG_DIRS", (home_.path() + QStringLiteral("/xdg")).toUtf8());
    // Forced on so the tray paths run even on machines without a notification area; the destructor
    // clears the override with std::nullopt.
    TrayIcon::assumeAvailable(true);
}

TestEnvironment::~TestEnvironment() { TrayIcon::assumeAvailable(std::nullopt); }

QString TestEnvironment::autostartEntry() const
{
    // The path follows from XDG_CONFIG_HOME set above and the application name "Updater".
    return home_.path() + QStringLiteral("/config/autostart/Updater.desktop");
}

// The XDG_CONFIG_DIRS folder set above plus the application name, with a trailing slash.
QString TestEnvironment::systemSettingsFolder() const { return home_.path() + QStringLiteral("/xdg/Updater/"); }

InstallFolder::InstallFolder()
{
    // Only the folders are made; no executable file is written at the path executable() gives.
    QDir().mkpath(root_.path() + QStringLiteral("/app"));
    QDir().mkpath(updateFolder());
}

QString InstallFolder::executable() const { return appFile(QStringLiteral("Updater")); }

QString InstallFolder::appFile(const QString& name) const { return root_.path() + QStringLiteral("/app/") + name; }

QString InstallFolder::updateFolder() const { return root_.path() + QStringLiteral("/updates"); }

void InstallFolder::writeConfig(const QByteArray& line)
{
    // For example, writeConfig("/t/updates/") writes the bytes "/t/updates/\r\n".
    writeFile(appFile(QStringLiteral("updater.conf")), line + "\r\n");
}

void InstallFolder::writePrograms(const QByteArray& records)
{
    writeFile(appFile(QStringLiteral("programs.conf")), records);
}

void InstallFolder::writeUpdates(const QByteArray& records)
{
    writeFile(updateFolder() + QStringLiteral("/update.conf"), records);
}

void InstallFolder::prepareReady(const QByteArray& updates)
{
    // updateFolder has no trailing separator, so one is added to make the config line name a
    // folder.
    writeConfig(updateFolder().toUtf8() + '/');
    writePrograms(programRecord(1, "Tool", "1"));
    writeUpdates(updates);
}

QByteArray programRecord(int id, const QByteArray& name, const QByteArray& version)
{
    // Program records name a folder ("/opt/Tool/"), update records a file in it
    // ("/opt/Tool/Tool.exe" for updateRecord(1, "Tool", "2")).
    return recordBytes(id, name, "/opt/" + name + "/", version);
}

QByteArray updateRecord(int id, const QByteArray& name, const QByteArray& version)
{
    return recordBytes(id, name, "/opt/" + name + "/" + name + ".exe", version);
}

bool waitForStartUp(MainWindow& form)
{
    // Runs the event loop for up to 60 s until the activity leaves Checking, and returns false if
    // it never does.
    return QTest::qWaitFor([&form] { return form.windowState().activity() != Activity::Checking; }, 60000);
}

void onNextModal(const std::function<void(QWidget&)>& action)
{
    // The timer has no parent and deletes itself after it fires; until a modal widget appears it
    // keeps polling every 10 ms.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the action runs, so an action that opens another modal window does
            // not trigger it a second time.
            poll->stop();
            poll->deleteLater();
            action(*modal);
        }
    });
    poll->start();
}

MainWindowFixture::MainWindowFixture() = default;

// A test that ends without calling stop still has its window, prompts and installation destroyed
// here.
MainWindowFixture::~MainWindowFixture() { stop(); }

MainWindow& MainWindowFixture::startWith(const QByteArray& updates)
{
    auto install = std::make_unique<InstallFolder>();
    install->prepareReady(updates);
    return startOn(std::move(install));
}

MainWindow& MainWindowFixture::startOn(std::unique_ptr<InstallFolder> install)
{
    install_ = std::move(install);
    prompts_ = std::make_unique<ScriptedPrompts>();
    // The prompts object is made before the window and, in stop, destroyed after it.
    form_ = std::make_unique<MainWindow>(install_->executable());
    // Kept from firing, yet active while the start-up's check ends: its balloon waits for the
    // trip to the tray, which the test never makes.
    form_->hideAfterStartTimer->start(std::chrono::hours(24));
    waitForStartUp(*form_);
    form_->hideAfterStartTimer->stop();
    return *form_;
}

void MainWindowFixture::stop()
{
    // The window goes first, then the prompts and the installation it used; resetting empty
    // pointers does nothing, so calling stop in cleanup and again from the destructor is harmless.
    form_.reset();
    prompts_.reset();
    install_.reset();
}
