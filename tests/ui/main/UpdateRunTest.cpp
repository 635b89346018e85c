/*
 * Runs updates of installed programs through the main window and checks the outcome on screen, in
 * memory and on disk. Each test builds an Installation of programs, starts the window on its
 * update list with startOn, checks entries or queues a confirm answer, and starts the run from the
 * button or the tray menu. It then waits with untilAtRest, because the run goes on in the event
 * loop after the command returns. duringTheWait posts a lambda before the run starts so that it
 * executes inside the run's wait, which lets tests look at the bars, held-back commands and an
 * exit requested mid-run. verifyAtRest checks that the window, timer and saved program list are
 * back to normal.
 */
#include "engine/ProcessGuard.h"
#include "store/RecordText.h"
#include "store/UpdateHistory.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecordLists.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/ui/main/MainWindowFixture.h"
#include "tests/ui/main/ProgramInstallation.h"
#include "ui/main/PeriodicTimer.h"
#include "ui/main/StatusPanels.h"
#include "ui/main/MainWindow.h"
#include "ui/main/TrayIcon.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <functional>

namespace {

// The closing message text exactly as the window shows it, compared verbatim.
const QString Succesfully = QStringLiteral("Update Process Finished Succesfully");

// Item texts in list order, for comparing a whole list at once.
QStringList entriesIn(const QListWidget& list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts << list.item(i)->text();
    return texts;
}

// The run goes on in the event loop after the command that started it has returned.
void untilAtRest(MainWindow& form) { QTRY_VERIFY_WITH_TIMEOUT(!form.runInProgress(), 60000); }

// Indexes must be valid rows; this only sets check marks and never clears one.
void check(QListWidget& list, const QList<int>& indexes)
{
    for (int i : indexes)
        list.item(i)->setCheckState(Qt::Checked);
}

// "NAME=VERSION" of every registered program, in list order.
QStringList versionsOf(const std::vector<ProgramRecord>& programs)
{
    // Reads each record's name and version through readText, in list order.
    QStringList versions;
    for (const ProgramRecord& program : programs)
        versions << readText(program.name) + '=' + readText(program.version);
    return versions;
}

// Runs `action` first thing once the event loop runs again: inside the update run's wait,
// when the run is started right after. Posted events keep their order, so it comes before
// the worker's completion is handled.
void duringTheWait(MainWindow& form, const std::function<void()>& action)
{
    // A queued invocation is only delivered once the event loop runs again, which is inside the
    // run's wait.
    QMetaObject::invokeMethod(&form, action, Qt::QueuedConnection);
}

} // namespace

class UpdateRunTest : public QObject, private MainWindowFixture {
    Q_OBJECT

    // The run is over and the window at rest; "programs.conf" holds the list in memory.
    void verifyAtRest(MainWindow& form)
    {
        // Panel, bars, timer, run flag, list and button must all be back to their idle state.
        QCOMPARE(form.statusPanels->panelText(0), QStringLiteral("Standby"));
        QVERIFY(form.fileProgress->isHidden());
        QVERIFY(form.entryProgress->isHidden());
        QVERIFY(form.checkTimer->enabled());
        QVERIFY(!form.runInProgress());
        QVERIFY(form.foundUpdatesList->isEnabled());
        QVERIFY(form.updateSelectedButton->isEnabled());
        // The saved file must equal the encoding of the in-memory list, so the run ended by
        // writing it.
        QCOMPARE(readFile(install_->appFile("programs.conf")), bytesOf(form.state().programs));
    }

private slots:
    void cleanup() { stop(); }

