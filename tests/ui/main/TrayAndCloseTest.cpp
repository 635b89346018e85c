/*
 * Checks how the main window goes to the tray, comes back and ends: closing and minimising, Exit
 * from either menu, a failed write at exit, the end of a session, the balloon, the tooltip and
 * clicks on the tray icon. MainWindowFixture provides form_, install_ and prompts_; init starts a
 * fresh window for every test and row on one up-to-date program with the tray assumed present, and
 * cleanup stops it. stampVersion2 changes only the list in memory, so programs.conf shows whether
 * an exit wrote it. A folder put in programs.conf's place makes that write fail.
 */
#include "tests/support/Fixtures.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/ui/main/MainWindowFixture.h"
#include "ui/main/PeriodicTimer.h"
#include "ui/main/MainWindow.h"
#include "ui/main/TrayIcon.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QtTest>

namespace {

// The program list in memory after an update stamped version 2.
void stampVersion2(MainWindow& form)
{
    // Requires a non-empty list; init's start-up gives exactly one program, Tool at version 1.
    ProgramRecord& tool = form.state().programs.front();
    // The version is held as a length plus characters, so both are set for the record to read "2".
    tool.version.length = 1;
    tool.version.text[0] = '2';
}

} // namespace

// Privately inherits the fixture that starts and stops a window and keeps its install folder and
// prompts.
class TrayAndCloseTest : public QObject, private MainWindowFixture {
    Q_OBJECT

    QByteArray savedList() const { return readFile(install_->appFile("programs.conf")); }

private slots:
    // QtTest calls init before every test function and row; the tray flag is reset because a row
    // may have turned it off.
    void init()
    {
        TrayIcon::assumeAvailable(true);
        startWith(updateRecord(1, "Tool", "1"));
    }

    // Runs after every test function and row, so each gets its own window.
    void cleanup() { stop(); }

