/*
 * Checks the main window of a ready installation: its fixed geometry and captions, the status
 * bar's panels and progress bars, the items of the menu bar, Options menu and tray menu, how a
 * check fills the found-updates list, and how entering and leaving a run turns commands off and
 * back on and holds an exit until the run ends. init gives each test a fresh window through
 * MainWindowFixture::startWith and cleanup drops it. describe turns a menu's actions into strings,
 * so a whole menu compares in one QCOMPARE.
 */
#include "tests/support/Fixtures.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/ui/main/MainWindowFixture.h"
#include "ui/common/DoubleBorderGroupBox.h"
#include "ui/main/ApplicationIcon.h"
#include "ui/main/FoundUpdatesListBox.h"
#include "ui/main/StatusPanels.h"
#include "ui/main/MainWindow.h"
#include "ui/main/TrayIcon.h"

#include <QAction>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace {

// "caption" for an item, "-" for a separator, "[x] caption" for a checked check item,
// "(off) caption" for a disabled one.
QStringList describe(const QList<QAction*>& actions)
{
    QStringList items;
    for (const QAction* action : actions) {
        // Invisible actions are left out entirely, so the expected lists name only what a user
        // would see.
        if (!action->isVisible()) // "Stop Update", shown only during a run
            continue;
        QString text = action->isSeparator() ? QStringLiteral("-") : action->text();
        if (action->isCheckable())
            text.prepend(action->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] "));
        // The disabled prefix is added after the check prefix, so a disabled checked item reads
        // "(off) [x] caption"; an unchecked check item gets "[ ] ".
        if (!action->isEnabled())
            text.prepend(QStringLiteral("(off) "));
        items << text;
    }
    return items;
}

} // namespace

class MainWindowTest : public QObject, private MainWindowFixture {
    Q_OBJECT

private slots:
    void init()
    {
        // prepareReady installs Tool at version 1 too, so the start-up check finds no update and
        // the list starts empty.
        startWith(updateRecord(7, "Tool", "1")); // nothing newer
    }

    void cleanup() { stop(); }

    void theFormHasItsDesignedShape()
    {
        MainWindow& form = *form_;
        QCOMPARE(form.windowTitle(), QStringLiteral("Program Updater"));
        // 441 by 316; the status bar checked in the next test starts at y 297 with height 19,
        // ending exactly at 316.
        QCOMPARE(form.centralWidget()->size(), QSize(441, 316));
        form.show();
        // Minimum and maximum size are compared after show, where they are expected to be equal,
        // fixing the size.
        QCOMPARE(form.minimumSize(), form.maximumSize()); // fixed size
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(form.updatesGroup->title(), QStringLiteral(" Found Updates "));
        QCOMPARE(form.updatesGroup->geometry(), QRect(3, 0, 435, 247));
        QCOMPARE(form.foundUpdatesList->geometry(), QRect(6, 16, 423, 225));
        form.foundUpdatesList->addItem(QStringLiteral("1 - Tool | 2"));
        QCOMPARE(form.foundUpdatesList->visualItemRect(form.foundUpdatesList->item(0)).height(), 18);
        QCOMPARE(form.buttonPanel->geometry(), QRect(25, 253, 391, 41));
        // Placed inside buttonPanel: a 1 px inset on each side of its 391 by 41 gives 389 by 39.
        QCOMPARE(form.updateSelectedButton->geometry(), QRect(1, 1, 389, 39));
        QCOMPARE(form.updateSelectedButton->text(), QStringLiteral("Update Selected"));
        QVERIFY(form.updateSelectedButton->font().bold());
        QVERIFY(!form.windowIcon().isNull());
        QCOMPARE(form.trayIcon->icon().icon().availableSizes().size(), 8);
        // The count reflects the item added by hand above, though no check found it.
        QCOMPARE(form.trayIcon->icon().toolTip(), QStringLiteral("Updater: 1 update available")); // the entry above
    }

    void theStatusBarIsLaidOutForTheProgressBars()
    {
        MainWindow& form = *form_;
        QCOMPARE(form.statusPanels->geometry(), QRect(0, 297, 441, 19));
        // Panel widths 70, 185 and 185 add up to 440; the progress bars below sit at x 70 and x
        // 255 (70 + 185), over panels 1 and 2.
        QCOMPARE(form.statusPanels->panelWidth(0), 70);
        QCOMPARE(form.statusPanels->panelWidth(1), 185);
        QCOMPARE(form.statusPanels->panelWidth(2), 185);
        QCOMPARE(form.statusPanels->panelText(0), QStringLiteral("Standby"));
        QCOMPARE(form.fileProgress->parentWidget(), form.statusPanels);
        QCOMPARE(form.fileProgress->geometry(), QRect(70, 0, 185, 19));
        QCOMPARE(form.entryProgress->geometry(), QRect(255, 0, 185, 19));
        for (const QProgressBar* bar : {form.fileProgress, form.entryProgress}) {
            QVERIFY(bar->isHidden());
            QCOMPARE(bar->minimum(), 0);
            QCOMPARE(bar->maximum(), 100);
            QCOMPARE(bar->value(), 0);
        }
    }

