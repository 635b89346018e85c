/*
 * Tests how the main window's activity decides, for each command, whether it is allowed, deferred,
 * refused with a reason or disabled. It checks this first from the verdict table alone, then
 * through the menus, tray actions and buttons during real update runs. Each run starts the window
 * on an installation with published updates, clicks or triggers a command, and may end the
 * session, stop or open a dialog mid-run. It then waits with QTRY until the activity is back to
 * Idle. Scripted prompts log every message and question, so tests compare the log with what the
 * user would see.
 */
#include "engine/ProcessGuard.h"
#include "store/RecordText.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecordLists.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/ui/main/MainWindowFixture.h"
#include "tests/ui/main/ProgramInstallation.h"
#include "ui/admin/ProgramsDialog.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PeriodicTimer.h"
#include "ui/main/StatusPanels.h"
#include "ui/main/WindowState.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest>

#include <functional>

namespace {

// Order matters: verdictsIn walks this list, so every expected row in the data table must name its
// commands in this same order.
const QList<std::pair<Command, QString>> Commands{
    {Command::CheckNow, "check now"},
    {Command::PeriodicCheck, "periodic check"},
    {Command::UpdateSelected, "update"},
    {Command::Stop, "stop"},
    {Command::ShowPrograms, "programs"},
    {Command::SetUpdateLocation, "update location"},
    {Command::AdminConsole, "admin console"},
    {Command::ChangeFrequency, "frequency"},
    {Command::CheckAutomatically, "automatic check"},
    {Command::StartWithSession, "start with session"},
    {Command::Exit, "exit"},
};

// The three settings commands, spliced into nearly every expected row as one piece and split apart
// again by listed.
const QString Settings = "frequency, automatic check, start with session";

// "command: verdict" for every command whose verdict is not Disabled.
QStringList verdictsIn(Activity activity)
{
    QStringList verdicts;
    for (const auto& [command, name] : Commands) {
        switch (WindowState::verdict(activity, command)) {
        case Verdict::Allowed:
            verdicts << name;
            break;
        // A deferred command keeps its name with a suffix; for example, exit while Running gives
        // "exit (later)". Disabled adds nothing, so disabled commands are simply absent from the
        // list.
        case Verdict::Deferred:
            verdicts << name + " (later)";
            break;
        case Verdict::Explained:
            verdicts << name + " (refused with a reason)";
            break;
        case Verdict::Disabled:
            break;
        }
    }
    return verdicts;
}

// Splits on exactly ", ", so "stop, exit (later)" gives {"stop", "exit (later)"}; expected strings
// must use that separator even across concatenations.
QStringList listed(const QString& text) { return text.split(", "); }

// Gives one "name=version" per record in vector order, so a record for Foo at version 1 reads
// "Foo=1".
QStringList versionsOf(const std::vector<ProgramRecord>& programs)
{
    QStringList versions;
    for (const ProgramRecord& program : programs)
        versions << readText(program.name) + '=' + readText(program.version);
    return versions;
}

// Item texts in row order, for comparing the found-updates list line by line.
QStringList entriesIn(const QListWidget& list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts << list.item(i)->text();
    return texts;
}

// Checks every row so that the update-selected button runs every found update.
void checkAll(QListWidget& list)
{
    for (int i = 0; i < list.count(); ++i)
        list.item(i)->setCheckState(Qt::Checked);
}

// Runs `action` once the worker of the run has copied some of the current file.
// A published file far larger than the copy gets through before the action below comes: the
// kernel copies tens of MiB between two progress polls. Sparse, so it costs no disk until
// copied, and the copy is cut short.
void publishLarge(const QString& file)
{
    QFile large(file);
    // The qint64 factor keeps 4 * 1024 * 1024 * 1024 = 4294967296 from overflowing int.
    QVERIFY(large.resize(qint64(4) * 1024 * 1024 * 1024));
}

// Polls every 5 ms on the window's event loop. The first tick that sees nonzero file progress
// stops and schedules deletion of the timer before calling action, so action runs at most once.
// Parenting the timer to the form removes it with the window if copying never starts.
void onceCopying(MainWindow& form, const std::function<void()>& action)
{
    auto* poll = new QTimer(&form);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [&form, poll, action] {
        if (form.fileProgress->value() > 0) {
            poll->stop();
            poll->deleteLater();
            action();
        }
    });
    poll->start();
}

} // namespace

