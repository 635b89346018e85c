#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
struct UpdaterState;

// "Set Update Location": the update folder, chosen with the folder browser, or the address of
// a web server, typed in. A chosen folder becomes the update folder at once; "Close" writes
// what the field holds to "updater.conf".
class UpdateLocationDialog : public QDialog {
    Q_OBJECT

public:
    explicit UpdateLocationDialog(UpdaterState& state);

    QLineEdit* folderEdit;
    QPushButton* selectButton; // "Select"
    QPushButton* closeButton; // "Close"

    void clearFolder();
    void selectFolder();
    void saveAndClose();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeControls();

    UpdaterState& state_;
};
