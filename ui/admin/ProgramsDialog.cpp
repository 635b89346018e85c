/*
 * Shows the program list held in UpdaterState in a four-column grid and edits it. fillGrid writes
 * one row per record in list order, so a grid row doubles as the record's index. New and Edit run
 * ProgramEntryDialog, which changes and saves the list itself; the grid and totals are rebuilt
 * afterwards. Delete and Empty change only the list in memory and refill the grid. Save && Close
 * writes the list with savePrograms, while Close rejects without writing. An empty list still
 * shows one blank row, which gridIsEmpty recognises.
 */
#include "ui/admin/ProgramsDialog.h"

#include "store/RecordStores.h"
#include "store/RecordText.h"
#include "ui/admin/GridColumnFilter.h"
#include "ui/admin/GridSearchBar.h"
#include "ui/admin/ProgramEntryDialog.h"
#include "ui/common/BesideOpener.h"
#include "ui/common/DoubleBorderGroupBox.h"
#include "ui/common/ErrorGuard.h"
#include "ui/common/FormFont.h"
#include "ui/common/FreeWidthColumn.h"
#include "ui/common/OpenInstance.h"
#include "ui/common/Prompts.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

ProgramsDialog* shownProgramsDialog = nullptr;

namespace {

// ID, name, path and version, in that order in both the header and programTexts.
constexpr int GridColumns = 4;

QPushButton* pushButton(const QString& caption, int width, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setFixedSize(width, 25);
    button->setAutoDefault(false); // the form has no default button: Enter presses nothing
    return button;
}

bool isNumber(const QString& text)
{
    // Matches the whole text, with an optional sign and one decimal part: "12", "-3" and "1,5"
    // count as numbers, "1.2.3" does not.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+([.,][0-9]+)?$"));
    return number.match(text).hasMatch();
}

QStringList programTexts(const ProgramRecord& program)
{
    // Same column order as the grid: id, name, path, version.
    return {QString::number(program.id), readText(program.name), readText(program.path), readText(program.version)};
}

// The hover look of four of the buttons: a bold caption in the palette's link colour (blue
// on the usual light palette) inside; outside, the button's own look again, whatever the theme.
void showHoverLook(QPushButton* button, bool inside)
{
    if (inside) {
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
        button->setPalette(palette);
    } else {
        button->setPalette(QPalette());
    }
    QFont font = button->font();
    font.setBold(inside);
    button->setFont(font);
}

} // namespace

ProgramsDialog::ProgramsDialog(UpdaterState& state, QWidget* parent)
    : QDialog(parent), programsGroup(new DoubleBorderGroupBox(QStringLiteral(" Programs "), this)),
      grid(new QTableWidget(0, GridColumns, programsGroup)), columnFilter(new GridColumnFilter(grid)),
      searchBar(new GridSearchBar(grid, programsGroup)), buttonPanel(new QFrame(programsGroup)),
      totalsLabel(new QLabel(buttonPanel)), newButton(pushButton(QStringLiteral("New"), 65, buttonPanel)),
      editButton(pushButton(QStringLiteral("Edit"), 75, buttonPanel)), deleteButton(pushButton(QStringLiteral("Delete"), 75, buttonPanel)),
      emptyButton(pushButton(QStringLiteral("Empty"), 75, buttonPanel)), closeButton(pushButton(QStringLiteral("Close"), 75, this)),
      saveAndCloseButton(pushButton(QStringLiteral("Save && Close"), 106, this)), state_(state)
{
    setWindowTitle(QStringLiteral("Programs"));
    setFont(formFont(11));
    resize(730, 424);

    programsGroup->setObjectName(QStringLiteral("programsGroup"));

    grid->setHorizontalHeaderLabels(
        {QStringLiteral("ID"), QStringLiteral("Program Name"), QStringLiteral("Program Path"),
         QStringLiteral("Current Version")});
    QHeaderView* header = grid->horizontalHeader();
    header->setFont(formFont(12, true));
    // At least 22 pixels high, or more if the bold header font needs it.
    header->setFixedHeight(std::max(22, header->sizeHint().height()));
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setHighlightSections(false);
    // A column is as wide as drawn unless its caption and filter button need more.
    for (const auto& [column, width] : {std::pair{0, 40}, {1, 113}, {2, 109}, {3, 120}})
        grid->setColumnWidth(column, std::max(width, header->sectionSizeHint(column)));
    grid->verticalHeader()->hide(); // the id column is the grid's fixed column
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A block of rows can be selected, but the commands act only on the current row.
    grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setShowGrid(true);
    grid->setWordWrap(false);
    // The folder takes the width the other columns leave; what still does not fit loses its
    // middle, since a folder's last part says most (the tooltip has it whole).
    new FreeWidthColumn(*grid, 2);
    grid->setTextElideMode(Qt::ElideMiddle);
    grid->setAccessibleName(QStringLiteral("Programs"));

    totalsLabel->setFont(formFont(19));
    totalsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    totalsLabel->setFixedHeight(22);

    buttonPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    buttonPanel->setFixedHeight(32);
    auto* commands = new QHBoxLayout(buttonPanel);
    commands->setContentsMargins(8, 3, 13, 4);
    commands->setSpacing(6);
    for (QPushButton* button : {newButton, editButton, deleteButton, emptyButton})
        commands->addWidget(button);
    commands->addSpacing(14);
    commands->addWidget(totalsLabel, 1);

    auto* box = new QVBoxLayout(programsGroup);
    box->setContentsMargins(6, 16, 6, 6);
    box->setSpacing(3);
    box->addWidget(grid, 1);
    box->addWidget(searchBar);
    box->addWidget(buttonPanel);

    auto* closing = new QHBoxLayout;
    closing->setContentsMargins(0, 0, 15, 0);
    closing->setSpacing(6);
    closing->addStretch();
    closing->addWidget(saveAndCloseButton);
    closing->addWidget(closeButton);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(8, 0, 8, 8);
    form->setSpacing(6);
    form->addWidget(programsGroup, 1);
    form->addLayout(closing);

    setTabOrder(programsGroup, closeButton);
    setTabOrder(closeButton, saveAndCloseButton);

    connect(newButton, &QPushButton::clicked, this, &ProgramsDialog::addProgram);
    connect(editButton, &QPushButton::clicked, this, &ProgramsDialog::editProgram);
    connect(deleteButton, &QPushButton::clicked, this, &ProgramsDialog::deleteProgram);
    connect(emptyButton, &QPushButton::clicked, this, &ProgramsDialog::deleteAllPrograms);
    connect(closeButton, &QPushButton::clicked, this, &ProgramsDialog::closeWithoutSaving);
    connect(saveAndCloseButton, &QPushButton::clicked, this, &ProgramsDialog::saveAndClose);
    // Only these four buttons get the hover look; Delete and Empty keep their own.
    for (QPushButton* button : {newButton, editButton, closeButton, saveAndCloseButton})
        button->installEventFilter(this);
}

