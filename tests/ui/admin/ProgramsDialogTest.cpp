/*
 * Drives ProgramsDialog through its public slots against a fixture's programs.conf, while
 * ScriptedPrompts answers and logs confirmations and messages. Modal entry forms are reached
 * through WhenDialogShows: its zero timer fires once the nested modal loop runs, so the lambda
 * checks and closes the form before the opening call returns. Each test then compares grid rows,
 * the totals label, the in-memory list and the file bytes. Deletions reach the file only through
 * Save & Close, while a confirmed entry form writes it at once. Layout tests check header widths,
 * elision and the stretching of the path column under real fonts and window sizes.
 */
#include "tests/support/Fixtures.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/ui/admin/ProgramListFixture.h"
#include "ui/admin/GridColumnFilter.h"
#include "ui/admin/ProgramsDialogOpener.h"
#include "ui/admin/ProgramsDialog.h"
#include "ui/admin/ProgramEntryDialog.h"

#include <QEnterEvent>
#include <QHeaderView>
#include <QScopeGuard>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>

using Rows = QList<QStringList>;
using Ids = QList<std::int32_t>;

namespace {

// What the grid shows, row by row.
Rows rowsOf(const ProgramsDialog& dialog)
{
    // A cell without an item reads as an empty string, so the hidden row of an empty grid compares
    // equal to BlankRow.
    Rows rows;
    const QTableWidget& grid = *dialog.grid;
    for (int row = 0; row < grid.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < grid.columnCount(); ++column)
            cells << (grid.item(row, column) ? grid.item(row, column)->text() : QString());
        rows << cells;
    }
    return rows;
}

// The grid's four columns for a record built by programRecord: id, name, /apps/<name>/ and
// version.
QStringList programRow(std::int32_t id, const QString& name, const QString& version = "1")
{
    return {QString::number(id), name, "/apps/" + name + "/", version};
}

// An empty list still leaves one row in the grid, and this is how its four cells read.
const QStringList BlankRow(4, QString());

// Every test that reads rows or totals calls this first: it fills the grid from the state's list,
// then sets the totals label.
void fill(ProgramsDialog& dialog)
{
    dialog.fillGrid();
    dialog.showTotals();
}

} // namespace

// Qt Test runs each slot once per row added by its _data partner, and QFETCH reads that row's
// columns.
class ProgramsDialogTest : public QObject {
    Q_OBJECT

private slots:
    void fillAndTotals_data();
    void fillAndTotals();
    void newProposesTheIdAfterTheLast_data();
    void newProposesTheIdAfterTheLast();
    void newConfirmedAddsTheRowAtTheBottom();
    void editReplacesTheRowInPlace_data();
    void editReplacesTheRowInPlace();
    void editOnTheEmptyGridDoesNothing();
    void deleteRemovesTheSelectedProgram_data();
    void deleteRemovesTheSelectedProgram();
    void deleteOfAProgramNoLongerInTheList();
    void emptyRemovesEveryProgram_data();
    void emptyRemovesEveryProgram();
    void closingAfterDelete_data();
    void closingAfterDelete();
    void saveAndCloseThatCannotWrite();
    void headersShowTheirWholeCaptions_data();
    void headersShowTheirWholeCaptions();
    void aLongFolderKeepsBothEnds();
    void thePathColumnTakesTheFreeWidth_data();
    void thePathColumnTakesTheFreeWidth();
    void hoverEffect_data();
    void hoverEffect();
    void openerShowsTheDialogBesideTheMainWindow();
};

void ProgramsDialogTest::fillAndTotals_data()
{
    QTest::addColumn<QList<QByteArray>>("records");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QString>("totals");

    // Even with no program the grid holds one row; the test checks that it is hidden, nothing is
    // selected and currentProgramRow is -1.
    QTest::addRow("no program: one blank row, neither shown nor selected")
        << QList<QByteArray>{} << Rows{BlankRow} << "Totally 0 programs";
    QTest::addRow("one program") << QList<QByteArray>{programRecord(1, "Tool")} << Rows{programRow(1, "Tool")}
                                 << "Totally 1 program";
    // Rows follow the file's order, not the ids: 5, 2, 9 stays 5, 2, 9, and version 12 is shown as
    // written.
    QTest::addRow("three programs in list order")
        << QList<QByteArray>{programRecord(5, "Beta", "12"), programRecord(2, "Alpha"), programRecord(9, "Gamma", "3")}
        << Rows{programRow(5, "Beta", "12"), programRow(2, "Alpha"), programRow(9, "Gamma", "3")}
        << "Totally 3 programs";
}

