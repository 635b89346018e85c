/*
 * Edits the update location in one text field: Select browses for a folder and sets
 * state_.updateFolder at once, and Close checks a typed web address, stores the kept location in
 * state and writes it with saveConfig before accepting. Both buttons run through guarded, so a
 * thrown problem leaves the dialog open. Controls are placed by hand on every resize to keep their
 * design-time margins.
 */
#include "ui/admin/UpdateLocationDialog.h"

#include "store/PathRules.h"
#include "store/Settings.h"
#include "store/UpdateLocation.h"
#include "ui/common/ErrorGuard.h"
#include "ui/common/FormFont.h"
#include "ui/common/Prompts.h"
#include "ui/main/UpdaterState.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <stdexcept>

namespace {

constexpr int DesignWidth = 447;
constexpr int DesignHeight = 85;

} // namespace

UpdateLocationDialog::UpdateLocationDialog(UpdaterState& state) : state_(state)
{
    setObjectName(QStringLiteral("dialog"));
    setWindowTitle(QStringLiteral("Set Update Location"));
    // A tool window with a title and a close box but no minimize or maximize buttons.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);
    setFont(formFont(11));
    resize(DesignWidth, DesignHeight);

    folderEdit = new QLineEdit(this);
    folderEdit->setObjectName(QStringLiteral("folderEdit"));
    // A folder is chosen with "Select"; a web server's address is typed in.
    folderEdit->setPlaceholderText(QStringLiteral("A folder, or an http:// or https:// address"));
    folderEdit->setFont(formFont(13));
    folderEdit->setAccessibleName(QStringLiteral("Update location"));
    selectButton = new QPushButton(QStringLiteral("Select"), this);
    selectButton->setObjectName(QStringLiteral("selectButton"));
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    // Neither is the default button: Enter does not close the dialog.
    for (QPushButton* button : {selectButton, closeButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(selectButton, &QPushButton::clicked, this, [this] { guarded([&] { selectFolder(); }); });
    connect(closeButton, &QPushButton::clicked, this, [this] { guarded([&] { saveAndClose(); }); });

    placeControls();
    // The field starts empty, so Close without typing leaves the saved location untouched.
    clearFolder();
}

void UpdateLocationDialog::clearFolder() { folderEdit->clear(); }

void UpdateLocationDialog::selectFolder()
{
    const std::optional<QString> folder = prompts().browseForFolder(this, folderEdit->text());
    if (!folder)
        return;
    folderEdit->setText(*folder);
    // Stored with a trailing separator; the config file is not written until Close.
    state_.updateFolder = withTrailingSeparator(folderEdit->text());
}

void UpdateLocationDialog::saveAndClose()
{
    const QString typed = folderEdit->text().trimmed();
    // A blank or all-space field skips saving but still closes the dialog.
    if (!typed.isEmpty()) {
        if (isWebLocation(typed)) {
            if (const std::optional<QString> problem = webLocationProblem(typed))
                throw std::runtime_error(problem->toStdString()); // stays open for a corrected address
        }
        // A web address reaches here only when webLocationProblem found nothing wrong with it.
        state_.updateFolder = keptUpdateLocation(typed);
        saveConfig(state_.settingsFolder, state_.updateFolder);
    }
    accept();
}

void UpdateLocationDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape does not close it either; the close box does.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void UpdateLocationDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeControls();
}

void UpdateLocationDialog::placeControls()
{
    // Edges anchored at design time keep their distances to the window's edges.
    // At design size: folderEdit 8, 8, 353, 24; selectButton 364, 8, 75, 25; closeButton 80, 48, 265, 25.
    const int w = width();
    const int h = height();
    // Widths follow the window: at width 600 the field is 506 wide and Select starts at 517, still
    // 8 pixels from the right edge; Close keeps 80 pixels on the left, 102 on the right and 12
    // below it.
    folderEdit->setGeometry(8, 8, w - 8 - 86, 24);
    selectButton->setGeometry(w - 83, 8, 75, 25);
    closeButton->setGeometry(80, h - 37, w - 80 - 102, 25);
}