void ProgramsDialog::fillGrid()
{
    // The current row is remembered before setRowCount, so the selection can be restored after the
    // refill.
    const int current = grid->currentRow();
    const std::vector<ProgramRecord>& programs = state_.programs;
    // At least one row: an empty list shows a single blank row, which gridIsEmpty treats as no
    // programs.
    const int rows = std::max(1, static_cast<int>(programs.size()));

    grid->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const QStringList texts = static_cast<std::size_t>(row) < programs.size()
                                      ? programTexts(programs[static_cast<std::size_t>(row)])
                                      : QStringList(GridColumns, QString());
        for (int column = 0; column < GridColumns; ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            // Items are selectable but not editable, whatever the grid's edit triggers are.
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            // Numbers align right and other text left; a version such as "1.2.3" fails isNumber
            // and is left-aligned.
            item->setTextAlignment(Qt::AlignVCenter | (isNumber(texts[column]) ? Qt::AlignRight : Qt::AlignLeft));
            // The id column takes the button colour and is drawn as the grid's fixed column.
            if (column == 0)
                item->setBackground(grid->palette().button());
            if (column == 2)
                item->setToolTip(texts[column]);
            grid->setItem(row, column, item);
        }
    }
    // A row beyond the new end is clamped to the last row, e.g. row 5 of a list now 3 long becomes
    // row 2.
    if (current >= 0)
        grid->setCurrentCell(std::min(current, rows - 1), std::max(0, grid->currentColumn()));
    // The column filter is reapplied to the newly written items.
    columnFilter->reapply();
}

void ProgramsDialog::showTotals()
{
    // Counts every grid row, whether the filter hides it or not. A single row is either the blank
    // placeholder (0 programs) or one program; 4 rows read "Totally 4 programs".
    const int rows = grid->rowCount();
    if (rows <= 1)
        totalsLabel->setText(gridIsEmpty() ? QStringLiteral("Totally 0 programs") : QStringLiteral("Totally 1 program"));
    else
        totalsLabel->setText(QStringLiteral("Totally %1 programs").arg(rows));
}

void ProgramsDialog::addProgram()
{
    guarded([&] {
        ProgramEntryDialog entry(state_);
        // The id after the last entry's: with ids given this way the last is the largest.
        const std::vector<ProgramRecord>& programs = state_.programs;
        // Widened to qint64 before adding one, so a last id of 2147483647 shows 2147483648 instead
        // of overflowing.
        entry.idLabel->setText(programs.empty()
                                  ? QStringLiteral("1")
                                  : QString::number(static_cast<qint64>(programs.back().id) + 1));
        runEntryDialog(entry);
    });
}