void ProgramsDialogTest::fillAndTotals()
{
    QFETCH(QList<QByteArray>, records);
    QFETCH(Rows, rows);
    QFETCH(QString, totals);

    ProgramListFixture fixture;
    fixture.loadPrograms(records);
    ProgramsDialog dialog(fixture.state);
    fill(dialog);

    QCOMPARE(rowsOf(dialog), rows);
    QCOMPARE(dialog.totalsLabel->text(), totals);
    // With programs, the first row becomes current after filling; with none, currentProgramRow
    // reports -1 rather than the hidden blank row.
    QCOMPARE(dialog.currentProgramRow(), records.isEmpty() ? -1 : 0);
    QCOMPARE(dialog.grid->isRowHidden(0), records.isEmpty());
    QCOMPARE(dialog.grid->selectedItems().isEmpty(), records.isEmpty());
    if (!records.isEmpty()) { // numbers right-aligned, texts left-aligned
        const QTableWidget& grid = *dialog.grid;
        QVERIFY(grid.item(0, 0)->textAlignment() & Qt::AlignRight);
        QVERIFY(grid.item(0, 1)->textAlignment() & Qt::AlignLeft);
        QVERIFY(grid.item(0, 3)->textAlignment() & Qt::AlignRight);
    }
}

void ProgramsDialogTest::newProposesTheIdAfterTheLast_data()
{
    QTest::addColumn<Ids>("ids");
    QTest::addColumn<bool>("deleteLastFirst");
    QTest::addColumn<QString>("proposed");

    // With no program the proposal starts at 1.
    QTest::addRow("empty list") << Ids{} << false << "1";
    QTest::addRow("ids 1, 2, 7") << Ids{1, 2, 7} << false << "8";
    // Deleting 7 makes 2 the last id, so 3 is proposed: the proposal follows the list's current
    // last element, not the ids seen at load.
    QTest::addRow("ids 1, 2, 7 after deleting 7") << Ids{1, 2, 7} << true << "3";
    QTest::addRow("the last id counts, not the largest") << Ids{9, 4} << false << "5";
    // The proposal goes past the 32-bit range: 2147483647 + 1 shows as 2147483648, not
    // -2147483648.
    QTest::addRow("after the largest integer: not wrapped round") << Ids{2147483647} << false << "2147483648";
}

// Cancelled each time: grid, list and file stay as they were.
void ProgramsDialogTest::newProposesTheIdAfterTheLast()
{
    QFETCH(Ids, ids);
    QFETCH(bool, deleteLastFirst);
    QFETCH(QString, proposed);

    ProgramListFixture fixture;
    QList<QByteArray> records;
    for (const std::int32_t id : ids)
        records << programRecord(id, "P" + QByteArray::number(id));
    fixture.loadPrograms(records);
    ScriptedPrompts prompts;
    ProgramsDialog dialog(fixture.state);
    fill(dialog);
    // With the dialog at (200, 100), the entry form's expected (210, 110) checks its 10-pixel
    // offset.
    dialog.move(200, 100);
    // A scripted Yes removes the last row from the grid and the list but not from the file, which
    // is why the file still equals records.join() below.
    if (deleteLastFirst) {
        dialog.grid->setCurrentCell(dialog.grid->rowCount() - 1, 0);
        prompts.confirmAnswers << true;
        dialog.deleteProgram();
    }
    // The snapshot is taken after any deletion, so the comparisons below show that cancelling the
    // entry form changes nothing further.
    const Rows before = rowsOf(dialog);
    const QString totals = dialog.totalsLabel->text();

    // The lambda runs inside the modal loop started by addProgram; a failing QCOMPARE returns from
    // the lambda only, and WhenDialogShows then rejects the form so addProgram still returns.
    WhenDialogShows<ProgramEntryDialog> entry(shownProgramEntryDialog, [&](ProgramEntryDialog& form) {
        QCOMPARE(form.idLabel->text(), proposed);
        QCOMPARE(form.confirmButton->text(), QStringLiteral("Add"));
        QCOMPARE(form.windowTitle(), QStringLiteral("New program"));
        QVERIFY(form.nameEdit->text().isEmpty() && form.pathEdit->text().isEmpty() &&
                form.versionEdit->text().isEmpty());
        QCOMPARE(form.pos(), QPoint(210, 110));
        form.cancelEntry();
    });
    dialog.addProgram();

    QVERIFY(entry.shown);
    // Once the modal run has ended, the global no longer designates the form.
    QCOMPARE(shownProgramEntryDialog, nullptr);
    QCOMPARE(rowsOf(dialog), before);
    QCOMPARE(dialog.totalsLabel->text(), totals);
    QCOMPARE(fixture.programsFileBytes(), records.join());
}

