#pragma once

#include "store/Records.h"
#include "ui/main/UpdaterState.h"

#include <QDialog>

#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

// "New program": enters one program of the program list from its executable. The caption
// of the confirm button is the mode: "Add" appends a record, "Edit" replaces the record with
// the id shown. The user never types: every field is derived from the chosen executable.
class ProgramEntryDialog : public QDialog {
    Q_OBJECT

public:
    explicit ProgramEntryDialog(UpdaterState& state, QWidget* parent = nullptr);

    QLabel* idLabel;             // the id, as decimal text
    QLineEdit* nameEdit;    // program name
    QLineEdit* pathEdit;    // the executable's full path, then the program's folder
    QLineEdit* versionEdit;    // version
    QPushButton* selectButton;       // "Select"
    QPushButton* cancelButton;       // "Cancel"
    QPushButton* confirmButton;       // "Add" or "Edit"

    // In edit mode, the list position of the record being edited, so that of several records
    // sharing one id the one the user picked is replaced.
    void setEditedPosition(std::size_t position) { editedPosition_ = position; }

    void selectExecutable();
    // Name, version and folder from the path in pathEdit. Throws on a version file that
    // can be neither read nor created, leaving pathEdit and versionEdit as they were.
    void fillFromExecutable();
    void cancelEntry();
    void confirmEntry();

private:
    ProgramRecord enteredRecord() const;
    int recordToReplace(std::int32_t id) const;

    UpdaterState& state_;
    std::optional<std::size_t> editedPosition_;
};

// The open program entry dialog, nullptr when none is shown.
extern ProgramEntryDialog* shownProgramEntryDialog;

// The position of the last record with this id in `programs`, or -1.
int lastIndexOfId(const std::vector<ProgramRecord>& programs, std::int32_t id);
