/*
 * Tests PeriodicTimer on its own and the main window's scheduling and menu commands built on it.
 * The first tests drive a bare PeriodicTimer: when a countdown restarts, intervals of 0 and beyond
 * what one QTimer waits, and the random spread added to each countdown. The rest start a window
 * through MainWindowFixture, mostly sent to the tray with inTrayWith so the periodic check is
 * running, and follow each command through the answers queued in ScriptedPrompts and the log it
 * keeps. cleanup stops each test's window.
 */
#include "tests/support/Fixtures.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/ui/main/MainWindowFixture.h"
#include "store/CheckSettings.h"
#include "ui/main/PeriodicTimer.h"
#include "ui/main/MainWindow.h"
#include "ui/main/TrayIcon.h"

#include <QAction>
#include <QElapsedTimer>
#include <QListWidget>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QtTest>

#include <climits>

class SchedulerAndMenusTest : public QObject, private MainWindowFixture {
    Q_OBJECT

    // A window in the tray with the periodic check running, on an update list holding `updates`.
    MainWindow& inTrayWith(const QByteArray& updates)
    {
        MainWindow& form = startWith(updates);
        form.hiddenToTray();
        return form;
    }

private slots:
    void cleanup() { stop(); }

    void theCountdownRestartsOnlyOnAChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("restarted");
        QTest::addRow("enabling an enabled timer") << "enable" << false;
        QTest::addRow("setting the same interval") << "same interval" << false;
        QTest::addRow("setting another interval") << "other interval" << true;
        QTest::addRow("disabling and enabling") << "disable, enable" << true;
    }

    void theCountdownRestartsOnlyOnAChange()
    {
        QFETCH(QString, change);
        QFETCH(bool, restarted);
        // A 60 s countdown; after the 200 ms wait an undisturbed one has about 59800 ms left, so
        // more than 59900 can only mean it began afresh.
        PeriodicTimer timer(60000);
        timer.setEnabled(true);
        QTest::qWait(200);
        if (change == "enable") {
            timer.setEnabled(true);
        } else if (change == "same interval") {
            timer.setInterval(60000);
        } else if (change == "other interval") {
            timer.setInterval(60100);
        } else {
            timer.setEnabled(false);
            timer.setEnabled(true);
        }
        // For example, "other interval" starts over at about 60100, above 59900, while "same
        // interval" keeps counting down from about 59800.
        QCOMPARE(timer.remainingTime() > 59900, restarted);
    }

    void everyIntervalMeansWhatItSays()
    {
        PeriodicTimer timer(0);
        timer.setEnabled(true);
        QVERIFY(timer.enabled());
        // An interval of 0 leaves the timer enabled but with no countdown, which remainingTime
        // reports as -1.
        QCOMPARE(timer.remainingTime(), -1); // no tick at 0

        // 4294967295 ms is more than INT_MAX, the most one QTimer's int interval holds; the
        // remaining time must still exceed INT_MAX and stay within the interval.
        timer.setInterval(4294967295u); // beyond what one QTimer waits
        QVERIFY(timer.remainingTime() > std::int64_t{INT_MAX});
        QVERIFY(timer.remainingTime() <= 4294967295);

        QSignalSpy ticks(&timer, &PeriodicTimer::timeout);
        timer.setInterval(20);
        // At 20 ms, three ticks come quickly; after disabling, 100 ms more must bring none.
        QTRY_VERIFY(ticks.size() >= 3);
        timer.setEnabled(false);
        const auto seen = ticks.size();
        QTest::qWait(100);
        QCOMPARE(ticks.size(), seen);
    }

    // Each countdown is lengthened by its own random part of the spread, never shortened.
    void aSpreadDrawsEachCountdownAfresh()
    {
        PeriodicTimer timer(60000);
        // 4 % of 60000 gives up to 2400 ms added to each countdown.
        timer.setSpread(0.04);
        timer.setEnabled(true);
        std::int64_t shortest = timer.remainingTime();
        std::int64_t longest = shortest;
        for (int i = 0; i < 20; ++i) {
            timer.setEnabled(false);
            timer.setEnabled(true);
            shortest = std::min(shortest, timer.remainingTime());
            longest = std::max(longest, timer.remainingTime());
        }
        // The 100 ms margin covers time spent between starting a countdown and reading it.
        QVERIFY(shortest > 60000 - 100);
        QVERIFY(longest <= 60000 + 2400);
        // The first start plus 20 restarts make 21 draws.
        QVERIFY(longest - shortest > 100); // 21 draws over 2.4 s do not all fall within 0.1 s
    }

    void theIntervalBox_data()
    {
        QTest::addColumn<std::uint32_t>("before");
        // A null string queued as the answer stands for pressing Cancel.
        QTest::addColumn<QString>("entered"); // null: Cancel
        QTest::addColumn<bool>("fromTray");
        QTest::addColumn<std::uint32_t>("after");
        QTest::addColumn<bool>("restarted");
        QTest::addColumn<QStringList>("messages");
        QTest::addRow("5000") << 60000u << "5000" << false << 5000u << true << QStringList{};
        // Entering 0 leaves the timer enabled but without ticks; the remaining-time check below is
        // skipped for it.
        QTest::addRow("0 stops the ticks") << 60000u << "0" << true << 0u << false << QStringList{};
        QTest::addRow("Cancel") << 60000u << QString() << false << 60000u << false << QStringList{};
        QTest::addRow("the current value") << 60000u << "60000" << false << 60000u << false << QStringList{};
        // A non-integer keeps the interval and shows one message quoting the input in doubled
        // single quotes.
        QTest::addRow("10s") << 60000u << "10s" << true << 60000u << false
                             << QStringList{"''10s'' is not a valid integer value"};
        // "-1" ends as 4294967295, the largest 32-bit unsigned value, and counts as a change.
        QTest::addRow("a negative value") << 60000u << "-1" << false << 4294967295u << true << QStringList{};
        // Starting from 4294967295, Cancel keeps it and the prompt shows that value as the current
        // one.
        QTest::addRow("Cancel after a negative value")
            << 4294967295u << QString() << false << 4294967295u << false << QStringList{};
    }

    void theIntervalBox()
    {
        QFETCH(std::uint32_t, before);
        QFETCH(QString, entered);
        QFETCH(bool, fromTray);
        QFETCH(std::uint32_t, after);
        QFETCH(bool, restarted);
        QFETCH(QStringList, messages);
        MainWindow& form = inTrayWith(updateRecord(1, "Tool", "1"));
        // Countdowns of exactly the interval, begun afresh, so that a restart shows.
        form.checkTimer->setSpread(0);
        form.checkTimer->setInterval(before);
        form.checkTimer->setEnabled(false);
        form.checkTimer->setEnabled(true);
        // A countdown that goes on has lost this second by the time it is looked at; one begun
        // afresh has lost no more than the time since the trigger, however busy the machine.
        QTest::qWait(1000);
        QElapsedTimer sinceTrigger;
        sinceTrigger.start();
        // Queued before the trigger, so the box takes its answer when it is shown.
        prompts_->inputAnswers.enqueue(entered);
        (fromTray ? form.trayMenu.changeUpdateFrequency : form.mainMenu.changeUpdateFrequency)->trigger();

        // The first log entry is the box itself, with the interval before the change shown in
        // brackets.
        QCOMPARE(prompts_->log.value(0), QStringLiteral("input: Change Update Frequency / Enter new interval in ms "
                                                        "(1s = 1000ms): [%1]").arg(before));
        QCOMPARE(prompts_->messages(), messages);
        QCOMPARE(form.checkTimer->interval(), after);
        QVERIFY(form.checkTimer->enabled());
        // In every row, including 0 and Cancel, the automatic check stays on and its mark stays
        // set.
        QVERIFY(form.mainMenu.checkAutomatically->isChecked());
        if (after > 0)
            QCOMPARE(form.checkTimer->remainingTime() >= std::int64_t{after} - sinceTrigger.elapsed() - 5, restarted);
    }

    void theAutomaticCheckSwitch()
    {
        MainWindow& form = inTrayWith(updateRecord(1, "Tool", "1"));
        form.show();
        QAction& item = *form.mainMenu.checkAutomatically;
        item.trigger();
        QVERIFY(!item.isChecked());
        QVERIFY(!form.checkTimer->enabled());
        // Closing sends the window to the tray, which turns the periodic check back on and sets
        // the mark.
        form.close(); // to the tray: the check runs again, and the item says so
        QVERIFY(form.checkTimer->enabled());
        QVERIFY(item.isChecked());
        item.trigger();
        QVERIFY(!item.isChecked());
        QVERIFY(!form.checkTimer->enabled());
        item.trigger();
        QVERIFY(item.isChecked());
        QVERIFY(form.checkTimer->enabled());
    }

    void hidingTurnsTheAutomaticCheckOnForGood_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("close box") << "close";
        QTest::addRow("click on the tray icon") << "tray icon";
        QTest::addRow("minimise button") << "minimise";
        QTest::addRow("minimise button without a notification area") << "minimise, no tray";
        QTest::addRow("the trip to the tray after start") << "after start";
    }

    // However the window goes to the tray, the periodic check runs there: the mark shows it,
    // "updater.ini" keeps it, and the next start shows it again.
    void hidingTurnsTheAutomaticCheckOnForGood()
    {
        QFETCH(QString, how);
        // The "minimise, no tray" row takes the tray away; the guard gives it back however the row
        // ends.
        const auto trayBack = qScopeGuard([] { TrayIcon::assumeAvailable(true); });
        MainWindow& form = startWith(updateRecord(1, "Tool", "1"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QAction& item = *form.mainMenu.checkAutomatically;
        item.trigger();
        QVERIFY(!item.isChecked());
        QVERIFY(!form.checkTimer->enabled());
        // loadCheckSettings reads what was saved: switching the check off is stored at once.
        QVERIFY(!loadCheckSettings(form.state().settingsFolder).automatic);

        if (how == "close") {
            form.close();
        } else if (how == "tray icon") {
            emit form.trayIcon->icon().activated(QSystemTrayIcon::Trigger);
        } else if (how.startsWith("minimise")) {
            // "minimise" keeps the tray available, "minimise, no tray" removes it; the check must
            // turn on either way.
            TrayIcon::assumeAvailable(how == "minimise");
            form.showMinimized();
        } else {
            form.hideAfterStart();
        }
        // Polled because minimising and the tray icon's click may take effect through events.
        QTRY_VERIFY(form.checkTimer->enabled());
        QVERIFY(item.isChecked());
        QVERIFY(loadCheckSettings(form.state().settingsFolder).automatic);
        // Turning the check on happens without any prompt or message.
        QCOMPARE(prompts_->log, QStringList{});

        // The window and prompts are dropped, but the installation is moved into the next start
        // and environment_ keeps the same home, so the new window reads the settings saved above.
        form_.reset();
        prompts_.reset();
        MainWindow& next = startOn(std::move(install_));
        QVERIFY(next.mainMenu.checkAutomatically->isChecked());
        QCOMPARE(prompts_->log, QStringList{});
    }

    void theManualCheck_data()
    {
        QTest::addColumn<QByteArray>("updates");
        QTest::addColumn<bool>("fromTray");
        QTest::addColumn<int>("balloons");
        // Version 1 against installed 1 finds nothing; version 2 finds one update, shown as one
        // balloon and one list entry.
        QTest::addRow("nothing new, menu bar") << updateRecord(1, "Tool", "1") << false << 0;
        QTest::addRow("an update, tray menu") << updateRecord(1, "Tool", "2") << true << 1;
    }

    void theManualCheck()
    {
        QFETCH(QByteArray, updates);
        QFETCH(bool, fromTray);
        QFETCH(int, balloons);
        MainWindow& form = inTrayWith(updateRecord(1, "Tool", "1"));
        install_->writeUpdates(updates);
        QSignalSpy shown(form.trayIcon, &TrayIcon::balloonShown);
        // Waiting first lets the countdown move, so a restart by the manual check would show as
        // more time remaining.
        QTest::qWait(150);
        const std::int64_t remaining = form.checkTimer->remainingTime();
        (fromTray ? form.trayMenu.checkForUpdatesNow : form.mainMenu.checkForUpdates)->trigger();
        QTRY_COMPARE(form.windowState().activity(), Activity::Idle); // read away from the window
        QCOMPARE(shown.size(), balloons);
        QCOMPARE(form.foundUpdatesList->count(), balloons);
        QCOMPARE(form.trayMenu.updateAll->isEnabled(), balloons > 0);
        // A manual check leaves the periodic countdown where it was.
        QVERIFY(form.checkTimer->remainingTime() <= remaining); // the countdown runs on
        QVERIFY(prompts_->log.isEmpty());
    }

    void aFailingCheckOpensOneMessageAtATime()
    {
        MainWindow& form = inTrayWith(updateRecord(1, "Tool", "1"));
        // "v2" is not an integer, so every check of this list fails with a message.
        install_->writeUpdates(updateRecord(1, "Tool", "v2"));
        int open = 0;
        int mostOpen = 0;
        // Called while each message is open; its wait runs the event loop so the 20 ms timer keeps
        // ticking, and the counter records how many messages were ever open at once.
        prompts_->whileShown = [&] {
            mostOpen = std::max(mostOpen, ++open);
            QTest::qWait(200); // the user reads it while the timer ticks on
            --open;
        };
        form.checkTimer->setInterval(20);
        form.mainMenu.checkForUpdates->trigger(); // its message stays open while the timer ticks
        QTRY_VERIFY(!prompts_->messages().isEmpty());
        // Three or more messages prove that later ticks failed again after the earlier messages
        // closed, while mostOpen of 1 proves no tick opened a second one on top.
        QTRY_VERIFY(prompts_->messages().size() >= 3); // each failure after the last is closed
        QCOMPARE(mostOpen, 1);
        QCOMPARE(prompts_->messages().value(0), QStringLiteral("''v2'' is not a valid integer value"));
        // A failing check does not switch the periodic check off.
        QVERIFY(form.checkTimer->enabled());
    }

    void periodicChecksWaitWhileHeld_data()
    {
        QTest::addColumn<bool>("run"); // else the admin console's hold
        QTest::addRow("an update run") << true;
        QTest::addRow("the admin console") << false;
    }

    void periodicChecksWaitWhileHeld()
    {
        QFETCH(bool, run);
        MainWindow& form = inTrayWith(updateRecord(1, "Tool", "2"));
        QSignalSpy shown(form.trayIcon, &TrayIcon::balloonShown);
        // Entering either hold keeps the 20 ms ticks from checking: no balloon within 200 ms,
        // though an update is waiting.
        form.windowState().enter(run ? Activity::Running : Activity::EditingUpdateList);
        form.checkTimer->setInterval(20);
        QTest::qWait(200);
        QCOMPARE(shown.size(), 0);
        form.windowState().leave();
        // After leave, the next tick checks and finds the update.
        QTRY_VERIFY(shown.size() > 0);
    }

    void aPeriodicCheckKeepsTheUsersCheckMarks_data()
    {
        QTest::addColumn<QByteArray>("publishedMeanwhile");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("checked");
        // A null byte array leaves the published list at version 2, so the same entry returns with
        // its mark; version 3 replaces the entry and the mark is gone.
        QTest::addRow("the same update found again") << QByteArray() << "1 - Tool | 2" << true;
        QTest::addRow("a newer version published meanwhile") << updateRecord(1, "Tool", "3") << "1 - Tool | 3" << false;
    }

    void aPeriodicCheckKeepsTheUsersCheckMarks()
    {
        QFETCH(QByteArray, publishedMeanwhile);
        QFETCH(QString, entry);
        QFETCH(bool, checked);
        MainWindow& form = inTrayWith(updateRecord(1, "Tool", "2"));
        QCOMPARE(form.foundUpdatesList->count(), 1);
        form.foundUpdatesList->item(0)->setCheckState(Qt::Checked);
        if (!publishedMeanwhile.isEmpty())
            install_->writeUpdates(publishedMeanwhile);
        QSignalSpy shown(form.trayIcon, &TrayIcon::balloonShown);
        form.checkTimer->setInterval(20);
        QTRY_VERIFY(shown.size() > 0);
        QCOMPARE(form.foundUpdatesList->count(), 1);
        QCOMPARE(form.foundUpdatesList->item(0)->text(), entry);
        QCOMPARE(form.foundUpdatesList->item(0)->checkState() == Qt::Checked, checked);
        // A check the user asks for starts the choice afresh.
        form.checkTimer->setEnabled(false);
        QTRY_COMPARE(form.windowState().activity(), Activity::Idle); // a tick's check may be on its way
        form.mainMenu.checkForUpdates->trigger();
        QTRY_COMPARE(form.windowState().activity(), Activity::Idle);
        // A check the user asks for clears the mark even on the same update.
        QCOMPARE(form.foundUpdatesList->item(0)->checkState(), Qt::Unchecked);
    }

    void startingWithTheSession()
    {
#ifdef Q_OS_WIN
        QSKIP("the Run key of the user who runs the suite; the platform layer's Wine cases and the walk under "
              "Wine write it in a registry of their own");
#endif
        MainWindow& form = inTrayWith(updateRecord(1, "Tool", "1"));
        QAction& item = *form.mainMenu.startWithSession;
        QVERIFY(!item.isChecked());
        item.trigger();
        // The entry must hold an Exec line with the executable path in double quotes, on a line of
        // its own.
        QVERIFY(readFile(environment_.autostartEntry()).contains("\nExec=\"" + install_->executable().toUtf8() + "\"\n"));
        QVERIFY(form.hasStartupEntry("Updater"));
        item.trigger();
        // The second trigger removes the entry file.
        QVERIFY(!QFile::exists(environment_.autostartEntry()));
        // Removing an entry that is gone already shows no message, as the empty log confirms.
        form.removeFromStartup("Updater"); // already gone: nothing happens
        QVERIFY(prompts_->log.isEmpty());
    }

    void aFailedSwitchLeavesTheCheckMarkAsTheEntryIs()
    {
#ifdef Q_OS_WIN
        QSKIP("the autostart folder is made to fail through XDG_CONFIG_HOME, which only Linux reads");
#endif
        MainWindow& form = inTrayWith(updateRecord(1, "Tool", "1"));
        const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
        // A plain file in the path where the config folder should be makes creating the autostart
        // folder under it fail.
        writeFile(install_->appFile("file"), "x");
        qputenv("XDG_CONFIG_HOME", (install_->appFile("file") + "/config").toUtf8());
        form.mainMenu.startWithSession->trigger();
        // Restored right after the trigger so the rest of the test and later tests use the
        // temporary config folder again.
        qputenv("XDG_CONFIG_HOME", configHome);
        QCOMPARE(prompts_->messages(), QStringList{"Failed to set data for 'Updater'"});
        // The entry was not written, so the mark stays off.
        QVERIFY(!form.mainMenu.startWithSession->isChecked());
    }
};

QTEST_MAIN(SchedulerAndMenusTest)
#include "SchedulerAndMenusTest.moc"