void ProgramsDialogTest::newConfirmedAddsTheRowAtTheBottom()
{
    ProgramListFixture fixture;
    fixture.loadPrograms({programRecord(1, "One"), programRecord(2, "Two")});
    // The folder holds no version.info, and the new row's version reads 1; the edit test below
    // writes one holding 6.
    QTemporaryDir programFolder;
    const QString folder = programFolder.path() + '/';
    ScriptedPrompts prompts;
    // The scripted file choice is folder/Tool.exe: the name becomes Tool without its extension,
    // and the path becomes the folder with its trailing slash.
    prompts.executableAnswers << folder + "Tool.exe";
    ProgramsDialog dialog(fixture.state);
    fill(dialog);

    WhenDialogShows<ProgramEntryDialog> entry(shownProgramEntryDialog, [](ProgramEntryDialog& form) {
        form.selectExecutable();
        form.confirmEntry();
    });
    dialog.addProgram();

    QVERIFY(entry.shown);
    // The new record gets id 3, one past the last, and its row goes at the bottom.
    QCOMPARE(rowsOf(dialog), (Rows{programRow(1, "One"), programRow(2, "Two"), {"3", "Tool", folder, "1"}}));
    QCOMPARE(dialog.totalsLabel->text(), QStringLiteral("Totally 3 programs"));
    // Confirming writes programs.conf at once: the old records unchanged, followed by the new one.
    QCOMPARE(fixture.programsFileBytes(),
             programRecord(1, "One") + programRecord(2, "Two") + recordBytes(3, "Tool", folder.toUtf8(), "1"));
}

void ProgramsDialogTest::editReplacesTheRowInPlace_data()
{
    QTest::addColumn<bool>("pickAnother");
    QTest::addRow("confirmed without picking another executable") << false;
    QTest::addRow("after picking another executable") << true;
}

// The records carry bytes behind their texts: the edited one is written back from zero
// bytes, the others as they were read, in their order.
void ProgramsDialogTest::editReplacesTheRowInPlace()
{
    QFETCH(bool, pickAnother);

    ProgramListFixture fixture;
    const QByteArray first = recordBytes(1, "One", "/apps/One/", "1", 7, 'x');
    const QByteArray third = recordBytes(3, "Three", "/apps/Three/", "1", 7, 'x');
    fixture.loadPrograms({first, recordBytes(2, "Two", "/apps/Two/", "4", 7, 'x'), third});
    QTemporaryDir programFolder;
    const QString folder = programFolder.path() + '/';
    // version.info holds 6 followed by CRLF; picking Other.exe here yields version 6, so the line
    // ending does not become part of the version.
    writeFile(folder + "version.info", "6\r\n");
    ScriptedPrompts prompts;
    prompts.executableAnswers << folder + "Other.exe";
    ProgramsDialog dialog(fixture.state);
    fill(dialog);
    // Column 2 is current rather than 0; editing acts on the current row whatever its column.
    dialog.grid->setCurrentCell(1, 2);

    WhenDialogShows<ProgramEntryDialog> entry(shownProgramEntryDialog, [&](ProgramEntryDialog& form) {
        QCOMPARE(form.idLabel->text(), QStringLiteral("2"));
        QCOMPARE(form.nameEdit->text(), QStringLiteral("Two"));
        QCOMPARE(form.pathEdit->text(), QStringLiteral("/apps/Two/"));
        QCOMPARE(form.versionEdit->text(), QStringLiteral("4"));
        QCOMPARE(form.confirmButton->text(), QStringLiteral("Edit"));
        if (pickAnother)
            form.selectExecutable();
        form.confirmEntry();
    });
    dialog.editProgram();

    QVERIFY(entry.shown);
    // Without a new pick, the fields stay as loaded (Two, version 4); with one, name, folder and
    // version all come from the chosen executable and its folder.
    const QStringList edited = pickAnother ? QStringList{"2", "Other", folder, "6"} : programRow(2, "Two", "4");
    QCOMPARE(rowsOf(dialog), (Rows{programRow(1, "One"), edited, programRow(3, "Three")}));
    QCOMPARE(dialog.totalsLabel->text(), QStringLiteral("Totally 3 programs"));
    // The edited row stays current.
    QCOMPARE(dialog.currentProgramRow(), 1);
    // Only the middle record is rebuilt with recordBytes' defaults; the first and third are
    // compared byte for byte, including their extra bytes.
    QCOMPARE(fixture.programsFileBytes(),
             first + recordBytes(2, edited[1].toUtf8(), edited[2].toUtf8(), edited[3].toUtf8()) + third);
}