// Private inheritance supplies startWith, startOn, stop, onNextModal, prompts_ and install_ to
// every test slot.
class WindowStateTest : public QObject, private MainWindowFixture {
    Q_OBJECT

private slots:
    // Runs after each test function, so every test begins with nothing left running by the
    // previous one.
    void cleanup() { stop(); }

    void eachActivityAllowsItsCommands_data()
    {
        QTest::addColumn<Activity>("activity");
        QTest::addColumn<QStringList>("verdicts");
        QTest::addRow("idle") << Activity::Idle
                              << listed("check now, periodic check, update, programs, update location, admin console, " +
                                        Settings + ", exit");
        QTest::addRow("checking") << Activity::Checking << listed(Settings + ", exit");
        // The two dialog activities share one expected list, so one loop adds both rows, each
        // named through the "%s" format.
        for (const auto& [activity, name] : {std::pair{Activity::EditingPrograms, "the Programs dialog open"},
                                             std::pair{Activity::EditingUpdateFolder, "the update location dialog open"}})
            QTest::addRow("%s", name) << activity
                                      << listed("check now, periodic check, update (refused with a reason), programs (refused "
                                                "with a reason), update location (refused with a reason), admin console "
                                                "(refused with a reason), " +
                                                Settings + ", exit (refused with a reason)");
        QTest::addRow("the admin console open: no check drops its edits")
            << Activity::EditingUpdateList
            << listed("check now (refused with a reason), update (refused with a reason), programs (refused with a reason), update "
                      "location (refused with a reason), admin console (refused with a reason), " +
                      Settings + ", exit (refused with a reason)");
        QTest::addRow("running an update") << Activity::Running << listed("stop, " + Settings + ", exit (later)");
        QTest::addRow("stopping") << Activity::Stopping << listed(Settings + ", exit (later)");
        QTest::addRow("session ending during a run") << Activity::SessionEnding << listed(Settings + ", exit (later)");
        QTest::addRow("exiting") << Activity::Exiting << QStringList{"exit"};
    }

    void eachActivityAllowsItsCommands()
    {
        QFETCH(Activity, activity);
        QFETCH(QStringList, verdicts);
        QCOMPARE(verdictsIn(activity), verdicts);
        // Beyond the list itself, a refusal text must exist exactly when the verdict is Explained,
        // checked for every command in the row.
        for (const auto& [command, name] : Commands)
            QCOMPARE(WindowState::verdict(activity, command) == Verdict::Explained,
                     !WindowState::refusal(activity, command).isEmpty());
    }

    // The menus, the tray menu and the button follow the state.
    void theCommandsFollowTheState()
    {
        MainWindow& form = startWith(updateRecord(1, "Tool", "2"));
        form.trayMenu.updateAll->setEnabled(false); // its own state, kept through the run
        // Entering Running must disable checking, the tray program list, the admin console and the
        // update button, while showing and enabling stop and keeping exit enabled.
        form.windowState().enter(Activity::Running);
        QVERIFY(!form.mainMenu.checkForUpdates->isEnabled());
        QVERIFY(!form.trayMenu.updateablePrograms->isEnabled());
        QVERIFY(!form.mainMenu.adminConsole->isEnabled());
        QVERIFY(!form.updateSelectedButton->isEnabled());
        QVERIFY(!form.stopButton->isHidden() && form.stopButton->isEnabled());
        QVERIFY(form.trayMenu.stopUpdate->isVisible() && form.trayMenu.stopUpdate->isEnabled());
        QVERIFY(form.mainMenu.exitApplication->isEnabled());
        // After leave, the commands come back, but updateAll stays disabled as set before the run.
        form.windowState().leave();
        QVERIFY(form.mainMenu.checkForUpdates->isEnabled());
        QVERIFY(form.updateSelectedButton->isEnabled());
        QVERIFY(form.stopButton->isHidden());
        QVERIFY(!form.trayMenu.stopUpdate->isVisible());
        QVERIFY(!form.trayMenu.updateAll->isEnabled());
    }