    // Four programs are installed at version 1; each row gives the update list, the entries it
    // must produce, which to check, and what must remain.
    void updateSelected_data()
    {
        QTest::addColumn<QByteArray>("updates");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QList<int>>("checked");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("versions");  // Foo, Bar, My Tool, My
        QTest::addColumn<QStringList>("updated");   // whose executable was replaced
        // Foo's update equals the installed version, so no entry appears; the run still reports
        // success.
        QTest::addRow("an empty list")
            << updateRecord(1, "Foo", "1") << QStringList{} << QList<int>{} << QStringList{}
            << QStringList{"Foo=1", "Bar=1", "My Tool=1", "My=1"} << QStringList{};
        // Nothing checked leaves both entries and every program as it was.
        QTest::addRow("nothing checked")
            << updateRecord(1, "Foo", "2") + updateRecord(2, "Bar", "3") << QStringList{"1 - Foo | 2", "2 - Bar | 3"}
            << QList<int>{} << QStringList{"1 - Foo | 2", "2 - Bar | 3"}
            << QStringList{"Foo=1", "Bar=1", "My Tool=1", "My=1"} << QStringList{};
        // Only Bar's executable is replaced; Foo's entry stays.
        QTest::addRow("the second of two checked")
            << updateRecord(1, "Foo", "2") + updateRecord(2, "Bar", "3") << QStringList{"1 - Foo | 2", "2 - Bar | 3"}
            << QList<int>{1} << QStringList{"1 - Foo | 2"} << QStringList{"Foo=1", "Bar=3", "My Tool=1", "My=1"}
            << QStringList{"Bar"};
        QTest::addRow("a name with a blank is applied whole, not as the program cut at the blank")
            << updateRecord(3, "My Tool", "7") + updateRecord(4, "My", "1") << QStringList{"3 - My Tool | 7"}
            << QList<int>{0} << QStringList{} << QStringList{"Foo=1", "Bar=1", "My Tool=7", "My=1"}
            << QStringList{"My Tool"};
        QTest::addRow("a negative id")
            << updateRecord(-5, "Foo", "2") << QStringList{"-5 - Foo | 2"} << QList<int>{0} << QStringList{}
            << QStringList{"Foo=2", "Bar=1", "My Tool=1", "My=1"} << QStringList{"Foo"};
        // Both entries are removed, and Foo takes version 3 from its last record.
        QTest::addRow("two checked entries of one program, both from its last record")
            << updateRecord(1, "Foo", "2") + updateRecord(2, "Foo", "3") << QStringList{"1 - Foo | 2", "2 - Foo | 3"}
            << QList<int>{0, 1} << QStringList{} << QStringList{"Foo=3", "Bar=1", "My Tool=1", "My=1"}
            << QStringList{"Foo"};
    }

    void updateSelected()
    {
        QFETCH(QByteArray, updates);
        QFETCH(QStringList, entries);
        QFETCH(QList<int>, checked);
        QFETCH(QStringList, left);
        QFETCH(QStringList, versions);
        QFETCH(QStringList, updated);
        // Installs four programs at version 1.
        Installation installation;
        for (const char* name : {"Foo", "Bar", "My Tool", "My"})
            installation.install(name);
        // startOn returns the window started on this installation's ready update list.
        MainWindow& form = startOn(installation.ready(updates));
        QCOMPARE(entriesIn(*form.foundUpdatesList), entries);
        // Remembered to show that a run of selected entries leaves Update All as it was.
        const bool updateAllBefore = form.trayMenu.updateAll->isEnabled();
        check(*form.foundUpdatesList, checked);

        form.updateSelectedButton->click();
        untilAtRest(form);

        // The success message is the only prompt.
        QCOMPARE(prompts_->log, QStringList{"message: " + Succesfully});
        QCOMPARE(entriesIn(*form.foundUpdatesList), left);
        QCOMPARE(versionsOf(form.state().programs), versions);
        // Each program's executable is replaced exactly when the row names it.
        for (const char* name : {"Foo", "Bar", "My Tool", "My"})
            QCOMPARE(installation.updated(name), updated.contains(QString::fromUtf8(name)));
        QCOMPARE(form.trayMenu.updateAll->isEnabled(), updateAllBefore);
        verifyAtRest(form);
    }