void ProgramsDialogTest::editOnTheEmptyGridDoesNothing()
{
    ProgramListFixture fixture;
    ScriptedPrompts prompts;
    ProgramsDialog dialog(fixture.state);
    fill(dialog);

    WhenDialogShows<ProgramEntryDialog> entry(shownProgramEntryDialog, [](ProgramEntryDialog&) {});
    dialog.editProgram();
    // This lets the zero timer fire; with no form open it finds the global null, so shown stays
    // false.
    QTest::qWait(10);

    QVERIFY(!entry.shown);
    // Editing the empty grid opens no form and shows no message, unlike deleting on it.
    QVERIFY(prompts.log.isEmpty());
    QCOMPARE(rowsOf(dialog), Rows{BlankRow});
}

void ProgramsDialogTest::deleteRemovesTheSelectedProgram_data()
{
    QTest::addColumn<QList<QByteArray>>("records");
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QStringList>("namesAfter");
    QTest::addColumn<Rows>("rowsAfter");
    QTest::addColumn<QString>("totals");
    QTest::addColumn<QStringList>("log");

    // Log entries carry the prompt kind, confirm or message, before the exact text the dialog
    // shows.
    const QString ask = "confirm: Do you really want to delete this item?";
    const QList<QByteArray> three{programRecord(1, "A"), programRecord(2, "B"), programRecord(3, "C")};
    const Rows threeRows{programRow(1, "A"), programRow(2, "B"), programRow(3, "C")};

    QTest::addRow("answered No") << three << 1 << QList<bool>{false} << QStringList{"A", "B", "C"} << threeRows
                                 << "Totally 3 programs" << QStringList{ask};
    QTest::addRow("the only program") << QList<QByteArray>{programRecord(1, "A")} << 0 << QList<bool>{true}
                                      << QStringList{} << Rows{BlankRow} << "Totally 0 programs" << QStringList{ask};
    QTest::addRow("the middle of three") << three << 1 << QList<bool>{true} << QStringList{"A", "C"}
                                         << Rows{programRow(1, "A"), programRow(3, "C")} << "Totally 2 programs"
                                         << QStringList{ask};
    // Two records share id 3, and deleting row 0 removes only the first, so deletion goes by
    // position, not by id.
    QTest::addRow("the first of two records with one id")
        << QList<QByteArray>{programRecord(3, "First"), programRecord(3, "Second")} << 0 << QList<bool>{true}
        << QStringList{"Second"} << Rows{programRow(3, "Second")} << "Totally 1 program" << QStringList{ask};
    // With no program, no confirmation is asked and a message is shown instead; its text ends with
    // an exclamation mark, unlike the one Empty shows.
    QTest::addRow("the empty grid") << QList<QByteArray>{} << 0 << QList<bool>{} << QStringList{} << Rows{BlankRow}
                                    << "Totally 0 programs" << QStringList{"message: There is nothing to delete!"};
}

