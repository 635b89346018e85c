/*
 * Exercises the column filters and the search bar of ProgramsDialog over four programs in which
 * Beta appears twice, in two folders, and the versions differ in digit count. init builds and
 * fills a fresh fixture, prompts and dialog before each test. cleanup destroys them in reverse
 * order, dialog first, because the dialog was built on the fixture's state. Tests set filters
 * through columnFilter's choose and search through the bar's edit, boxes and find calls. They then
 * read which rows are shown, which cell is current and which ids remain in the list.
 */
#include "tests/support/Fixtures.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/ui/admin/ProgramListFixture.h"
#include "ui/admin/GridColumnFilter.h"
#include "ui/admin/GridSearchBar.h"
#include "ui/admin/ProgramsDialog.h"
#include "ui/admin/ProgramEntryDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

using Cell = QPair<int, int>; // row, column
using Ids = QList<std::int32_t>;

namespace {

// Rows 1 and 3 share the name Beta, both Beta folders contain "beta", and versions 2, 3 and 10
// separate numeric from text order; only row 2 contains "gam".
const QList<QByteArray> Programs{
    recordBytes(1, "Alpha", "/apps/Alpha/", "3"),
    recordBytes(2, "Beta", "/apps/Beta/", "10"),
    recordBytes(3, "Gamma", "/apps/Gamma/", "2"),
    recordBytes(4, "Beta", "/opt/Beta/", "3"),
};

// Grid indexes, in order, of the rows no filter hides.
QList<int> shownRows(const ProgramsDialog& dialog)
{
    QList<int> rows;
    for (int row = 0; row < dialog.grid->rowCount(); ++row)
        if (!dialog.grid->isRowHidden(row))
            rows << row;
    return rows;
}

Cell currentCell(const ProgramsDialog& dialog)
{
    return {dialog.grid->currentRow(), dialog.grid->currentColumn()};
}

} // namespace

class ProgramsGridFilterAndSearchTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void filterChoicesComeFromTheColumn_data();
    void filterChoicesComeFromTheColumn();
    void filtersCombineAndAllClears();
    void deleteUnderAFilterRemovesTheRowShown();
    void editUnderAFilterOpensTheRowShown();
    void commandsWhenTheFiltersHideEveryRow();
    void findWalksTheShownCells_data();
    void findWalksTheShownCells();
    void deleteActsOnTheRowFound();
    void highlight_data();
    void highlight();
    void searchBarWording();

private:
    // Held by pointer so that init can create each object fresh per test and cleanup can destroy
    // them in a chosen order.
    std::unique_ptr<ProgramListFixture> fixture_;
    std::unique_ptr<ScriptedPrompts> prompts_;
    std::unique_ptr<ProgramsDialog> dialog_;
};

void ProgramsGridFilterAndSearchTest::init()
{
    fixture_ = std::make_unique<ProgramListFixture>();
    fixture_->loadPrograms(Programs);
    prompts_ = std::make_unique<ScriptedPrompts>();
    dialog_ = std::make_unique<ProgramsDialog>(fixture_->state);
    dialog_->fillGrid();
    dialog_->showTotals();
}

void ProgramsGridFilterAndSearchTest::cleanup()
{
    dialog_.reset();
    prompts_.reset();
    fixture_.reset();
}

void ProgramsGridFilterAndSearchTest::filterChoicesComeFromTheColumn_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("choices");

    QTest::addRow("ids") << 0 << QStringList{"(All)", "1", "2", "3", "4"};
    // Beta appears in two rows but is offered once.
    QTest::addRow("names: each once") << 1 << QStringList{"(All)", "Alpha", "Beta", "Gamma"};
    // As text, 10 would sort before 2; the choices sort as numbers.
    QTest::addRow("versions in numeric order") << 3 << QStringList{"(All)", "2", "3", "10"};
}

void ProgramsGridFilterAndSearchTest::filterChoicesComeFromTheColumn()
{
    QFETCH(int, column);
    QFETCH(QStringList, choices);
    QCOMPARE(dialog_->columnFilter->choices(column), choices);
}

void ProgramsGridFilterAndSearchTest::filtersCombineAndAllClears()
{
    ProgramsDialog& dialog = *dialog_;
    dialog.columnFilter->choose(1, "Beta");
    // Only rows 1 and 3 hold Beta.
    QCOMPARE(shownRows(dialog), (QList<int>{1, 3}));
    QCOMPARE(dialog.currentProgramRow(), 1); // the current row was hidden: the first shown one
    dialog.columnFilter->choose(3, "3");
    // Filters combine: Beta with version 3 leaves row 3 alone.
    QCOMPARE(shownRows(dialog), QList<int>{3});
    QCOMPARE(dialog.currentProgramRow(), 3);
    dialog.columnFilter->choose(1, "(All)");
    // Clearing the name filter keeps the version filter, so Alpha (3) in row 0 returns beside row
    // 3.
    QCOMPARE(shownRows(dialog), (QList<int>{0, 3}));
    QCOMPARE(dialog.columnFilter->filterOf(1), std::nullopt);
    QCOMPARE(dialog.totalsLabel->text(), QStringLiteral("Totally 4 programs")); // totals count every program
}