    void theEntriesBarCountsEveryEntry()
    {
        Installation installation;
        QByteArray updates;
        // Four programs, each offered version 2 under id 1.
        for (const QByteArray name : {"A", "B", "C", "D"}) {
            installation.install(name);
            updates += updateRecord(1, name, "2");
        }
        MainWindow& form = startOn(installation.ready(updates));
        // Only B and C, rows 1 and 2, are checked.
        check(*form.foundUpdatesList, {1, 2});
        QSignalSpy entriesBar(form.entryProgress, &QProgressBar::valueChanged);
        bool barsShownDuringTheWait = false;
        // Posted before the click so it runs inside the run's wait.
        duringTheWait(form, [&] {
            barsShownDuringTheWait = form.fileProgress->isVisible() && form.entryProgress->isVisible() &&
                                     form.statusPanels->panelText(0) == QStringLiteral("Updating...") &&
                                     !form.checkTimer->enabled();
        });
        // Shown so that isVisible says something about the bars.
        form.show();
        form.updateSelectedButton->click();
        untilAtRest(form);

        QList<int> values;
        for (const QList<QVariant>& change : entriesBar)
            values << change.at(0).toInt();
        // The entries bar steps through all four entries, 1 to 4, not only the two that were
        // checked.
        QCOMPARE(values, (QList<int>{1, 2, 3, 4}));
        QCOMPARE(form.entryProgress->maximum(), 4);
        QVERIFY(barsShownDuringTheWait);
        QCOMPARE(entriesIn(*form.foundUpdatesList), (QStringList{"1 - A | 2", "1 - D | 2"}));
        // Only B and C reach version 2.
        QCOMPARE(versionsOf(form.state().programs), (QStringList{"A=1", "B=2", "C=2", "D=1"}));
    }

    void updateAll_data()
    {
        QTest::addColumn<QByteArray>("updates");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("versions");
        QTest::addColumn<bool>("updateAllAfter");
        QTest::addRow("answered No") << updateRecord(1, "Foo", "2") + updateRecord(2, "Bar", "3") << false
                                     << QStringList{"1 - Foo | 2", "2 - Bar | 3"} << QStringList{"Foo=1", "Bar=1"}
                                     << true;
        QTest::addRow("answered Yes") << updateRecord(1, "Foo", "2") + updateRecord(2, "Bar", "3") << true
                                      << QStringList{} << QStringList{"Foo=2", "Bar=3"} << false;
        // Foo's update equals its installed version, so the list is empty, yet a yes still ends
        // with the success message.
        QTest::addRow("answered Yes on an empty list")
            << updateRecord(1, "Foo", "1") << true << QStringList{} << QStringList{"Foo=1", "Bar=1"} << false;
    }

    void updateAll()
    {
        QFETCH(QByteArray, updates);
        QFETCH(bool, answer);
        QFETCH(QStringList, left);
        QFETCH(QStringList, versions);
        QFETCH(bool, updateAllAfter);
        Installation installation;
        installation.install("Foo");
        installation.install("Bar");
        MainWindow& form = startOn(installation.ready(updates));
        // Enabled explicitly, so the state it is left in after the run is the run's doing.
        form.trayMenu.updateAll->setEnabled(true);
        // Starts hidden, so windowShown tells whether the answer brought the window up.
        form.hideToTray();
        prompts_->confirmAnswers.enqueue(answer);

        form.trayMenu.updateAll->trigger();
        untilAtRest(form);

        QStringList shown{"confirm: Do you wish to update all in the list?"};
        if (answer)
            shown << "message: " + Succesfully;
        QCOMPARE(prompts_->log, shown);
        // Only a yes shows the window.
        QCOMPARE(form.trayIcon->windowShown(), answer);
        QCOMPARE(entriesIn(*form.foundUpdatesList), left);
        QCOMPARE(versionsOf(form.state().programs), versions);
        // No entry is left checked after the run.
        for (int i = 0; i < form.foundUpdatesList->count(); ++i)
            QCOMPARE(form.foundUpdatesList->item(i)->checkState(), Qt::Unchecked);
        // A yes leaves Update All disabled; a no leaves it as it was.
        QCOMPARE(form.trayMenu.updateAll->isEnabled(), updateAllAfter);
        QCOMPARE(form.statusPanels->panelText(0), QStringLiteral("Standby"));
    }