    void closingAndMinimisingSendTheWindowToTheTray_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("minimise"); // else close
        QTest::addRow("close box") << true << false;
        QTest::addRow("minimise button") << true << true;
        QTest::addRow("close box without a notification area") << false << false;
        QTest::addRow("minimise button without a notification area") << false << true;
    }

    void closingAndMinimisingSendTheWindowToTheTray()
    {
        QFETCH(bool, tray);
        QFETCH(bool, minimise);
        // Applied after init, before the window is hidden.
        TrayIcon::assumeAvailable(tray);
        MainWindow& form = *form_;
        form.show();
        // Turned off first, so finding it on afterwards shows that hiding turned it back on.
        form.checkTimer->setEnabled(false);
        if (minimise)
            form.showMinimized();
        else
            form.close();
        if (tray) {
            QTRY_VERIFY(!form.isVisible());
            QTRY_VERIFY(!form.testAttribute(Qt::WA_WState_Created)); // its native window is let go
        } else { // it stays reachable
            // Without a notification area, close and minimise both leave the window minimised
            // rather than hidden.
            QVERIFY(form.isVisible());
            QVERIFY(form.isMinimized());
        }
        QVERIFY(!form.hasEnded());
        QVERIFY(form.checkTimer->enabled());
        // The list file still holds the start-up list.
        QCOMPARE(savedList(), programRecord(1, "Tool", "1"));
        QVERIFY(prompts_->log.isEmpty());
        form.showFromTray();
        QVERIFY(form.isVisible() && !form.isMinimized());
    }

    void exitWritesTheListAndEnds_data()
    {
        QTest::addColumn<bool>("fromTray");
        QTest::addColumn<bool>("shown");
        QTest::addRow("menu bar, window shown") << false << true;
        QTest::addRow("tray menu, window hidden") << true << false;
    }

    void exitWritesTheListAndEnds()
    {
        QFETCH(bool, fromTray);
        QFETCH(bool, shown);
        MainWindow& form = *form_;
        if (shown)
            form.show();
        // Counts emissions of ended, which must happen once.
        QSignalSpy ended(&form, &MainWindow::ended);
        int showings = 0;
        form.winId(); // a window handle to watch, shown or not
        // Counts each time the window becomes visible; zero at the end shows exit never flashed it
        // on screen.
        connect(form.windowHandle(), &QWindow::visibleChanged, this, [&](bool visible) { showings += visible; });
        // Changes the list in memory only, so the saved file below proves the exit wrote it.
        stampVersion2(form);
        (fromTray ? form.trayMenu.exitApplication : form.mainMenu.exitApplication)->trigger();
        QCOMPARE(ended.size(), 1);
        QVERIFY(form.hasEnded());
        QVERIFY(!form.isVisible());
        QCOMPARE(showings, 0);
        QCOMPARE(savedList(), programRecord(1, "Tool", "2"));
    }

    void aFailedWriteAtExitKeepsTheProgramRunning()
    {
        MainWindow& form = *form_;
        form.show();
        QFile::remove(install_->appFile("programs.conf"));
        // A folder in the file's place makes the write at exit fail.
        QVERIFY(QDir().mkdir(install_->appFile("programs.conf"))); // cannot be replaced
        form.mainMenu.exitApplication->trigger();
        QCOMPARE(prompts_->messages().size(), 1);
        QVERIFY2(prompts_->messages()[0].contains("programs.conf"), qPrintable(prompts_->messages()[0]));
        QVERIFY(!form.hasEnded());
        QVERIFY(form.isVisible());
        // mayClose stays true, so the next close request tries the write again.
        QVERIFY(form.state().mayClose);

        // The next close request tries again and ends the program without hiding it first.
        QVERIFY(QDir().rmdir(install_->appFile("programs.conf")));
        form.close();
        QVERIFY(form.hasEnded());
        // Version 1, since nothing was stamped in memory.
        QCOMPARE(savedList(), programRecord(1, "Tool", "1"));
    }

    void theFailureAtExitInARealMessageBox()
    {
        prompts_.reset(); // the real dialogs
        MainWindow& form = *form_;
        QFile::remove(install_->appFile("programs.conf"));
        QVERIFY(QDir().mkdir(install_->appFile("programs.conf")));
        QString title;
        QString text;
        // Registered before the trigger, because the real box is modal and would otherwise block
        // the test.
        onNextModal([&](QWidget& modal) {
            auto& box = dynamic_cast<QMessageBox&>(modal);
            title = box.windowTitle();
            text = box.text();
            // Pressing Ok dismisses the box; the program must still be running after it.
            box.button(QMessageBox::Ok)->click();
        });
        form.trayMenu.exitApplication->trigger();
        QCOMPARE(title, QStringLiteral("Updater"));
        QVERIFY2(text.startsWith("Cannot ") && text.contains("programs.conf"), qPrintable(text));
        QVERIFY(!form.hasEnded());
    }

    void theEndOfTheSessionIsNotRefused_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<QString>("failure"); // empty: none
        QTest::addRow("list written") << true << programRecord(1, "Tool", "2") << "";
        QTest::addRow("list cannot be written") << false << QByteArray() << "Cannot ";
    }

    void theEndOfTheSessionIsNotRefused()
    {
        QFETCH(bool, writable);
        QFETCH(QByteArray, saved);
        QFETCH(QString, failure);
        MainWindow& form = *form_;
        form.show();
        stampVersion2(form);
        if (!writable) {
            QFile::remove(install_->appFile("programs.conf"));
            QDir().mkdir(install_->appFile("programs.conf"));
        }
        // endSession gives back the failure text, or nullopt when the list was written.
        const std::optional<QString> reported = form.endSession();
        QCOMPARE(reported.has_value(), !failure.isEmpty());
        if (reported)
            QVERIFY2(reported->startsWith(failure), qPrintable(*reported));
        form.close(); // what the application does to its windows when the session ends
        // The window ends even after a failed write: the session end is not refused.
        QVERIFY(form.hasEnded());
        // The failure is returned, never shown to the user in a prompt.
        QVERIFY(prompts_->log.isEmpty());
        QVERIFY(!form.isVisible());
        // With a folder in the way, nothing could be read back as the list.
        QCOMPARE(savedList(), saved);
    }

    void aCancelledLogOffLeavesTheCloseBoxAsItWas()
    {
        MainWindow& form = *form_;
        form.show();
        // A successful endSession, then no close from the session: the log-off was called off.
        QVERIFY(!form.endSession());
        QCloseEvent closeBox; // delivered to the native window, as the window system does
        // An ordinary close then still only sends the window to the tray instead of ending it.
        QCoreApplication::sendEvent(form.windowHandle(), &closeBox);
        QVERIFY(!form.hasEnded());
        QTRY_VERIFY(!form.isVisible()); // to the tray
    }

    void theBalloonCountsTheUpdates_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("text"); // empty: no balloon
        // The balloon text is compared verbatim for one and for two entries.
        QTest::addRow("one update") << true << 1 << "There is 1 update available. Click here to update!";
        QTest::addRow("two updates") << true << 2 << "There is 2 updates available. Click here to update!";
        // With no notification area there is no balloon, yet Update All is still enabled.
        QTest::addRow("no notification area") << false << 2 << "";
    }

    void theBalloonCountsTheUpdates()
    {
        QFETCH(bool, tray);
        QFETCH(int, entries);
        QFETCH(QString, text);
        TrayIcon::assumeAvailable(tray);
        MainWindow& form = *form_;
        for (int i = 0; i < entries; ++i)
            form.foundUpdatesList->addItem(QStringLiteral("entry"));
        QSignalSpy balloons(form.trayIcon, &TrayIcon::balloonShown);
        form.notifyUpdatesFound();
        QVERIFY(form.trayMenu.updateAll->isEnabled());
        if (text.isEmpty()) {
            QCOMPARE(balloons.size(), 0);
        } else {
            QCOMPARE(balloons.size(), 1);
            // Argument 0 of balloonShown is the title, argument 1 the text.
            QCOMPARE(balloons[0][0].toString(), QStringLiteral("Update Available"));
            QCOMPARE(balloons[0][1].toString(), text);
        }
    }

    // Whatever changes the list, the tooltip follows: the check, the run, a new check.
    void theTooltipCountsTheWaitingUpdates()
    {
        MainWindow& form = *form_;
        QCOMPARE(form.trayIcon->icon().toolTip(), QStringLiteral("Updater: up to date"));
        // Items are added straight to the list, with no check or run, so the tooltip follows the
        // list's own changes.
        form.foundUpdatesList->addItem(QStringLiteral("1 - Tool | 2"));
        QCOMPARE(form.trayIcon->icon().toolTip(), QStringLiteral("Updater: 1 update available"));
        form.foundUpdatesList->addItem(QStringLiteral("2 - Other | 5"));
        QCOMPARE(form.trayIcon->icon().toolTip(), QStringLiteral("Updater: 2 updates available"));
        form.foundUpdatesList->clear();
        QCOMPARE(form.trayIcon->icon().toolTip(), QStringLiteral("Updater: up to date"));
    }

    void aClickOnTheBalloonShowsTheWindowAndStopsTheCheck()
    {
        MainWindow& form = *form_;
        QVERIFY(form.checkTimer->enabled());
        // Emitted as the tray icon would on a click.
        emit form.trayIcon->balloonClicked();
        QVERIFY(form.isVisible());
        // Checking pauses while the window is shown.
        QVERIFY(!form.checkTimer->enabled());
        form.close();
        QVERIFY(!form.isVisible());
        // Closing sends the window back to the tray and restarts checking.
        QVERIFY(form.checkTimer->enabled());
        QVERIFY(form.checkTimer->remainingTime() > 59000); // a full interval
    }

    void aClickOnTheIconTogglesTheWindow()
    {
        MainWindow& form = *form_;
        QSystemTrayIcon& icon = form.trayIcon->icon();
        // A single click shows the hidden window.
        emit icon.activated(QSystemTrayIcon::Trigger);
        QVERIFY(form.isVisible());
        // Waits past the double-click interval so the next Trigger is not read as the second half
        // of a double click.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        emit icon.activated(QSystemTrayIcon::Trigger);
        QVERIFY(!form.isVisible());
        QTest::qWait(QApplication::doubleClickInterval() + 50);

        // A double click, reported either way, toggles once.
        emit icon.activated(QSystemTrayIcon::Trigger);
        // Trigger followed by DoubleClick toggles once in total, leaving the window shown.
        emit icon.activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(form.isVisible());
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        emit icon.activated(QSystemTrayIcon::Trigger);
        // Two quick Triggers also toggle once, so the shown window ends up hidden.
        emit icon.activated(QSystemTrayIcon::Trigger);
        QVERIFY(!form.isVisible());
        // The context-menu click does not toggle the window.
        emit icon.activated(QSystemTrayIcon::Context);
        QVERIFY(!form.isVisible());
    }
};

// Creates the application object and runs each private slot as a test.
QTEST_MAIN(TrayAndCloseTest)
#include "TrayAndCloseTest.moc"
