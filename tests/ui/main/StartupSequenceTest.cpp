/*
 * Drives the main window's start-up against a scratch install folder and checks what it asked,
 * what state it reached and what it left on disk. Each test writes the configuration files into an
 * InstallFolder or the shared TestEnvironment (update path, program list, update list, settings,
 * autostart entry, system default). It queues answers on a ScriptedPrompts and, where a modal
 * dialog is expected, registers a handler with onNextModal, and only then constructs MainWindow,
 * because the constructor already asks the start-up questions. waitForStartUp lets the start-up
 * finish before timers, lists, state and the prompt log are compared. Files written into the
 * shared environment folders are removed again by the test that wrote them.
 */
#include "tests/support/Fixtures.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/WebServer.h"
#include "tests/ui/main/MainWindowFixture.h"
#include "ui/admin/ProgramsDialog.h"
#include "ui/admin/UpdateLocationDialog.h"
#include "ui/main/PeriodicTimer.h"
#include "ui/main/StatusPanels.h"
#include "ui/main/MainWindow.h"
#include "ui/main/SingleInstance.h"
#include "ui/main/TrayIcon.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Expected prompt log entries; the log keeps each question with its "confirm: " prefix, and the
// tests compare against these either exactly or with startsWith.
const QString NoUpdatePath = QStringLiteral("confirm: There is no update path specified. Do you wish to specify one?");
const QString UpdatePathGone =
    QStringLiteral("confirm: The update path specified is no longer available. Do you wish to specify a new one?");
const QString NoPrograms = QStringLiteral("confirm: There is no available programs listed. Do you wish to add some?");

} // namespace

// Each private slot runs as a test; a slot ending in _data supplies the rows its partner is run
// with, one run per row.
class StartupSequenceTest : public QObject {
    Q_OBJECT

    TestEnvironment environment_;

private slots:
    // Rows describe the files present before start, the answers given and the state the window
    // must reach afterwards.
    void startupFollowsTheFiles_data()
    {
        QTest::addColumn<QString>("config"); // none, reachable, unreachable, empty, unreadable
        // A null QByteArray means "no file", while QByteArray("") still writes a file of 0 bytes,
        // because the test decides with isNull, not isEmpty.
        QTest::addColumn<QByteArray>("programs"); // null: no "programs.conf"
        QTest::addColumn<QByteArray>("updates");  // null: no "update.conf"
        // Confirm answers are used in the order questions appear: in the second row, true answers
        // the update path question, the folder then comes from folderAnswers, and false answers
        // the programs question, giving the three logged entries.
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QString>("dialog"); // what to press in the update location dialog
        QTest::addColumn<QStringList>("shown"); // each entry starts as this
        QTest::addColumn<bool>("pathOk");
        QTest::addColumn<bool>("programsOk");
        // Across these rows the check timer stays on only when the path is usable, the programs
        // are loaded and nothing newer was found: two found updates leave it off.
        QTest::addColumn<bool>("checking");
        QTest::addColumn<int>("found");

        const QByteArray tool = programRecord(1, "Tool", "1");
        const QByteArray two = programRecord(1, "Tool", "1") + programRecord(2, "Other", "3");
        QTest::addRow("empty folder, both questions answered no")
            << "none" << QByteArray() << QByteArray() << QList<bool>{false, false} << ""
            << QStringList{NoUpdatePath, NoPrograms} << false << false << false << 0;
        QTest::addRow("empty folder, a folder chosen, no programs")
            << "none" << QByteArray() << QByteArray() << QList<bool>{true, false} << "select,close"
            << QStringList{NoUpdatePath, "browse for folder: ", NoPrograms} << true << false << false << 0;
        QTest::addRow("reachable folder, nothing newer")
            << "reachable" << tool << updateRecord(1, "Tool", "1") << QList<bool>{} << "" << QStringList{} << true
            << true << true << 0;
        QTest::addRow("reachable folder, two newer versions")
            << "reachable" << two << updateRecord(1, "Tool", "2") + updateRecord(2, "Other", "4") << QList<bool>{}
            << "" << QStringList{} << true << true << false << 2;
        QTest::addRow("unreachable folder answered no")
            << "unreachable" << tool << QByteArray() << QList<bool>{false} << "" << QStringList{UpdatePathGone}
            << false << true << false << 0;
        QTest::addRow("unreachable folder answered yes, dialog closed without a choice")
            << "unreachable" << tool << QByteArray() << QList<bool>{true} << "close" << QStringList{UpdatePathGone}
            << true << true << true << 0;
        // An empty updater.conf gets the same question as a path that has gone, not the
        // first-start question.
        QTest::addRow("empty updater.conf")
            << "empty" << tool << QByteArray() << QList<bool>{false} << "" << QStringList{UpdatePathGone} << false
            << true << false << 0;
        // With a reachable path but a 0-byte programs.conf, the programs question still comes; the
        // ProgramsDialog is closed without entries, so programs stay unloaded and the timer stays
        // off.
        QTest::addRow("programs.conf of 0 bytes, answered yes, no program entered")
            << "reachable" << QByteArray("") << updateRecord(1, "Tool", "2") << QList<bool>{true} << "programs"
            << QStringList{NoPrograms} << true << false << false << 0;
        // An unreadable updater.conf is reported as a message with no question after it, and the
        // program list is not loaded although programs.conf exists.
        QTest::addRow("unreadable updater.conf")
            << "unreadable" << tool << QByteArray() << QList<bool>{} << ""
            << QStringList{"message: Cannot read \"" } << false << false << false << 0;
    }