void ProgramsDialogTest::deleteRemovesTheSelectedProgram()
{
    QFETCH(QList<QByteArray>, records);
    QFETCH(int, row);
    QFETCH(QList<bool>, answers);
    QFETCH(QStringList, namesAfter);
    QFETCH(Rows, rowsAfter);
    QFETCH(QString, totals);
    QFETCH(QStringList, log);

    ProgramListFixture fixture;
    fixture.loadPrograms(records);
    ScriptedPrompts prompts;
    prompts.confirmAnswers.append(answers);
    ProgramsDialog dialog(fixture.state);
    fill(dialog);
    // The row chooses the program; making column 1 current does not change which one is deleted.
    dialog.grid->setCurrentCell(row, 1);
    dialog.deleteProgram();

    QCOMPARE(prompts.log, log);
    QCOMPARE(fixture.names(), namesAfter);
    QCOMPARE(qsizetype(fixture.state.programs.size()), namesAfter.size());
    QCOMPARE(rowsOf(dialog), rowsAfter);
    QCOMPARE(dialog.totalsLabel->text(), totals);
    // Deleting never touches programs.conf, whatever was answered.
    QCOMPARE(fixture.programsFileBytes(), records.join());
}

// The list changed behind the dialog: the user is told, and the grid shows what the list holds.
void ProgramsDialogTest::deleteOfAProgramNoLongerInTheList()
{
    ProgramListFixture fixture;
    fixture.loadPrograms({programRecord(1, "A"), programRecord(2, "B")});
    ScriptedPrompts prompts;
    prompts.confirmAnswers << true;
    ProgramsDialog dialog(fixture.state);
    fill(dialog);
    // B leaves the list after the grid was filled, so grid row 1 now lies past the list's end.
    fixture.state.programs.pop_back();
    dialog.grid->setCurrentCell(1, 0);
    dialog.deleteProgram();

    QCOMPARE(prompts.messages(), QStringList{"Cant find this entry in the database"});
    QCOMPARE(fixture.names(), QStringList{"A"});
    // After the message the grid is refilled from the list: only A remains and the totals count 1.
    QCOMPARE(rowsOf(dialog), Rows{programRow(1, "A")});
    QCOMPARE(dialog.totalsLabel->text(), QStringLiteral("Totally 1 program"));
}

void ProgramsDialogTest::emptyRemovesEveryProgram_data()
{
    QTest::addColumn<QList<QByteArray>>("records");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QStringList>("namesAfter");
    QTest::addColumn<QString>("totals");
    QTest::addColumn<QStringList>("log");

    const QString ask = "confirm: Do you really want to empty the database?";
    const QList<QByteArray> two{programRecord(1, "A"), programRecord(2, "B")};
    QTest::addRow("answered Yes") << two << QList<bool>{true} << QStringList{} << "Totally 0 programs"
                                  << QStringList{ask};
    QTest::addRow("answered No") << two << QList<bool>{false} << QStringList{"A", "B"} << "Totally 2 programs"
                                 << QStringList{ask};
    QTest::addRow("the empty grid") << QList<QByteArray>{} << QList<bool>{} << QStringList{} << "Totally 0 programs"
                                    << QStringList{"message: There is nothing to delete"};
}

void ProgramsDialogTest::emptyRemovesEveryProgram()
{
    QFETCH(QList<QByteArray>, records);
    QFETCH(QList<bool>, answers);
    QFETCH(QStringList, namesAfter);
    QFETCH(QString, totals);
    QFETCH(QStringList, log);

    ProgramListFixture fixture;
    fixture.loadPrograms(records);
    ScriptedPrompts prompts;
    prompts.confirmAnswers.append(answers);
    ProgramsDialog dialog(fixture.state);
    fill(dialog);
    dialog.deleteAllPrograms();

    QCOMPARE(prompts.log, log);
    QCOMPARE(fixture.names(), namesAfter);
    QCOMPARE(qsizetype(fixture.state.programs.size()), namesAfter.size());
    // The grid keeps at least one row even when the list is empty, hence the max with 1.
    QCOMPARE(rowsOf(dialog).size(), std::max<qsizetype>(1, namesAfter.size()));
    QCOMPARE(dialog.totalsLabel->text(), totals);
    // As with single deletes, emptying leaves the file as it was loaded.
    QCOMPARE(fixture.programsFileBytes(), records.join());
}

void ProgramsDialogTest::closingAfterDelete_data()
{
    QTest::addColumn<bool>("save");
    QTest::addRow("Close leaves programs.conf as it was") << false;
    QTest::addRow("Save && Close writes the list without the program") << true;
}