    // The faults a review found, each as the user meets it.
    void updateAllWhileTheProgramsDialogIsOpenIsRefused()
    {
        Installation installation;
        installation.install("Foo");
        MainWindow& form = startOn(installation.ready(updateRecord(1, "Foo", "2")));
        form.notifyUpdatesFound();
        bool refusedInside = false;
        // The callback runs inside the modal Programs dialog. It triggers update-all there and
        // records whether the activity was still EditingPrograms before closing the dialog.
        onNextModal([&](QWidget& dialog) {
            form.trayMenu.updateAll->trigger();
            refusedInside = form.windowState().activity() == Activity::EditingPrograms;
            dialog.close();
        });
        form.trayMenu.updateablePrograms->trigger();
        QVERIFY(refusedInside);
        // Exactly one prompt, the refusal message; Foo's files and its version 1 stay as they
        // were.
        QCOMPARE(prompts_->log.size(), 1);
        QVERIFY2(prompts_->log[0].startsWith("message: No update can start while the \"Programs\" window is open"),
                 qPrintable(prompts_->log[0]));
        QVERIFY(installation.untouched("Foo"));
        QCOMPARE(versionsOf(form.state().programs), QStringList{"Foo=1"});
        QCOMPARE(form.windowState().activity(), Activity::Idle);
    }

    void aProgramDeletedDuringTheRunDoesNotShiftTheStamp()
    {
        Installation installation;
        installation.install("Bar");
        installation.install("Foo", QByteArray(4 * 1024 * 1024, 'x'));
        MainWindow& form = startOn(installation.ready(updateRecord(2, "Foo", "2")));
        checkAll(*form.foundUpdatesList);
        // What a dialog left open before the run once did: the list changes under the worker.
        QMetaObject::invokeMethod(&form, [&] { form.state().programs.erase(form.state().programs.begin()); },
                                  Qt::QueuedConnection);
        form.updateSelectedButton->click();
        QTRY_COMPARE(form.windowState().activity(), Activity::Idle);
        // Only one entry remains, and the new version 2 landed on Foo's record even though the
        // entry's index changed under the worker.
        QCOMPARE(versionsOf(form.state().programs), QStringList{"Foo=2"});
    }