    void startupFollowsTheFiles()
    {
        QFETCH(QString, config);
        QFETCH(QByteArray, programs);
        QFETCH(QByteArray, updates);
        QFETCH(QList<bool>, answers);
        QFETCH(QString, dialog);
        QFETCH(QStringList, shown);
        QFETCH(bool, pathOk);
        QFETCH(bool, programsOk);
        QFETCH(bool, checking);
        QFETCH(int, found);

        // A fresh scratch folder per row, so no file from an earlier row leaks in.
        InstallFolder install;
        // The reachable path is written with a trailing slash; the unreachable one points to
        // "gone/" below the update folder.
        if (config == "reachable")
            install.writeConfig(install.updateFolder().toUtf8() + '/');
        else if (config == "unreachable")
            install.writeConfig(install.updateFolder().toUtf8() + "/gone/");
        else if (config == "empty")
            writeFile(install.appFile("updater.conf"), "");
        else if (config == "unreadable") // exists, yet every read fails with EIO
            QVERIFY(QFile::link("/proc/self/mem", install.appFile("updater.conf")));
        if (!programs.isNull())
            install.writePrograms(programs);
        if (!updates.isNull())
            install.writeUpdates(updates);

        // The ScriptedPrompts must exist before the form is built, since the questions come during
        // construction.
        ScriptedPrompts prompts;
        prompts.confirmAnswers.append(answers);
        // The folder answer is queued in every row but only consumed when a yes leads to browsing;
        // the log shows whether it was.
        prompts.folderAnswers.enqueue(install.updateFolder());
        // The modal handler is registered ahead because the dialog blocks inside the start-up; the
        // programs dialog is closed with nothing entered.
        if (dialog == "programs")
            onNextModal([](QWidget& modal) { dynamic_cast<ProgramsDialog&>(modal).closeButton->click(); });
        else if (!dialog.isEmpty())
            onNextModal([dialog](QWidget& modal) {
                auto& locationDialog = dynamic_cast<UpdateLocationDialog&>(modal);
                // "select,close" picks the queued folder before closing; a plain "close" leaves
                // without a choice.
                if (dialog.startsWith("select"))
                    locationDialog.selectButton->click();
                locationDialog.closeButton->click();
            });

        // Building the form starts the whole sequence: reading the files, asking, and the first
        // check.
        MainWindow form(install.executable());

        QVERIFY(waitForStartUp(form));

        // The sizes are compared first so the loop below never indexes past the log.
        QCOMPARE(prompts.log.size(), shown.size());
        // Prefix match, since some logged texts carry a path after the fixed part; the full entry
        // is printed on failure.
        for (int i = 0; i < shown.size(); ++i)
            QVERIFY2(prompts.log[i].startsWith(shown[i]), qPrintable(prompts.log[i]));
        QCOMPARE(form.state().updateFolderOk, pathOk);
        QCOMPARE(form.state().programsLoaded, programsOk);
        QCOMPARE(form.checkTimer->enabled(), checking);
        // The interval keeps its default of 60000 whatever path the start-up took.
        QCOMPARE(form.checkTimer->interval(), 60000u);
        QCOMPARE(form.foundUpdatesList->count(), found);
        // Update All in the tray menu is enabled exactly when the first check found something.
        QCOMPARE(form.trayMenu.updateAll->isEnabled(), found > 0);
        QCOMPARE(form.statusPanels->panelText(0), QStringLiteral("Standby"));
        // With no settings folder given, the settings live in the program's own folder.
        QCOMPARE(form.state().settingsFolder, install.appFile(""));
        // Set up even after a failure: the update run relies on the bars.
        QVERIFY(form.fileProgress && form.entryProgress);
        // Start-up itself never shows the window.
        QVERIFY(!form.isVisible());
    }

