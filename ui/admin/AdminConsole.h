#pragma once

#include "ui/main/UpdaterState.h"

#include <QDialog>

#include <array>

class DoubleBorderGroupBox;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;
class QWidget;
class SpinButton;

// The admin console, "Admin Console": builds the update list in `state.updates` and
// publishes it as "update.conf" in the update folder. Every edit takes effect in memory at
// once; only the export writes files. A list entry stands for every record of its name.
class AdminConsole : public QDialog {
    Q_OBJECT

public:
    explicit AdminConsole(UpdaterState& state, QWidget* parent = nullptr);

    // Creation: the version shown starts at "0".
    void resetShownVersion();
    // Shows the records of `updates` as entries, checked when `complete`; the update folder;
    // "None Selected" and then the registered programs' names to choose from.
    void fillFromState();
    // Appends the update record for the executable at `s`: the next id, its file name
    // without the last four characters as name, `s` as path, version "1".
    void addUpdateFor(const QString& s);

    void selectExportFolder(); // "Select": the folder to export to
    void addNew(); // "Add New": an update for an executable
    void addRegistered(); // "Add": updates for the registered programs of the chosen name
    void closeConsole(); // "Close"
    void exportUpdateList(); // "Export Update Version File", signed when there is a signing key
    void showSigningKey();   // "Signing Key"
    void showFleet();        // "Fleet": what the clients report in the folder exported to
    void setEntryVersion(); // "Update": the shown version for every record of the entry
    void showSelectedVersion();
    void deleteEntry();
    void deleteAllEntries();
    void raiseShownVersion();
    void lowerShownVersion();
    void showVersionControls();

    DoubleBorderGroupBox* updatePathGroup;
    QLineEdit* updateFolderEdit;
    QPushButton* selectFolderButton;
    QPushButton* signingKeyButton;
    QPushButton* fleetButton;
    DoubleBorderGroupBox* updateVersionGroup;
    QWidget* programPanel;
    QComboBox* programChooser;
    QPushButton* addButton;
    QPushButton* addNewButton;
    QWidget* listPanel;
    QListWidget* updatesList;
    QWidget* versionPanel;
    QLabel* versionCaption;
    QLabel* versionLabel;
    SpinButton* versionSpin;
    QPushButton* updateButton;
    QPushButton* exportButton;
    QPushButton* closeButton;
    QMenu* entryMenu;
    QAction* deleteAction;
    QAction* deleteAllAction;
    QTimer* versionControlsTimer;
    // The publisher's private key: in the administrator's own configuration folder.
    QString signingKeyFile;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildUpdatePathBox();
    void buildUpdateVersionBox();
    void buildBottomPanel();
    void connectHandlers();

    std::array<QWidget*, 4> versionControls() const;
    int selectedEntry() const; // -1 when no entry is selected
    void appendEntry(const QString& text, bool checked);
    void stepShownVersion(int step);

    UpdaterState& state_;
};

// The console while it is open; nullptr otherwise.
extern AdminConsole* shownAdminConsole;