    // The program runs on while its files are copied: it is asked about once every file is
    // staged beside it, and the swap follows the answer.
    void aRunningInstanceIsClosedOnlyForTheSwap_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addRow("the user closes it") << "close";
        QTest::addRow("left running, it is ended") << "leave";
        QTest::addRow("the run is stopped while it asks") << "stop";
    }

    void aRunningInstanceIsClosedOnlyForTheSwap()
    {
        QFETCH(QString, answer);
        // A name of this run only: the guard ends every process of the name on the machine.
        const QByteArray name = "Foo" + QByteArray::number(QRandomGenerator::global()->bounded(100000, 999999));
        Installation installation;
        installation.install(name);
        const QString executable = installation.installedExecutable(name);
        QFile::remove(executable);
        // A copy of the system sleep binary is used as the executable, so a real process runs
        // under the program's name.
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), executable));
        // Kept to show that a stopped run leaves the executable's bytes unchanged.
        const QByteArray installed = readFile(executable);
        RunningProgram program(executable, {});
        QVERIFY(program.pid() > 0);
        // The guard knows the program by its ".exe" name and by its path.
        const GuardedProgram guarded{{QString::fromUtf8(name) + ".exe"}, {executable}};
        // Retried, since the process may take a moment to appear.
        QTRY_VERIFY(processExists(guarded));

        MainWindow& form = startOn(installation.ready(updateRecord(1, name, "2")));
        check(*form.foundUpdatesList, {0});
        bool runningWhileAsked = false;
        QStringList folderWhileAsked;
        // whileShown runs for every prompt; a log of size 1 picks the first one, the
        // running-instance message.
        prompts_->whileShown = [&] {
            if (prompts_->log.size() != 1)
                return;
            runningWhileAsked = processExists(guarded);
            folderWhileAsked = entriesOf(installation.programFolder(name));
            // "close" ends the process itself, "stop" stops the run, and "leave" does nothing, so
            // the run ends the process.
            if (answer == "close")
                program.end();
            else if (answer == "stop")
                form.trayMenu.stopUpdate->trigger();
        };
        form.updateSelectedButton->click();
        untilAtRest(form);

        QVERIFY(runningWhileAsked);
        // Asked with the new file staged beside the old one, which was still in place.
        // The executable, its staged copy, the journal, and the folder's turn held by the run.
        QCOMPARE(folderWhileAsked.size(), 4);
        // Exactly one staged file named as a hidden ".NAME.exe.*.tmp" beside the executable.
        QVERIFY2(folderWhileAsked.filter(QRegularExpression("^\\." + name + "\\.exe\\..*\\.tmp$")).size() == 1,
                 qPrintable(folderWhileAsked.join(' ')));
        // The expected message, including its two "\r".
        const QString asked = "message: The update software found a running instance of the program: " +
                              QString::fromUtf8(name) + "\r\rPlease close the program before you Click OK!";
        // A stopped run leaves the process, the file and the version untouched.
        if (answer == "stop") {
            QVERIFY(processExists(guarded)); // not ended for an update that did not happen
            QCOMPARE(readFile(executable), installed);
            // The worker let go of discards its staged file on its own thread.
            QTRY_COMPARE(entriesOf(installation.programFolder(name)), QStringList{QString::fromUtf8(name) + ".exe"});
            QCOMPARE(versionsOf(form.state().programs), QStringList{QString::fromUtf8(name) + "=1"});
            // The second message reports the rollback.
            QCOMPARE(prompts_->log.size(), 2);
            QVERIFY2(prompts_->log[1].contains("Stopped and rolled back"), qPrintable(prompts_->log[1]));
            return;
        }
        if (answer == "leave")
            QCOMPARE(program.reap(), SIGTERM); // asked to end, and it did
        QCOMPARE(prompts_->log, (QStringList{asked, "message: " + Succesfully}));
        QVERIFY(installation.updated(name));
        // Only the executable remains: the staged copy, the journal and the run's hold on the
        // folder are gone.
        QCOMPARE(entriesOf(installation.programFolder(name)), QStringList{QString::fromUtf8(name) + ".exe"});
        QCOMPARE(versionsOf(form.state().programs), QStringList{QString::fromUtf8(name) + "=2"});
    }

    void aFailedUpdateIsNamedWithItsReason()
    {
        Installation installation;
        // Foo is installed at a path that no longer exists.
        installation.installMissing("Foo");
        installation.install("Bar");
        MainWindow& form = startOn(installation.ready(updateRecord(1, "Foo", "2") + updateRecord(2, "Bar", "3")));
        // Both entries are checked, so one fails and one succeeds.
        check(*form.foundUpdatesList, {0, 1});

        form.updateSelectedButton->click();
        untilAtRest(form);

        const QStringList messages = prompts_->messages();
        QCOMPARE(messages.size(), 1);
        const QString& message = messages.front();
        QVERIFY2(!message.contains(Succesfully), qPrintable(message));
        // The failure part names Foo with its reason, the missing path and the system error,
        // followed by "Updated:" and Bar as the last line.
        QVERIFY2(message.contains(QRegularExpression("Not updated.*\nFoo: Cannot .*/gone/.*No such file or "
                                                     "directory.*\n\nUpdated:\nBar$",
                                                     QRegularExpression::DotMatchesEverythingOption)),
                 qPrintable(message));
        QCOMPARE(versionsOf(form.state().programs), (QStringList{"Foo=1", "Bar=3"}));
        QVERIFY(installation.updated("Bar"));
        // Both entries leave the list, the failed one too.
        QCOMPARE(entriesIn(*form.foundUpdatesList), QStringList{});
        verifyAtRest(form);

        // The history keeps what the closing message said, with the versions; the update that
        // happened is recorded the moment it did, the rest at the end of the run.
        const QStringList history = UpdateHistory(form.state().settingsFolder).lastLines();
        QCOMPARE(history.size(), 2);
        // Bar comes first because its line is written as soon as it is updated.
        QVERIFY2(history[0].endsWith("\tBar\t1 -> 3\tupdated\t\tmoved 7 bytes of 7 bytes"), qPrintable(history[0]));
        // Foo is written at the end of the run with the reason from the closing message.
        QVERIFY2(history[1].contains(QRegularExpression("\tFoo\t1 -> 2\tnot updated\tCannot .*/gone/")),
                 qPrintable(history[1]));
    }

    void aReloadBetweenCheckAndRun_data()
    {
        QTest::addColumn<bool>("readFails");
        QTest::addColumn<bool>("applied");
        // A read that fails keeps the list it had: the entry on screen is still backed by it.
        QTest::addRow("the reload fails: the list read before is applied") << true << true;
        // A complete read of an empty list: the entry on screen has nothing behind it any more.
        QTest::addRow("the reload finds no update: reported, not counted as a success") << false << false;
    }

    void aReloadBetweenCheckAndRun()
    {
        QFETCH(bool, readFails);
        QFETCH(bool, applied);
        Installation installation;
        installation.install("Foo");
        MainWindow& form = startOn(installation.ready(updateRecord(1, "Foo", "2")));
        QCOMPARE(entriesIn(*form.foundUpdatesList), QStringList{"1 - Foo | 2"});
        // The update list inside the update folder, read again by the next check.
        const QString list = install_->updateFolder() + "/update.conf";
        QVERIFY(QFile::remove(list));
        if (readFails)
            QVERIFY(::mkfifo(QFile::encodeName(list).constData(), 0644) == 0); // refused, never waited on
        else
            writeFile(list, {});

        // A fresh check rereads the update list.
        form.mainMenu.checkForUpdates->trigger();
        QTRY_COMPARE(form.windowState().activity(), Activity::Idle); // read away from the window
        if (readFails) {
            // A failed read is reported once, naming update.conf.
            QCOMPARE(prompts_->messages().size(), 1);
            QVERIFY2(prompts_->messages().front().contains("update.conf"), qPrintable(prompts_->messages().front()));
        } else {
            QVERIFY(prompts_->log.isEmpty());
        }
        // The failed read keeps its one update; the empty read leaves none.
        QCOMPARE(form.state().updates.size(), readFails ? 1u : 0u);
        // The entry on screen stays in both cases.
        QCOMPARE(entriesIn(*form.foundUpdatesList), QStringList{"1 - Foo | 2"});
        // Cleared so that only the run's own message is counted below.
        prompts_->log.clear();

        check(*form.foundUpdatesList, {0});
        form.updateSelectedButton->click();
        QTRY_COMPARE(form.windowState().activity(), Activity::Idle);

        const QStringList messages = prompts_->messages();
        QCOMPARE(messages.size(), 1);
        if (applied) {
            QCOMPARE(messages.front(), Succesfully);
        } else {
            // Without an update behind it, the entry is reported as not updated, with its reason.
            QVERIFY2(messages.front().contains("Not updated") &&
                         messages.front().contains("Foo: its update is no longer in the update list"),
                     qPrintable(messages.front()));
        }
        QCOMPARE(installation.updated("Foo"), applied);
        QCOMPARE(versionsOf(form.state().programs), QStringList{applied ? "Foo=2" : "Foo=1"});
        // The entry is gone in both cases.
        QCOMPARE(entriesIn(*form.foundUpdatesList), QStringList{});
        verifyAtRest(form);
    }

    void commandsAreHeldBackDuringTheWait()
    {
        Installation installation;
        // Foo's executable gets 8 * 1024 * 1024 bytes.
        installation.install("Foo", QByteArray(8 * 1024 * 1024, 'x'));
        installation.install("Bar");
        MainWindow& form = startOn(installation.ready(updateRecord(1, "Foo", "2") + updateRecord(2, "Bar", "2")));
        form.show();
        // Only Foo is checked; Bar must stay unchecked and unchanged.
        check(*form.foundUpdatesList, {0});
        // Commands that must all be disabled while the run waits.
        QList<QAction*> heldBack{form.mainMenu.checkForUpdates,    form.trayMenu.checkForUpdatesNow,
                                 form.mainMenu.updateablePrograms, form.trayMenu.updateablePrograms,
                                 form.mainMenu.setUpdateLocation,  form.trayMenu.setUpdateLocation,
                                 form.mainMenu.adminConsole,       form.trayMenu.updateAll};
        QStringList enabledDuringTheWait;
        bool trayAnswered = false;
        duringTheWait(form, [&] {
            // Enabled commands are recorded; disabled ones are triggered anyway, so any effect
            // they had would show in the final checks.
            for (QAction* command : heldBack) {
                if (command->isEnabled())
                    enabledDuringTheWait << command->text();
                else
                    command->trigger();
            }
            if (form.updateSelectedButton->isEnabled() || form.foundUpdatesList->isEnabled())
                enabledDuringTheWait << "the button or the list";
            form.updateSelectedButton->click();
            form.updateSelected(); // a second run straight from code: refused too
            // A click on Bar's row; it must not check it, as the later check state shows.
            QTest::mouseClick(form.foundUpdatesList->viewport(), Qt::LeftButton, {},
                              form.foundUpdatesList->visualItemRect(form.foundUpdatesList->item(1)).center());
            // Calls the check timer's timeout as if its interval had elapsed.
            form.checkTimer->timeout();
            // The window answers the tray icon.
            emit form.trayIcon->icon().activated(QSystemTrayIcon::Trigger);
            // The window was shown, so a tray click answered during the wait hides it.
            trayAnswered = !form.trayIcon->windowShown();
        });

        form.updateSelectedButton->click();
        untilAtRest(form);

        QCOMPARE(enabledDuringTheWait, QStringList{});
        QVERIFY(trayAnswered);
        QCOMPARE(prompts_->log, QStringList{"message: " + Succesfully});
        // Bar's entry stays and is still unchecked.
        QCOMPARE(entriesIn(*form.foundUpdatesList), QStringList{"2 - Bar | 2"});
        QCOMPARE(form.foundUpdatesList->item(0)->checkState(), Qt::Unchecked);
        QCOMPARE(versionsOf(form.state().programs), (QStringList{"Foo=2", "Bar=1"}));
        // Every held-back command is enabled again after the run.
        for (QAction* command : heldBack)
            QVERIFY2(command->isEnabled(), qPrintable(command->text()));
        verifyAtRest(form);
    }

    void anExitDuringTheRunComesAfterIt()
    {
        Installation installation;
        installation.install("Foo", QByteArray(8 * 1024 * 1024, 'x'));
        MainWindow& form = startOn(installation.ready(updateRecord(1, "Foo", "2")));
        check(*form.foundUpdatesList, {0});
        // Starts true, so the check below fails if the lambda never ran.
        bool endedDuringTheWait = true;
        duringTheWait(form, [&] {
            // Exit requested in the middle of the run.
            form.mainMenu.exitApplication->trigger();
            endedDuringTheWait = form.hasEnded();
        });

        form.updateSelectedButton->click();
        untilAtRest(form);

        // The run finishes first and its success message is still shown.
        QVERIFY(!endedDuringTheWait);
        QCOMPARE(prompts_->log, QStringList{"message: " + Succesfully});
        // Retried, since the exit only takes effect after the run.
        QTRY_VERIFY(form.hasEnded());
        // The saved file, read back through recordsFrom, holds the updated version.
        QCOMPARE(versionsOf(recordsFrom<ProgramRecord>(readFile(install_->appFile("programs.conf")))),
                 QStringList{"Foo=2"});
    }
};

// Creates the application object and runs each private slot as a test.
QTEST_MAIN(UpdateRunTest)
#include "UpdateRunTest.moc"