void ProgramsDialogTest::closingAfterDelete()
{
    QFETCH(bool, save);

    ProgramListFixture fixture;
    const QList<QByteArray> records{programRecord(1, "A"), programRecord(2, "B"), programRecord(3, "C")};
    fixture.loadPrograms(records);
    ScriptedPrompts prompts;
    prompts.confirmAnswers << true;
    ProgramsDialog dialog(fixture.state);
    fill(dialog);
    // The dialog is shown so that closing can be observed through isVisible.
    dialog.show();
    dialog.grid->setCurrentCell(0, 0);
    dialog.deleteProgram();
    // Either way the in-memory list has lost A; only saveAndClose writes that list to
    // programs.conf.
    save ? dialog.saveAndClose() : dialog.closeWithoutSaving();

    QVERIFY(!dialog.isVisible());
    QCOMPARE(fixture.names(), (QStringList{"B", "C"}));
    // The saved file is the remaining records concatenated in their order.
    QCOMPARE(fixture.programsFileBytes(), save ? records[1] + records[2] : records.join());
}

void ProgramsDialogTest::saveAndCloseThatCannotWrite()
{
    ProgramListFixture fixture;
    fixture.loadPrograms({programRecord(1, "A")});
    // settingsFolder now lies inside a regular file, so programs.conf cannot be created there and
    // saving fails.
    writeFile(fixture.folder.filePath("file.txt"), "not a folder");
    fixture.state.settingsFolder = fixture.folder.filePath("file.txt") + '/';
    ScriptedPrompts prompts;
    ProgramsDialog dialog(fixture.state);
    fill(dialog);
    dialog.show();
    dialog.saveAndClose();

    // Exactly one message, naming programs.conf, is shown; the dialog stays open and the list
    // keeps A.
    QCOMPARE(prompts.messages().size(), 1);
    QVERIFY2(prompts.messages().constFirst().contains("programs.conf"), qPrintable(prompts.messages().constFirst()));
    QVERIFY(dialog.isVisible());
    QCOMPARE(fixture.names(), QStringList{"A"});
}

void ProgramsDialogTest::headersShowTheirWholeCaptions_data()
{
    QTest::addColumn<qreal>("applicationPoints");
    QTest::addRow("usual type") << 9.0;
    QTest::addRow("large type") << 14.0;
}

// Caption, margins and filter button fit each section; a column is wider than drawn only as
// far as its caption needs.
void ProgramsDialogTest::headersShowTheirWholeCaptions()
{
    QFETCH(qreal, applicationPoints);
    const QFont usual = QApplication::font();
    QFont font = usual;
    font.setPointSizeF(applicationPoints);
    QApplication::setFont(font);
    // The guard restores the application font even when a check below fails and returns early.
    const auto restore = qScopeGuard([&usual] { QApplication::setFont(usual); });

    ProgramListFixture fixture;
    fixture.loadPrograms({programRecord(1, "Tool")});
    ProgramsDialog dialog(fixture.state);
    fill(dialog);
    const QHeaderView& header = *dialog.grid->horizontalHeader();
    // The metrics come from the header's own font, which follows the application font set above.
    const QFontMetrics metrics(header.font());
    const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    // These are the per-column widths that the next line calls drawn; a section may exceed one
    // only by growing to its size hint.
    const QList<int> drawn{40, 113, 109, 120};
    for (int column = 0; column < header.count(); ++column) {
        const QString caption = dialog.grid->horizontalHeaderItem(column)->text();
        // The caption's advance plus the header margin on both sides plus the filter button: a
        // 60-pixel caption with a margin of 4 needs 68 pixels plus ButtonWidth.
        const int needed = metrics.horizontalAdvance(caption) + 2 * margin + GridColumnFilter::ButtonWidth;
        const int width = header.sectionSize(column);
        QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1: %2 < %3").arg(caption).arg(width).arg(needed)));
        QVERIFY(width >= drawn[column]);
        if (width > drawn[column])
            QCOMPARE(width, header.sectionSizeHint(column));
    }
    // The header must be at least one line of its font tall.
    QVERIFY(header.height() >= metrics.height());
}

