/*
 * Drives FleetDialog against a temporary updates folder that holds an update.conf and status
 * reports under reports/. The dialog starts reading in its constructor, away from the window, so
 * each test waits for fleetShown before it checks the grid, the summary label or the silent-days
 * spin box. The tests cover four things. One checks the rows and the column filter. One checks
 * that the silent-days threshold judges the rows again and is kept in the settings folder. One
 * checks that a hanging share never blocks the window or its destruction. One checks that a folder
 * without reports is explained.
 */
#include "ui/admin/FleetDialog.h"
#include "ui/admin/GridColumnFilter.h"

#include "tests/support/Fixtures.h"
#include "tests/support/HangingFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds one report with two program sections, Tool and Viewer, both installed at the same
// version; Viewer always carries a "not updated" result with a reason, which the grid shows as
// "result: reason" in the last checked column.
QByteArray status(const QByteArray& machine, const QByteArray& lastCheck, const QByteArray& installed)
{
    return "updater-status=1\nmachine=" + machine + "\nuser=ann\nupdater=0.1.0\nlast-check=" + lastCheck +
           "\nprogram=Tool\ninstalled=" + installed + "\nresult=\nreason=\nresult-time=\n" + "program=Viewer\ninstalled=" +
           installed + "\nresult=not updated\nreason=it is running\nresult-time=\n";
}

} // namespace

class FleetDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Read away from the window, then shown: who is behind, who fell silent, what was
    // passed over, filterable by a column's value.
    void showsTheFleetOfTheFolder()
    {
        QTemporaryDir updates;
        QVERIFY(QDir().mkpath(updates.filePath("reports")));
        // Only Tool is listed, at version 2 under id 7; Viewer has no listed version, so the fifth
        // cell of its rows stays empty.
        writeFile(updates.filePath("update.conf"), recordBytes(7, "Tool", "", "2"));
        const QByteArray now = QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8();
        const QByteArray longAgo = QDateTime::currentDateTime().addDays(-30).toString(Qt::ISODate).toUtf8();
        // pc1 is current and recent; pc2 has Tool at 1 against 2 and last checked 30 days ago, so
        // it is both behind and silent.
        writeFile(updates.filePath("reports/pc1-ann.status"), status("pc1", now, "2"));
        writeFile(updates.filePath("reports/pc2-ann.status"), status("pc2", longAgo, "1"));
        // The machine field of this report is not the plain "pc3" its file name gives, so the
        // report yields no rows and is named in the summary instead.
        writeFile(updates.filePath("reports/pc3-ann.status"), status("pc\x1b[2J3", now, "1"));

        // The first argument is the folder read, the second the settings folder; here both are the
        // same temporary folder.
        FleetDialog dialog(updates.path(), updates.path() + "/");
        QSignalSpy shown(&dialog, &FleetDialog::fleetShown);
        // Reading is already under way before any event loop runs; shown.wait then spins the loop
        // until fleetShown arrives.
        QVERIFY(dialog.isReading());
        QVERIFY(shown.wait(30000));

        // Two accepted machines with two programs each give four rows; the refused pc3 report adds
        // none.
        QCOMPARE(dialog.grid->rowCount(), 4);
        QStringList rows;
        for (int row = 0; row < dialog.grid->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < 6; ++column)
                cells << dialog.grid->item(row, column)->text();
            // The " silent" suffix marks the rows isSilent reports, so both rows of a silent
            // machine carry it.
            rows << cells.join('|') + (dialog.isSilent(row) ? " silent" : "");
        }
        QCOMPARE(rows, QStringList({"pc1|ann|Tool|2|2|", "pc1|ann|Viewer|2||not updated: it is running",
                                    "pc2|ann|Tool|1|2| silent", "pc2|ann|Viewer|1||not updated: it is running silent"}));
        // Only pc2's Tool counts as behind (1 against 2); Viewer, with no listed version, is not
        // counted.
        QVERIFY2(dialog.summary->text().contains("2 machines; 1 programs behind"), qPrintable(dialog.summary->text()));
        QVERIFY2(dialog.summary->text().contains("1 machines silent"), qPrintable(dialog.summary->text()));
        QVERIFY2(dialog.summary->text().contains("pc3-ann.status: it speaks for another machine"),
                 qPrintable(dialog.summary->text()));

        // Filtering column 2 on "Tool" hides the Viewer rows, 1 and 3, and leaves rows 0 and 2
        // shown.
        dialog.columnFilter->choose(2, "Tool");
        QVERIFY(!dialog.grid->isRowHidden(0) && dialog.grid->isRowHidden(1));
        QVERIFY(!dialog.grid->isRowHidden(2) && dialog.grid->isRowHidden(3));
    }

    // The days that make a machine silent are the administrator's: changed in the view, the
    // rows are judged again, and the next view starts from them.
    void theSilentDaysAreKept()
    {
        QTemporaryDir updates;
        QTemporaryDir settings;
        QVERIFY(QDir().mkpath(updates.filePath("reports")));
        writeFile(updates.filePath("update.conf"), recordBytes(7, "Tool", "", "2"));
        // Three days back is inside the default of 7 days but outside the 2 days set below.
        const QByteArray threeDaysAgo = QDateTime::currentDateTime().addDays(-3).toString(Qt::ISODate).toUtf8();
        writeFile(updates.filePath("reports/pc1-ann.status"), status("pc1", threeDaysAgo, "2"));

        // A settings folder separate from the updates folder shows that the threshold is stored
        // with the console's settings, not on the share.
        FleetDialog dialog(updates.path(), settings.path() + "/");
        QSignalSpy shown(&dialog, &FleetDialog::fleetShown);
        QVERIFY(shown.wait(30000));
        QCOMPARE(dialog.silentDaysBox->value(), 7);
        QVERIFY(!dialog.isSilent(0));
        // Setting the value judges the rows again at once, without waiting for a new read: both
        // rows of pc1 turn silent and the summary names the new day count.
        dialog.silentDaysBox->setValue(2);
        QVERIFY(dialog.isSilent(0) && dialog.isSilent(1));
        QVERIFY2(dialog.summary->text().contains("1 machines silent for more than 2 days"),
                 qPrintable(dialog.summary->text()));

        // No wait for fleetShown here: the stored value must already be in the box right after
        // construction.
        FleetDialog again(updates.path(), settings.path() + "/");
        QCOMPARE(again.silentDaysBox->value(), 2);
    }

    // A share that hangs holds up the reading, never the window, and the dialog closes at
    // once all the same.
    void aHangingShareHoldsUpOnlyTheReading()
    {
        HangingFolder share;
        QVERIFY2(share.ok(), qPrintable(share.error()));
        share.writeFile("update.conf", recordBytes(7, "Tool", "", "2"));
        share.hang();
        QTemporaryDir settings; // the console's own, never on the share
        auto dialog = std::make_unique<FleetDialog>(share.path(), settings.path() + "/");
        // Waits until a read is actually held up on the share before timing anything.
        QTRY_VERIFY(share.waiting() > 0);
        // The extra 200 ms would let an unheld read finish; the dialog must still report reading
        // and show the reading text.
        QTest::qWait(200);
        QVERIFY(dialog->isReading());
        QVERIFY(dialog->summary->text().startsWith("Reading the reports"));
        QElapsedTimer closing;
        closing.start();
        // The dialog is destroyed while its read is still held and the share is only released
        // afterwards, so destruction must not wait for the blocked read.
        dialog.reset();
        QVERIFY(closing.elapsed() < 5000);
        share.release();
    }

    void saysWhyNothingCanBeShown()
    {
        // With no reports folder, fleetShown still arrives, the grid stays empty and the summary
        // starts with the reason.
        QTemporaryDir updates; // no reports/
        FleetDialog dialog(updates.path(), updates.path() + "/");
        QSignalSpy shown(&dialog, &FleetDialog::fleetShown);
        QVERIFY(shown.wait(30000));
        QCOMPARE(dialog.grid->rowCount(), 0);
        QVERIFY2(dialog.summary->text().startsWith("The reports could not be read:"), qPrintable(dialog.summary->text()));
    }
};

QTEST_MAIN(FleetDialogTest)
#include "FleetDialogTest.moc"