    // A first start whose questions are answered no, however the program then ends, leaves
    // the program's folder exactly as it found it: no settings, no list, no lock.
    void aDeclinedFirstStartLeavesTheFolderAsItWas_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addRow("Exit Application") << "exit";
        QTest::addRow("the session ends") << "session";
        // For "gone", neither branch below runs: the form and the lock are simply destroyed at the
        // end of the block.
        QTest::addRow("the process ends without closing the window") << "gone";
    }
    void aDeclinedFirstStartLeavesTheFolderAsItWas()
    {
        QFETCH(QString, ending);
        InstallFolder install;
        // The executable is written so the snapshot is not empty and its file must survive
        // unchanged.
        writeFile(install.executable(), "the program");
        const Files before = contentsOf(install.appFile(""));
        {
            // Claims the instance lock as a real first start would; the final comparison shows it
            // is released again.
            SingleInstance instance(SingleInstance::keyFor(install.executable()));
            QCOMPARE(instance.claim(), SingleInstance::Start::First);
            ScriptedPrompts prompts;
            prompts.confirmAnswers.append({false, false});
            MainWindow form(install.executable());
            // The questions are already logged right after construction, without waiting for
            // start-up.
            QCOMPARE(prompts.log, (QStringList{NoUpdatePath, NoPrograms}));
            if (ending == "exit") {
                form.trayMenu.exitApplication->trigger();
                QVERIFY(form.hasEnded());
            } else if (ending == "session") {
                // A successful session end reports no failure text.
                QCOMPARE(form.endSession(), std::nullopt);
            }
        }
        // Compared after the block, once the form and the instance are destroyed.
        QCOMPARE(contentsOf(install.appFile("")), before);
    }

    void aChosenFolderIsUsedAndKept()
    {
        InstallFolder install;
        install.writePrograms(programRecord(1, "Tool", "1"));
        install.writeUpdates(updateRecord(1, "Tool", "2"));
        ScriptedPrompts prompts;
        // One yes answers the update path question; programs.conf exists, so no programs question
        // follows.
        prompts.confirmAnswers.enqueue(true);
        prompts.folderAnswers.enqueue(install.updateFolder());
        onNextModal([](QWidget& modal) {
            auto& locationDialog = dynamic_cast<UpdateLocationDialog&>(modal);
            locationDialog.selectButton->click();
            locationDialog.closeButton->click();
        });
        MainWindow form(install.executable());
        QVERIFY(waitForStartUp(form));
        // The chosen folder is stored with a trailing slash added.
        QCOMPARE(form.state().updateFolder, install.updateFolder() + '/');
        // The folder is written back as one line ending in "\r\n".
        QCOMPARE(readFile(install.appFile("updater.conf")), install.updateFolder().toUtf8() + "/\r\n");
        QCOMPARE(form.foundUpdatesList->count(), 1); // the first check ran on the new folder
    }

    // Two starts on one install folder: what the first changes, the second must read back.
    void theCheckSettingsAreKeptAcrossTwoStarts()
    {
        InstallFolder install;
        install.prepareReady(updateRecord(1, "Tool", "1"));
        {
            ScriptedPrompts prompts;
            MainWindow form(install.executable());
            QVERIFY(waitForStartUp(form));
            QCOMPARE(form.checkTimer->interval(), 60000u);
            QVERIFY(form.mainMenu.checkAutomatically->isChecked());
            // The answer for the frequency input, consumed when the action is triggered.
            prompts.inputAnswers.enqueue(QStringLiteral("3600000"));
            form.mainMenu.changeUpdateFrequency->trigger();
            // Triggering the checkable action toggles it, here from checked to unchecked.
            form.mainMenu.checkAutomatically->trigger();
            // No message means both changes were saved without a failure.
            QCOMPARE(prompts.messages(), QStringList{});
        }
        // A new ScriptedPrompts and form for the second start, after the first were destroyed.
        ScriptedPrompts prompts;
        MainWindow form(install.executable());
        QVERIFY(waitForStartUp(form));
        QCOMPARE(form.checkTimer->interval(), 3600000u);
        QVERIFY(!form.mainMenu.checkAutomatically->isChecked());
        // The second start asks nothing.
        QCOMPARE(prompts.log, QStringList{});
        // "updater.conf" keeps its one line for older clients.
        QCOMPARE(readFile(install.appFile("updater.conf")), install.updateFolder().toUtf8() + "/\r\n");
        // The check settings go into a separate updater.ini.
        QVERIFY(QFile::exists(install.appFile("updater.ini")));
    }

    void aDamagedSettingsFileStartsWithTheDefaults()
    {
        InstallFolder install;
        install.prepareReady(updateRecord(1, "Tool", "1"));
        // The explicit size of 23 keeps every byte after the leading zero byte, which the const
        // char* constructor alone would stop at.
        writeFile(install.appFile("updater.ini"), QByteArray("\x00\xff[Check\nInterval=abc\n\x80", 23));
        ScriptedPrompts prompts;
        MainWindow form(install.executable());
        QVERIFY(waitForStartUp(form));
        // The unreadable settings fall back to the defaults, 60000 and checked, without any
        // message.
        QCOMPARE(form.checkTimer->interval(), 60000u);
        QVERIFY(form.mainMenu.checkAutomatically->isChecked());
        QCOMPARE(prompts.log, QStringList{});
    }

    void aSettingChangeThatCannotBeKeptIsReported()
    {
        InstallFolder install;
        install.prepareReady(updateRecord(1, "Tool", "1"));
        QVERIFY(QDir().mkpath(install.appFile("updater.ini"))); // a folder in the file's place
        ScriptedPrompts prompts;
        MainWindow form(install.executable());
        QVERIFY(waitForStartUp(form));
        prompts.inputAnswers.enqueue(QStringLiteral("5000"));
        form.mainMenu.changeUpdateFrequency->trigger();
        QCOMPARE(form.checkTimer->interval(), 5000u); // for this session
        // Exactly one failure message, and it names the settings file.
        QCOMPARE(prompts.messages().size(), 1);
        QVERIFY2(prompts.messages().value(0).contains("updater.ini"), qPrintable(prompts.messages().value(0)));
    }

    void theSettingsFolderIsGivenExplicitly()
    {
        InstallFolder install;
        install.writeUpdates(updateRecord(1, "Tool", "2"));
        // A temporary folder that is removed again when the test ends.
        QTemporaryDir settings;
        // Passed with a trailing slash, and settingsFolder must equal it exactly as given.
        const QString folder = settings.path() + u'/';
        writeFile(folder + "updater.conf", install.updateFolder().toUtf8() + "/\r\n");
        writeFile(folder + "programs.conf", programRecord(1, "Tool", "1"));
        ScriptedPrompts prompts;
        // The second argument sets where settings are read from instead of the program's own
        // folder.
        MainWindow form(install.executable(), folder);
        QVERIFY(waitForStartUp(form));
        QCOMPARE(form.state().settingsFolder, folder);
        QCOMPARE(prompts.log, QStringList{});
        QCOMPARE(form.foundUpdatesList->count(), 1);
        // Nothing is written beside the executable.
        QVERIFY(!QFile::exists(install.appFile("updater.conf")));
    }

    void anAdministratorsDefaultUpdateFolder_data()
    {
        // "web" is a further value, used by the second row.
        QTest::addColumn<QString>("systemDefault"); // reachable, missing, unreadable
        QTest::addColumn<bool>("ownConfig");       // the user has an "updater.conf" of their own
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("pathOk");
        QTest::addRow("reachable: taken without a question") << "reachable" << false << QStringList{} << true;
        QTest::addRow("a web server: taken without a question, kept with its slash")
            << "web" << false << QStringList{} << true;
        // The user's own updater.conf takes precedence, so the missing system default is never
        // asked about.
        QTest::addRow("the user's own folder comes first") << "missing" << true << QStringList{} << true;
        QTest::addRow("missing folder: the usual question") << "missing" << false << QStringList{NoUpdatePath}
                                                            << false;
        // An unreadable system file is reported first, and then the usual question follows.
        QTest::addRow("unreadable file: said, then the usual question")
            << "unreadable" << false << QStringList{"message: Cannot read", NoUpdatePath} << false;
    }

    void anAdministratorsDefaultUpdateFolder()
    {
        QFETCH(QString, systemDefault);
        QFETCH(bool, ownConfig);
        QFETCH(QStringList, shown);
        QFETCH(bool, pathOk);
        InstallFolder install;
        install.writePrograms(programRecord(1, "Tool", "1"));
        install.writeUpdates(updateRecord(1, "Tool", "2"));
        if (ownConfig)
            install.writeConfig(install.updateFolder().toUtf8() + '/');
        // The system folder is shared by every test of the run, hence the removal below.
        const QString system = environment_.systemSettingsFolder();
        QVERIFY(QDir().mkpath(system));
        // Exists only in the web row and lives until the test ends, because the window checks
        // through it.
        std::unique_ptr<WebServer> server;
        if (systemDefault == "web") {
            server = std::make_unique<WebServer>(install.updateFolder());
            QVERIFY2(server->ok(), qPrintable(server->error()));
            // Written without a trailing slash; the row expects updateFolder to equal
            // server->location().
            writeFile(system + "updater.conf", "HTTP://127.0.0.1:" + QByteArray::number(server->port()) + "\r\n");
        } else if (systemDefault == "reachable")
            writeFile(system + "updater.conf", install.updateFolder().toUtf8() + "/\r\n");
        else if (systemDefault == "missing")
            writeFile(system + "updater.conf", install.updateFolder().toUtf8() + "/gone/\r\n");
        else
            QVERIFY(QFile::link("/proc/self/mem", system + "updater.conf"));
        // Removes the system default on every exit from here on, including the early return of a
        // failed check.
        const auto removeDefault = qScopeGuard([&] { QFile::remove(system + "updater.conf"); });

        ScriptedPrompts prompts;
        // A single no, used only in the rows that ask the update path question.
        prompts.confirmAnswers.enqueue(false);
        MainWindow form(install.executable());
        QVERIFY(waitForStartUp(form));
        QCOMPARE(prompts.log.size(), shown.size());
        for (int i = 0; i < shown.size(); ++i)
            QVERIFY2(prompts.log[i].startsWith(shown[i]), qPrintable(prompts.log[i]));
        QCOMPARE(form.state().updateFolderOk, pathOk);
        if (server) {
            QCOMPARE(form.state().updateFolder, server->location());
            QTRY_COMPARE(form.windowState().activity(), Activity::Idle); // checked away from the window
        }
        // One entry exactly when a path was taken, since the update list offers Tool 2 against the
        // installed 1.
        QCOMPARE(form.foundUpdatesList->count(), pathOk ? 1 : 0);
        // Not copied into the user's own "updater.conf": a change of the default reaches them.
        QCOMPARE(QFile::exists(install.appFile("updater.conf")), ownConfig);
    }

    void theWindowGoesToTheTrayAboutASecondAfterStart()
    {
        InstallFolder install;
        install.prepareReady(updateRecord(1, "Tool", "1"));
        ScriptedPrompts prompts;
        MainWindow form(install.executable());
        QVERIFY(waitForStartUp(form));
        // Showing the window arms the timer that hides it.
        form.show();
        QVERIFY(form.hideAfterStartTimer->isActive());
        // Allows up to 5000 for a hide expected after about a second.
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 5000);
        QVERIFY(!form.hideAfterStartTimer->isActive());
        // Checking goes on while the window is in the tray.
        QVERIFY(form.checkTimer->enabled());
        QVERIFY(prompts.log.isEmpty());
    }

    // Shown while the window is still on screen, the balloon would be covered by it.
    void theStartBalloonWaitsForTheTray()
    {
        InstallFolder install;
        install.prepareReady(updateRecord(1, "Tool", "2"));
        ScriptedPrompts prompts;
        MainWindow form(install.executable());
        QVERIFY(waitForStartUp(form));
        QVERIFY(form.trayMenu.updateAll->isEnabled());
        // Records the window's visibility at each balloon.
        QList<bool> windowShownAtBalloon;
        connect(form.trayIcon, &TrayIcon::balloonShown, this,
                [&] { windowShownAtBalloon << form.isVisible(); });
        form.show();
        // Waits for the first balloon, then checks that it came only after the window was gone.
        QTRY_COMPARE_WITH_TIMEOUT(windowShownAtBalloon.size(), 1, 5000);
        QCOMPARE(windowShownAtBalloon, QList<bool>{false});
        // A short extra wait to catch a second balloon.
        QTest::qWait(50);
        QCOMPARE(windowShownAtBalloon.size(), 1);
    }

    void aQuestionLeftOpenKeepsTheWindowOnScreen()
    {
        InstallFolder install;
        ScriptedPrompts prompts;
        // Two no answers: to the update path question and to the programs question.
        prompts.confirmAnswers << false << false;
        bool waited = false;
        // whileShown runs while each prompt is shown; std::exchange lets only the first one wait.
        prompts.whileShown = [&waited] {
            if (!std::exchange(waited, true))
                QTest::qWait(1500); // the user thinks it over; the tray timer ticks meanwhile
        };
        MainWindow form(install.executable());
        QVERIFY(waitForStartUp(form));
        // The window was not put on screen during start-up, so the hide timer is not running.
        QVERIFY(!form.hideAfterStartTimer->isActive());
        form.show();
        // Waits as long as the question took, past the delay after which a shown window would go
        // to the tray.
        QTest::qWait(1500);
        QVERIFY(form.isVisible());
    }

    void theStartupEntrySetsTheCheckMark_data()
    {
        QTest::addColumn<QByteArray>("entry"); // null: none
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QStringList>("shown");
        QTest::addRow("no entry") << QByteArray() << false << QStringList{};
        QTest::addRow("empty entry") << QByteArray("") << false << QStringList{};
        // An entry naming another program still sets the check mark.
        QTest::addRow("entry naming another program")
            << QByteArray("[Desktop Entry]\nExec=/usr/bin/other\n") << true << QStringList{};
        // Text that is no desktop entry at all is reported, and the mark stays off.
        QTest::addRow("not a desktop entry")
            << QByteArray("garbage\n") << false << QStringList{"message: Invalid data type for 'Updater'"};
    }

    void theStartupEntrySetsTheCheckMark()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, checked);
        QFETCH(QStringList, shown);
        // The autostart entry is shared by every row and test, so it is removed before and after.
        QFile::remove(environment_.autostartEntry());
        if (!entry.isNull()) {
            // The autostart folder may not exist yet.
            QDir().mkpath(QFileInfo(environment_.autostartEntry()).path());
            writeFile(environment_.autostartEntry(), entry);
        }
        InstallFolder install;
        install.prepareReady(updateRecord(1, "Tool", "1"));
        ScriptedPrompts prompts;
        MainWindow form(install.executable());
        QVERIFY(waitForStartUp(form));
        QCOMPARE(form.mainMenu.startWithSession->isChecked(), checked);
        QCOMPARE(prompts.log, shown);
        QFile::remove(environment_.autostartEntry());
    }
};

// QTEST_MAIN creates the application object and runs every private slot; the .moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(StartupSequenceTest)
#include "StartupSequenceTest.moc"