// Row 3 (id 4) is the second Beta shown; deleting it removes id 4. Deleting the last Beta
// leaves a filter on a value no row holds: it is dropped and every row shows again.
void ProgramsGridFilterAndSearchTest::deleteUnderAFilterRemovesTheRowShown()
{
    ProgramsDialog& dialog = *dialog_;
    dialog.columnFilter->choose(1, "Beta");
    dialog.grid->setCurrentCell(3, 1);
    // One Yes for each of the two deletions below.
    prompts_->confirmAnswers << true << true;

    dialog.deleteProgram();
    QCOMPARE(fixture_->ids(), (Ids{1, 2, 3}));
    // Once id 4 is deleted the grid has three rows, and the filter still shows the one remaining
    // Beta, now row 1.
    QCOMPARE(shownRows(dialog), QList<int>{1});
    QCOMPARE(dialog.currentProgramRow(), 1);
    QCOMPARE(dialog.totalsLabel->text(), QStringLiteral("Totally 3 programs"));

    dialog.deleteProgram();
    QCOMPARE(fixture_->ids(), (Ids{1, 3}));
    QCOMPARE(dialog.columnFilter->filterOf(1), std::nullopt);
    QCOMPARE(shownRows(dialog), (QList<int>{0, 1}));
    // Row 1, id 3, is current after the filter is dropped.
    QCOMPARE(dialog.currentProgramRow(), 1);
}

void ProgramsGridFilterAndSearchTest::editUnderAFilterOpensTheRowShown()
{
    ProgramsDialog& dialog = *dialog_;
    // Filtering on the folder column leaves only row 3, which becomes current, so editProgram
    // opens id 4 without the test setting a cell.
    dialog.columnFilter->choose(2, "/opt/Beta/");
    WhenDialogShows<ProgramEntryDialog> entry(shownProgramEntryDialog, [](ProgramEntryDialog& form) {
        QCOMPARE(form.idLabel->text(), QStringLiteral("4"));
        form.versionEdit->setText(QStringLiteral("5"));
        form.confirmEntry();
    });
    dialog.editProgram();

    QVERIFY(entry.shown);
    // The new version lands on the fourth record, id 4, while the other Beta, id 2, keeps 10.
    QCOMPARE(fixture_->state.programs[3].version.bytes(), "5");
    QCOMPARE(fixture_->state.programs[1].version.bytes(), "10");
    QCOMPARE(shownRows(dialog), QList<int>{3});
}

void ProgramsGridFilterAndSearchTest::commandsWhenTheFiltersHideEveryRow()
{
    ProgramsDialog& dialog = *dialog_;
    dialog.columnFilter->choose(1, "Beta");
    // The Beta rows hold versions 10 and 3, neither of them 2, so every row is hidden and no row
    // is current.
    dialog.columnFilter->choose(3, "2");
    QVERIFY(shownRows(dialog).isEmpty());
    QCOMPARE(dialog.currentProgramRow(), -1);

    WhenDialogShows<ProgramEntryDialog> entry(shownProgramEntryDialog, [](ProgramEntryDialog&) {});
    dialog.editProgram();
    dialog.deleteProgram();
    QTest::qWait(10);

    QVERIFY(!entry.shown);
    // Edit shows nothing and Delete shows its empty-grid message, exactly as on an empty list; no
    // id is removed.
    QCOMPARE(prompts_->log, QStringList{"message: There is nothing to delete!"});
    QCOMPARE(fixture_->ids(), (Ids{1, 2, 3, 4}));
}

void ProgramsGridFilterAndSearchTest::findWalksTheShownCells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QString>("nameFilter");
    QTest::addColumn<QString>("steps"); // n: Find next, p: Find previous
    QTest::addColumn<QList<Cell>>("found");

    // Ignoring case, "beta" matches the name and folder of rows 1 and 3; Find next walks row by
    // row, left to right, and wraps from the last match back to the first.
    QTest::addRow("next: every cell in reading order, then round again")
        << "beta" << false << "" << "nnnnn" << QList<Cell>{{1, 1}, {1, 2}, {3, 1}, {3, 2}, {1, 1}};
    // Going back from the first row wraps past the end to (3, 2), the last match.
    QTest::addRow("previous: backwards round the end") << "beta" << false << "" << "pp"
                                                       << QList<Cell>{{3, 2}, {3, 1}};
    // In exact case, the first match from the top is row 1's name; only one step is taken.
    QTest::addRow("match case: the exact case only") << "Beta" << true << "" << "n" << QList<Cell>{{1, 1}};
    // "a" would match Alpha in row 0, but the Beta filter hides it, so row 1's name and folder
    // come first.
    QTest::addRow("hidden rows are passed over") << "a" << false << "Beta" << "nn"
                                                 << QList<Cell>{{1, 1}, {1, 2}};
}