void ProgramsDialogTest::aLongFolderKeepsBothEnds()
{
    const QByteArray folder = "/srv/applications/office/spreadsheet-editor/release/";
    ProgramListFixture fixture;
    fixture.loadPrograms({recordBytes(1, "Spreadsheet", folder, "4")});
    ProgramsDialog dialog(fixture.state);
    fill(dialog);
    // Middle elision keeps the start and the end of the folder visible when the column is narrower
    // than the text, and the tooltip carries the whole folder.
    QCOMPARE(dialog.grid->textElideMode(), Qt::ElideMiddle);
    QCOMPARE(dialog.grid->item(0, 2)->toolTip(), QString::fromLatin1(folder));
}

void ProgramsDialogTest::thePathColumnTakesTheFreeWidth_data()
{
    QTest::addColumn<int>("dialogWidth");  // 0: as the dialog opens
    QTest::addColumn<int>("versionWidth"); // 0: as drawn
    QTest::addColumn<int>("programs");
    QTest::addColumn<bool>("folderWhole");
    QTest::addRow("as the dialog opens") << 0 << 0 << 3 << true;
    QTest::addRow("a wider dialog") << 1100 << 0 << 3 << true;
    // At 330 pixels the viewport cannot hold even the drawn widths, so a horizontal scroll bar
    // appears and the folder is cut.
    QTest::addRow("a dialog too narrow for every column") << 330 << 0 << 3 << false;
    // Widening Current Version to 330 takes the free width, so the path column falls back to its
    // drawn width and the folder no longer fits whole.
    QTest::addRow("Current Version widened by the user") << 0 << 330 << 3 << false;
    // Sixty rows bring up a vertical scroll bar that narrows the viewport; the path column must
    // still fill exactly what is left.
    QTest::addRow("programs enough for a vertical scroll bar") << 0 << 0 << 60 << true;
}

// The folder column fills the width the other columns leave, never narrower than drawn; the
// other columns keep their widths, and only a folder that still does not fit loses its middle.
void ProgramsDialogTest::thePathColumnTakesTheFreeWidth()
{
    QFETCH(int, dialogWidth);
    QFETCH(int, versionWidth);
    QFETCH(int, programs);
    QFETCH(bool, folderWhole);
    const QByteArray folder = "/srv/applications/office/spreadsheet-editor/release/";
    QList<QByteArray> records{recordBytes(1, "Spreadsheet", folder, "4")};
    for (int id = 2; id <= programs; ++id)
        records << programRecord(id, "Tool" + QByteArray::number(id));
    ProgramListFixture fixture;
    fixture.loadPrograms(records);
    ProgramsDialog dialog(fixture.state);
    fill(dialog);
    QTableWidget& grid = *dialog.grid;
    QHeaderView& header = *grid.horizontalHeader();
    // The drawn widths are read before showing, before any stretching to the window.
    QList<int> drawn;
    for (int column = 0; column < header.count(); ++column)
        drawn << header.sectionSize(column);

    dialog.show();
    // Widths and scroll bars depend on a real exposed window, so the test waits for one.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (dialogWidth > 0)
        dialog.resize(dialogWidth, dialog.height());
    if (versionWidth > 0) {
        header.resizeSection(3, versionWidth);
        // The user-set width becomes the version column's expected width from here on.
        drawn[3] = versionWidth;
    }

    const auto others = [&] { return drawn[0] + drawn[1] + drawn[3]; };
    // The viewport width less the other three columns, but never below the drawn width: a
    // 700-pixel viewport with others totalling 300 gives 400, and a 250-pixel viewport keeps the
    // drawn width.
    const auto expectedPathWidth = [&] { return std::max(drawn[2], grid.viewport()->width() - others()); };
    // QTRY_COMPARE polls because the stretching follows resize handling in the event loop.
    QTRY_COMPARE(header.sectionSize(2), expectedPathWidth());
    for (const int column : {0, 1, 3})
        QCOMPARE(header.sectionSize(column), drawn[column]);
    // The horizontal scroll bar shows exactly when the drawn widths together exceed the viewport.
    const bool fits = grid.viewport()->width() >= others() + drawn[2];
    QTRY_COMPARE(grid.horizontalScrollBar()->isVisible(), !fits);
    QCOMPARE(grid.verticalScrollBar()->isVisible(), programs > 20);

    // Cell text is inset by the style's focus frame margin plus one pixel on each side, so the
    // folder shows whole only if the section is at least its advance plus twice that.
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    const int folderWidth = grid.fontMetrics().horizontalAdvance(QString::fromLatin1(folder)) + 2 * margin;
    QCOMPARE(header.sectionSize(2) >= folderWidth, folderWhole);
}

