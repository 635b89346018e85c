#pragma once

#include "ui/main/UpdaterState.h"

#include <QDialog>

class GridColumnFilter;
class GridSearchBar;
class QFrame;
class DoubleBorderGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;
class ProgramEntryDialog;

// "Programs": the program list as a grid, one row per program with its id, name, folder and
// version, and the commands that maintain the list. Changes reach `programs` at once;
// "programs.conf" is written by a confirmed entry and by "Save && Close" only.
//
// The grid's column headers are not a row of the table: data row k of the form's grid is
// table row k - 1. With no program the grid holds one blank row, which is neither shown nor
// selected. Row i shows the program at position i of `programs`, whatever the filters hide.
class ProgramsDialog : public QDialog {
    Q_OBJECT

public:
    explicit ProgramsDialog(UpdaterState& state, QWidget* parent = nullptr);

    DoubleBorderGroupBox* programsGroup;
    QTableWidget* grid;
    GridColumnFilter* columnFilter;
    GridSearchBar* searchBar;
    QFrame* buttonPanel;
    QLabel* totalsLabel;          // totals
    QPushButton* newButton;    // "New"
    QPushButton* editButton;    // "Edit"
    QPushButton* deleteButton;    // "Delete"
    QPushButton* emptyButton;    // "Empty"
    QPushButton* closeButton;    // "Close"
    QPushButton* saveAndCloseButton;    // "Save && Close"

    void fillGrid();
    void showTotals();

    void addProgram();
    void editProgram();
    void deleteProgram();
    void deleteAllPrograms();
    void closeWithoutSaving();
    void saveAndClose();

    // The table row the user sees as current, or -1 when no shown row is current.
    int currentProgramRow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void deleteRow(int row);
    void runEntryDialog(ProgramEntryDialog& entry);
    bool gridIsEmpty() const;
    QString cell(int column, int row) const;

    UpdaterState& state_;
};

// The open Programs dialog, nullptr when none is shown.
extern ProgramsDialog* shownProgramsDialog;