void ProgramsGridFilterAndSearchTest::findWalksTheShownCells()
{
    QFETCH(QString, text);
    QFETCH(bool, matchCase);
    QFETCH(QString, nameFilter);
    QFETCH(QString, steps);
    QFETCH(QList<Cell>, found);

    ProgramsDialog& dialog = *dialog_;
    GridSearchBar& bar = *dialog.searchBar;
    if (!nameFilter.isEmpty())
        dialog.columnFilter->choose(1, nameFilter);
    bar.SearchEdit->setText(text);
    bar.MatchCaseBox->setChecked(matchCase);

    QList<Cell> visited;
    for (const QChar step : steps) {
        // Each find reports whether it found a match, and every step here must.
        QVERIFY(step == u'n' ? bar.findNext() : bar.findPrevious());
        visited << currentCell(dialog);
    }
    QCOMPARE(visited, found);
}

void ProgramsGridFilterAndSearchTest::deleteActsOnTheRowFound()
{
    ProgramsDialog& dialog = *dialog_;
    GridSearchBar& bar = *dialog.searchBar;
    bar.SearchEdit->setText("gamma");
    bar.MatchCaseBox->setChecked(true);
    // In exact case "gamma" matches neither Gamma nor /apps/Gamma/, so findNext fails and the
    // current cell stays at (0, 0).
    QVERIFY(!bar.findNext());
    QCOMPARE(currentCell(dialog), Cell(0, 0));

    bar.MatchCaseBox->setChecked(false);
    // Ignoring case, the search moves to row 2, so the deletion removes id 3.
    QVERIFY(bar.findNext());
    prompts_->confirmAnswers << true;
    dialog.deleteProgram();
    QCOMPARE(fixture_->ids(), (Ids{1, 2, 4}));
}

void ProgramsGridFilterAndSearchTest::highlight_data()
{
    QTest::addColumn<bool>("highlight");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QList<Cell>>("highlighted");

    QTest::addRow("off") << false << false << QList<Cell>{};
    // Ignoring case, "gam" marks row 2's name and folder; both contain "Gam", not "gam", so match
    // case marks nothing.
    QTest::addRow("on, any case") << true << false << QList<Cell>{{2, 1}, {2, 2}};
    QTest::addRow("on, match case") << true << true << QList<Cell>{};
}

void ProgramsGridFilterAndSearchTest::highlight()
{
    QFETCH(bool, highlight);
    QFETCH(bool, matchCase);
    QFETCH(QList<Cell>, highlighted);

    GridSearchBar& bar = *dialog_->searchBar;
    bar.SearchEdit->setText("gam");
    bar.HighlightBox->setChecked(highlight);
    bar.MatchCaseBox->setChecked(matchCase);

    QList<Cell> marked;
    const QTableWidget& grid = *dialog_->grid;
    for (int row = 0; row < grid.rowCount(); ++row)
        for (int column = 0; column < grid.columnCount(); ++column)
            if (bar.isHighlighted(grid.model()->index(row, column)))
                marked << Cell(row, column);
    QCOMPARE(marked, highlighted);
}

void ProgramsGridFilterAndSearchTest::searchBarWording()
{
    const GridSearchBar& bar = *dialog_->searchBar;
    QCOMPARE(bar.CloseButton->toolTip(), QStringLiteral("Close"));
    // Captions keep their & mnemonics, which appear as underlined letters.
    QCOMPARE(bar.FindNextButton->text(), QStringLiteral("Find &next"));
    QCOMPARE(bar.FindNextButton->toolTip(), QStringLiteral("Find next occurrence"));
    QCOMPARE(bar.FindPreviousButton->text(), QStringLiteral("Find &previous"));
    QCOMPARE(bar.FindPreviousButton->toolTip(), QStringLiteral("Find previous occurrence"));
    QCOMPARE(bar.HighlightBox->text(), QStringLiteral("Highlight"));
    QCOMPARE(bar.HighlightBox->toolTip(), QStringLiteral("Highlight occurrences"));
    QCOMPARE(bar.MatchCaseBox->text(), QStringLiteral("Match case"));
}

QTEST_MAIN(ProgramsGridFilterAndSearchTest)
#include "ProgramsGridFilterAndSearchTest.moc"