void ProgramsDialogTest::hoverEffect_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("hovers");

    QTest::addRow("New") << "New" << true;
    QTest::addRow("Edit") << "Edit" << true;
    QTest::addRow("Close") << "Close" << true;
    QTest::addRow("Save && Close") << "Save && Close" << true;
    // Delete and Empty keep their palette and font when the pointer enters them.
    QTest::addRow("Delete has none") << "Delete" << false;
    QTest::addRow("Empty has none") << "Empty" << false;
}

void ProgramsDialogTest::hoverEffect()
{
    QFETCH(QString, caption);
    QFETCH(bool, hovers);

    ProgramListFixture fixture;
    ProgramsDialog dialog(fixture.state);
    QPushButton* button = nullptr;
    // The button is found by its caption; if two buttons shared one, the last found would be used.
    for (QPushButton* each : dialog.findChildren<QPushButton*>())
        if (each->text() == caption)
            button = each;
    QVERIFY(button);
    // The colour before hovering, compared again after the pointer leaves.
    const QColor normal = button->palette().color(QPalette::ButtonText);

    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    // Sending the enter event directly runs the button's hover handling without moving a real
    // mouse.
    QCoreApplication::sendEvent(button, &enter);
    // The link colour: blue on a light palette, a light blue on a dark one.
    QCOMPARE(button->palette().color(QPalette::ButtonText), hovers ? dialog.palette().color(QPalette::Link) : normal);
    // Hovering also bolds the caption; leaving must restore both the colour and the weight.
    QCOMPARE(button->font().bold(), hovers);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    QCOMPARE(button->palette().color(QPalette::ButtonText), normal);
    QVERIFY(!button->font().bold());
}

// Placed 10 pixels right of and below the opener, and the entry dialog 10 pixels right of
// and below it; the global designates the dialog only while it is shown. The opener sits near
// the top left corner so that the 730-pixel dialog has room on the offscreen screen.
void ProgramsDialogTest::openerShowsTheDialogBesideTheMainWindow()
{
    ProgramListFixture fixture;
    fixture.loadPrograms({programRecord(1, "A"), programRecord(2, "B")});
    ScriptedPrompts prompts;
    QWidget opener;
    // From (10, 20) the dialog is expected at (20, 30) and the entry form at (30, 40).
    opener.move(10, 20);
    opener.show();

    bool entryShown = false;
    // The outer lambda runs inside the modal loop of openProgramsDialog; the inner WhenDialogShows
    // is created there, so its timer fires in the entry form's own loop started by addProgram.
    WhenDialogShows<ProgramsDialog> programs(shownProgramsDialog, [&](ProgramsDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Programs"));
        QVERIFY(dialog.isModal());
        QCOMPARE(dialog.pos(), QPoint(20, 30));
        QCOMPARE(rowsOf(dialog), (Rows{programRow(1, "A"), programRow(2, "B")}));
        QCOMPARE(dialog.totalsLabel->text(), QStringLiteral("Totally 2 programs"));

        WhenDialogShows<ProgramEntryDialog> entry(shownProgramEntryDialog, [&](ProgramEntryDialog& form) {
            QVERIFY(form.isModal());
            QCOMPARE(form.pos(), QPoint(30, 40));
            form.cancelEntry();
        });
        dialog.addProgram();
        // Copied out because entry is destroyed when the lambda returns.
        entryShown = entry.shown;
        // Closing without saving ends the outer modal run, which lets openProgramsDialog return.
        dialog.closeWithoutSaving();
    });
    openProgramsDialog(fixture.state, &opener);

    QVERIFY(programs.shown);
    QVERIFY(entryShown);
    // Both globals are null again once their dialogs have closed.
    QCOMPARE(shownProgramsDialog, nullptr);
    QCOMPARE(shownProgramEntryDialog, nullptr);
    QCOMPARE(fixture.names(), (QStringList{"A", "B"}));
    // Cancelling and closing without saving ask nothing of the user.
    QVERIFY(prompts.log.isEmpty());
}

QTEST_MAIN(ProgramsDialogTest)
#include "ProgramsDialogTest.moc"