void ProgramsDialog::editProgram()
{
    guarded([&] {
        const int row = currentProgramRow();
        // With no visible current row, or only the placeholder row, there is nothing to edit.
        if (row < 0 || gridIsEmpty())
            return;
        ProgramEntryDialog entry(state_);
        // The fields are filled from the grid row, which matches the list record at the same
        // index.
        entry.idLabel->setText(cell(0, row));
        entry.nameEdit->setText(cell(1, row));
        entry.pathEdit->setText(cell(2, row));
        entry.versionEdit->setText(cell(3, row));
        entry.confirmButton->setText(QStringLiteral("Edit"));
        // The row is passed on so that, among records sharing an id, the one picked is the one
        // replaced.
        entry.setEditedPosition(static_cast<std::size_t>(row));
        runEntryDialog(entry);
    });
}

void ProgramsDialog::deleteProgram()
{
    guarded([&] {
        const int row = currentProgramRow();
        // Through currentProgramRow, a row hidden by the filter counts as no row.
        if (gridIsEmpty() || row < 0) {
            prompts().message(QStringLiteral("There is nothing to delete!"));
            return;
        }
        // Declining the confirmation leaves both list and grid unchanged.
        if (!prompts().confirm(QStringLiteral("Do you really want to delete this item?")))
            return;
        deleteRow(row);
        showTotals();
    });
}

void ProgramsDialog::deleteAllPrograms()
{
    guarded([&] {
        if (gridIsEmpty()) {
            prompts().message(QStringLiteral("There is nothing to delete"));
            return;
        }
        if (prompts().confirm(QStringLiteral("Do you really want to empty the database?"))) {
            // Only the in-memory list is emptied here; this method writes nothing to disk.
            state_.programs.clear();
            fillGrid();
        }
        // Runs even when the confirmation is declined, so the label matches the grid either way.
        showTotals();
    });
}

void ProgramsDialog::closeWithoutSaving() { reject(); }

void ProgramsDialog::saveAndClose()
{
    guarded([&] {
        // If savePrograms throws, accept is skipped and the dialog stays open.
        savePrograms(state_.programs, state_.settingsFolder);
        accept();
    });
}

int ProgramsDialog::currentProgramRow() const
{
    const int row = grid->currentRow();
    // Hidden rows, such as those the filter hides, count as no current row, giving -1.
    return row >= 0 && !grid->isRowHidden(row) ? row : -1;
}

bool ProgramsDialog::eventFilter(QObject* watched, QEvent* event)
{
    const bool enter = event->type() == QEvent::Enter;
    // Only Enter and Leave on the four hover buttons are handled here; every event still goes on
    // to QDialog::eventFilter, so nothing is swallowed.
    if ((enter || event->type() == QEvent::Leave) && (watched == newButton || watched == editButton ||
                                                       watched == closeButton || watched == saveAndCloseButton))
        showHoverLook(static_cast<QPushButton*>(watched), enter);
    return QDialog::eventFilter(watched, event);
}

// Removes the row and the program it shows. The grid is refilled from the list, so that it
// shows what the list holds even when the record was no longer there.
void ProgramsDialog::deleteRow(int row)
{
    std::vector<ProgramRecord>& programs = state_.programs;
    const auto position = static_cast<std::size_t>(row);
    // The row is deleted only if the list still holds a record at that index whose id matches the
    // grid's id text; e.g. row 2 showing id 7 over a record with id 8 is not deleted.
    const bool found = position < programs.size() && QString::number(programs[position].id) == cell(0, row);
    if (found) {
        programs.erase(programs.begin() + row);
    }
    fillGrid();
    if (!found)
        prompts().message(QStringLiteral("Cant find this entry in the database"), MessageKind::Warning);
}

void ProgramsDialog::runEntryDialog(ProgramEntryDialog& entry)
{
    {
        // The inner scope ends once exec returns, before the grid is refilled.
        const OpenInstance<ProgramEntryDialog> open(shownProgramEntryDialog, entry);
        moveBesideOpener(entry, *this);
        entry.exec();
    }
    // Refilled whether the entry was confirmed or cancelled, because the entry dialog may already
    // have changed the list.
    fillGrid();
    showTotals();
}

// A single row with an empty id cell is the placeholder fillGrid writes for an empty list.
bool ProgramsDialog::gridIsEmpty() const { return grid->rowCount() <= 1 && cell(0, 0).isEmpty(); }

QString ProgramsDialog::cell(int column, int row) const
{
    const QTableWidgetItem* item = grid->item(row, column);
    // A cell with no item reads as empty text.
    return item ? item->text() : QString();
}