    void theMenusHoldEveryItem()
    {
        MainWindow& form = *form_;
        QCOMPARE(describe(form.mainMenu.bar->actions()),
                 (QStringList{"&Check For Updates", "Updateable Programs", "Options", "Exit Application"}));
#ifdef Q_OS_WIN
        const QString startWith = QStringLiteral("[ ] Start Program With Windows");
#else
        const QString startWith = QStringLiteral("[ ] Start Program With Session");
#endif
        QCOMPARE(describe(form.mainMenu.options->actions()),
                 (QStringList{"Change Update Frequency", "[x] Check For Updates Automatically",
                              startWith, "-", "Set Update Location", "-", "Admin Console",
                              "Update History"}));
        // "Update All!" is off because the start-up check found no update.
        QCOMPARE(describe(form.trayMenu.menu->actions()),
                 (QStringList{"Check For Updates Now!", "(off) Update All!", "-", "UpdateAble Programs",
                              "Change Update Frequency", "Set Update Location", "-", "Exit Application"}));
        QCOMPARE(form.trayIcon->icon().contextMenu(), form.trayMenu.menu);
        // The failure message names the action that has a shortcut.
        for (const QAction* action : form.findChildren<QAction*>())
            QVERIFY2(action->shortcut().isEmpty(), qPrintable(action->text()));
    }

    void theListKeepsEachUpdatesNameBytes()
    {
        // Version 2 is newer than the installed 1, so this check finds one update; its entry uses
        // the update record's id 7, not the program's id 1.
        install_->writeUpdates(updateRecord(7, "Tool", "2"));
        form_->checkForUpdatesNow();
        // The check runs away from the window, so the test waits until it is back to Idle.
        QTRY_COMPARE(form_->windowState().activity(), Activity::Idle);
        QListWidget& list = *form_->foundUpdatesList;
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.item(0)->text(), QStringLiteral("7 - Tool | 2"));
        // updateNameOf reads the name's bytes stored with the item, not the displayed text.
        QCOMPARE(updateNameOf(*list.item(0)), QByteArray("Tool"));
        QVERIFY(list.item(0)->flags() & Qt::ItemIsUserCheckable);
        QCOMPARE(list.item(0)->checkState(), Qt::Unchecked);
        QCOMPARE(list.selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(!list.isSortingEnabled());
    }

    void aRunHoldsBackCommandsAndRestoresThem()
    {
        MainWindow& form = *form_;
        // Both are switched off before the run so the test can see that leave restores what each
        // one was set to, not simply everything.
        form.trayMenu.updateAll->setEnabled(false);
        form.updateSelectedButton->setEnabled(false); // as a run might leave it
        const QList<QAction*> held{form.mainMenu.checkForUpdates,   form.trayMenu.checkForUpdatesNow,
                                   form.mainMenu.updateablePrograms, form.trayMenu.updateablePrograms,
                                   form.mainMenu.setUpdateLocation,  form.trayMenu.setUpdateLocation,
                                   form.mainMenu.adminConsole};
        form.windowState().enter(Activity::Running);
        for (const QAction* action : held)
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        QVERIFY(!form.trayMenu.updateAll->isEnabled());
        QVERIFY(!form.foundUpdatesList->isEnabled());
        QVERIFY(form.mainMenu.exitApplication->isEnabled());
        QVERIFY(form.mainMenu.changeUpdateFrequency->isEnabled());
        // During a run a request to enable is kept as the wanted state while the item stays shown
        // off.
        form.trayMenu.updateAll->setEnabled(true); // wanted on, shown off until the run ends
        QVERIFY(!form.trayMenu.updateAll->isEnabled());

        form.windowState().leave();
        for (const QAction* action : held)
            QVERIFY2(action->isEnabled(), qPrintable(action->text()));
        QVERIFY(form.trayMenu.updateAll->isEnabled());
        QVERIFY(form.foundUpdatesList->isEnabled());
        // The button was off before the run and no one asked to enable it, so leaving the run
        // keeps it off.
        QVERIFY(!form.updateSelectedButton->isEnabled());
    }

    void anExitDuringARunWaitsForItsEnd()
    {
        MainWindow& form = *form_;
        form.windowState().enter(Activity::Running);
        // The in-memory version becomes "2": one character, as a run would stamp it.
        form.state().programs.front().version.length = 1;
        form.state().programs.front().version.text[0] = '2'; // stamped by the run
        // An exit from the tray menu during a run only waits: the window has not ended.
        form.trayMenu.exitApplication->trigger();
        QVERIFY(!form.hasEnded());
        form.close(); // the close box during the run: still waiting
        QVERIFY(!form.hasEnded());
        // Nothing is written while the run is on; the file still holds version 1.
        QCOMPARE(readFile(install_->appFile("programs.conf")), programRecord(1, "Tool", "1"));

        form.windowState().leave();
        QTRY_VERIFY(form.hasEnded());
        // Ending after the run writes the stamped version, so the file now matches the record at
        // version 2.
        QCOMPARE(readFile(install_->appFile("programs.conf")), programRecord(1, "Tool", "2"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