    void theSessionEndsWhileARunAsksToCloseAProgram()
    {
        // A name of this run only: the guard ends every process of the name on the machine.
        const QByteArray name = "Foo" + QByteArray::number(QRandomGenerator::global()->bounded(100000, 999999));
        Installation installation;
        installation.install(name);
        installation.install("Bar");
        const QString executable = installation.installedExecutable(name);
        QFile::remove(executable);
        // A copy of /bin/sleep at the installed path makes a real process that the run must ask
        // the user to close.
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), executable));
        RunningProgram program(executable, {});
        // Waits until the process is visible both by name plus ".exe" and by full path, before the
        // window starts.
        QTRY_VERIFY(processExists({{QString::fromUtf8(name) + ".exe"}, {executable}}));
        MainWindow& form = startOn(installation.ready(updateRecord(1, name, "2") + updateRecord(2, "Bar", "2")));
        checkAll(*form.foundUpdatesList);
        // Starts as a text so that, if the prompt is never shown, the comparison with nullopt
        // below fails.
        std::optional<QString> endFailure = QStringLiteral("not called");
        prompts_->whileShown = [&] {
            // Fires while the first prompt, the close question, is on screen, so the session ends
            // with the question unanswered.
            if (prompts_->log.size() == 1)
                endFailure = form.endSession();
        };
        form.updateSelectedButton->click();
        QTRY_COMPARE(form.windowState().activity(), Activity::Idle);

        QCOMPARE(endFailure, std::nullopt);
        QCOMPARE(prompts_->log.size(), 1); // the question; no closing message at the session's end
        QVERIFY(processExists({{QString::fromUtf8(name) + ".exe"}, {executable}})); // not ended without an answer
        QVERIFY(installation.untouched("Bar"));                 // not started
        // The saved list on disk still holds version 1 for both programs.
        QCOMPARE(versionsOf(recordsFrom<ProgramRecord>(readFile(install_->appFile("programs.conf")))),
                 (QStringList{QString::fromUtf8(name) + "=1", "Bar=1"}));
        form.close(); // the application closes its windows as the session ends
        // Closing after the session end must finish the window rather than leave it waiting.
        QVERIFY(form.hasEnded());
    }

    void theSessionEndsDuringACopy()
    {
        Installation installation;
        installation.install("Foo", "xxx");
        publishLarge(installation.publishedExecutable("Foo"));
        installation.install("Bar");
        MainWindow& form = startOn(installation.ready(updateRecord(1, "Foo", "2") + updateRecord(2, "Bar", "2")));
        checkAll(*form.foundUpdatesList);
        std::optional<QString> endFailure = QStringLiteral("not called");
        // endSession lands while Foo's multi-gigabyte copy is under way, so the run has to wind
        // down mid-file.
        onceCopying(form, [&] { endFailure = form.endSession(); });
        form.updateSelectedButton->click();
        QTRY_COMPARE(form.windowState().activity(), Activity::Idle);

        QCOMPARE(endFailure, std::nullopt);
        // Ending the session shows no prompt at all.
        QCOMPARE(prompts_->log, QStringList{});
        QVERIFY(installation.untouched("Bar"));
        // Foo either rolled back or finished whole, and the list says which.
        const QStringList saved = versionsOf(recordsFrom<ProgramRecord>(readFile(install_->appFile("programs.conf"))));
        QCOMPARE(saved, versionsOf(form.state().programs));
        QCOMPARE(saved[1], "Bar=1");
        // The saved version and the installed file's "xxx" prefix must agree, so the list records
        // whichever outcome actually reached disk.
        QCOMPARE(saved[0] == "Foo=2", readFile(installation.installedExecutable("Foo")).startsWith("xxx"));
        // QTRY gives cleanup time; only one entry may remain in Foo's folder.
        QTRY_COMPARE(entriesOf(installation.programFolder("Foo")).size(), 1); // nothing staged is left
    }

    void aCancelledLogOffThenExitWritesTheList()
    {
        MainWindow& form = startWith(updateRecord(1, "Tool", "1"));
        form.show();
        // endSession returns no failure here, but the session does not end; the window has to keep
        // working.
        QVERIFY(!form.endSession());
        storeText(form.state().programs[0].version, QStringLiteral("2")); // changed after the log-off was cancelled
        form.mainMenu.exitApplication->trigger();
        QVERIFY(form.hasEnded());
        // Exit after that must still write the list, with the version changed after the session
        // attempt.
        QCOMPARE(readFile(install_->appFile("programs.conf")), programRecord(1, "Tool", "2"));
    }

    void stopDuringALargeCopyRollsBack()
    {
        Installation installation;
        installation.install("Foo", "xxx");
        publishLarge(installation.publishedExecutable("Foo"));
        installation.install("Bar");
        installation.install("Baz");
        MainWindow& form = startOn(installation.ready(updateRecord(1, "Foo", "2") + updateRecord(2, "Bar", "2") +
                                                      updateRecord(3, "Baz", "2")));
        form.notifyUpdatesFound();
        // Answers yes to the stop confirmation that the tray stop action asks.
        prompts_->confirmAnswers.enqueue(true);
        onceCopying(form, [&] { form.trayMenu.stopUpdate->trigger(); });
        form.trayMenu.updateAll->trigger();
        QTRY_COMPARE(form.windowState().activity(), Activity::Idle);

        // The one message sorts programs by outcome: Foo rolled back, Bar and Baz never started,
        // none updated.
        QCOMPARE(prompts_->messages(),
                 QStringList{"The update process was stopped.\n\nStopped and rolled back (the program keeps its old "
                             "version):\nFoo\n\nNot started:\nBar\nBaz\n\nUpdated:\nnone"});
        for (const QByteArray name : {"Foo", "Bar", "Baz"})
            QTRY_VERIFY2(installation.untouched(name), name.constData());
        QCOMPARE(versionsOf(form.state().programs), (QStringList{"Foo=1", "Bar=1", "Baz=1"}));
        // All three updates stay in the found list, since none was applied.
        QCOMPARE(entriesIn(*form.foundUpdatesList), (QStringList{"1 - Foo | 2", "2 - Bar | 2", "3 - Baz | 2"}));
        QVERIFY(form.trayMenu.updateAll->isEnabled()); // the rest can be run again
        // The first status panel goes back to "Standby" once the run has ended.
        QCOMPARE(form.statusPanels->panelText(0), QStringLiteral("Standby"));
        QVERIFY(form.stopButton->isHidden());
    }
};

// Creates the application and runs every private slot in order; the moc include is needed because
// the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(WindowStateTest)
#include "WindowStateTest.moc"
