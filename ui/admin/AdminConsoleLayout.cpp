/*
 * Builds the console's widgets and wires them to the handlers in AdminConsole.cpp. The constructor
 * runs three builders that create the update-path box, the update-version box (program chooser,
 * entry list and its context menu) and the bottom panel, each setting the public member pointers
 * the handlers use. It then stacks the two boxes above the bottom panel, sets the tab order and
 * connects the signals. The builders must run before the layout and the connections, since both
 * read the pointers they set. A 100 ms timer, started last, keeps the version controls visible
 * only while an entry is selected.
 */
#include "ui/admin/AdminConsole.h"

#include "store/SigningKeyFile.h"

#include "ui/common/DoubleBorderGroupBox.h"
#include "ui/common/FormFont.h"
#include "ui/common/SpinButton.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// The console's controls: where they sit, how they follow the window's size, what they
// start with, and which handler each event runs.

namespace {

// Every button gets the given width and a fixed height of 25 pixels, so it never stretches with
// the window.
QPushButton* button(const QString& caption, int width, QWidget* parent)
{
    auto* pushButton = new QPushButton(caption, parent);
    pushButton->setAutoDefault(false); // Enter presses no button; on the version arrows it sets the version
    pushButton->setFixedSize(width, 25);
    return pushButton;
}

// Callers choose the left, top and right margins; the bottom margin is always 0, widgets sit 6
// pixels apart, and they align to the top unless the caller overrides it.
QHBoxLayout* rowLayout(QWidget* parent, int left, int top, int right)
{
    auto* layout = new QHBoxLayout(parent);
    layout->setContentsMargins(left, top, right, 0);
    layout->setSpacing(6);
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

// The version controls come and go with the selection; the buttons beside them stay put.
void keepPlaceWhenHidden(QWidget* widget)
{
    QSizePolicy policy = widget->sizePolicy();
    // Without this, hiding the version controls would let the layout hand their width to the rest
    // of the row, and "Export" would slide left each time the selection is cleared.
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

} // namespace

AdminConsole::AdminConsole(UpdaterState& state, QWidget* parent)
    : QDialog(parent), signingKeyFile(signingKeyFileName()), state_(state)
{
    setWindowTitle(QStringLiteral("Admin Console"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setFont(formFont(11));
    resize(583, 320);

    buildUpdatePathBox();
    buildUpdateVersionBox();
    buildBottomPanel();

    auto* boxes = new QVBoxLayout;
    boxes->setContentsMargins(3, 3, 3, 3);
    boxes->setSpacing(6);
    boxes->addWidget(updatePathGroup);
    // The stretch factor of 1 gives all extra height to the version group, since the path group's
    // height is fixed at 54.
    boxes->addWidget(updateVersionGroup, 1);
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->addLayout(boxes, 1);
    window->addWidget(versionPanel);

    // The chain follows the rows from top to bottom; in the bottom panel "Close" comes before
    // "Export", then the version arrows and "Update".
    setTabOrder(updateFolderEdit, selectFolderButton);
    setTabOrder(selectFolderButton, signingKeyButton);
    setTabOrder(signingKeyButton, fleetButton);
    setTabOrder(fleetButton, programChooser);
    setTabOrder(programChooser, addNewButton);
    setTabOrder(addNewButton, addButton);
    setTabOrder(addButton, updatesList);
    setTabOrder(updatesList, closeButton);
    setTabOrder(closeButton, exportButton);
    setTabOrder(exportButton, versionSpin);
    setTabOrder(versionSpin, updateButton);

    // Created before connectHandlers, which connects its timeout; parented to the console so it is
    // deleted with it.
    versionControlsTimer = new QTimer(this);
    versionControlsTimer->setInterval(100);
    connectHandlers();
    resetShownVersion();
    showVersionControls(); // no entry is selected yet: start without the version controls
    // Started only after the first call, so polling begins with the controls already in the right
    // state.
    versionControlsTimer->start();
}

void AdminConsole::buildUpdatePathBox()
{
    updatePathGroup = new DoubleBorderGroupBox(QStringLiteral(" Update path "), this);
    updatePathGroup->setFixedHeight(54);
    updateFolderEdit = new QLineEdit(updatePathGroup);
    updateFolderEdit->setFixedHeight(19);
    updateFolderEdit->setAccessibleName(updatePathGroup->accessibleName());
    selectFolderButton = button(QStringLiteral("Select"), 75, updatePathGroup);
    signingKeyButton = button(QStringLiteral("Signing Key"), 75, updatePathGroup);
    fleetButton = button(QStringLiteral("Fleet"), 75, updatePathGroup);
    auto* row = rowLayout(updatePathGroup, 13, 6, 11);
    // Overrides the top alignment from rowLayout so the row sits centred in the fixed 54-pixel
    // box.
    row->setAlignment(Qt::AlignVCenter);
    row->addWidget(updateFolderEdit, 1);
    row->addWidget(selectFolderButton);
    row->addWidget(signingKeyButton);
    row->addWidget(fleetButton);
}

void AdminConsole::buildUpdateVersionBox()
{
    updateVersionGroup = new DoubleBorderGroupBox(QStringLiteral(" Update Version "), this);

    programPanel = new QWidget(updateVersionGroup);
    programPanel->setFixedHeight(41);
    programChooser = new QComboBox(programPanel); // a drop-down list: choice only, no typing
    programChooser->setFont(formFont(13));
    programChooser->setFixedHeight(24);
    programChooser->setAccessibleName(QStringLiteral("Program"));
    addButton = button(QStringLiteral("Add"), 75, programPanel);
    addNewButton = button(QStringLiteral("Add New"), 75, programPanel);
    auto* choice = rowLayout(programPanel, 16, 8, 11);
    choice->addWidget(programChooser, 1);
    choice->addWidget(addButton);
    choice->addWidget(addNewButton);

    listPanel = new QWidget(updateVersionGroup);
    updatesList = new QListWidget(listPanel);
    // With single selection, selectedEntry can read just the first selected item.
    updatesList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows keep the order in which appendEntry adds them.
    updatesList->setSortingEnabled(false);
    // Makes the list emit customContextMenuRequested, which connectHandlers turns into a popup of
    // entryMenu.
    updatesList->setContextMenuPolicy(Qt::CustomContextMenu);
    updatesList->setAccessibleName(updateVersionGroup->accessibleName());
    auto* list = new QVBoxLayout(listPanel);
    list->setContentsMargins(1, 1, 1, 1);
    list->addWidget(updatesList);

    entryMenu = new QMenu(this);
    deleteAction = entryMenu->addAction(QStringLiteral("Delete"));
    deleteAllAction = entryMenu->addAction(QStringLiteral("Delete All"));

    auto* box = new QVBoxLayout(updateVersionGroup);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(programPanel);
    box->addWidget(listPanel, 1);
}

void AdminConsole::buildBottomPanel()
{
    versionPanel = new QWidget(this);
    versionPanel->setFixedHeight(36);
    versionCaption = new QLabel(QStringLiteral("Version:"), versionPanel);
    versionCaption->setMinimumWidth(39); // wider when the font is
    versionCaption->setFixedHeight(25);
    versionLabel = new QLabel(versionPanel);
    versionLabel->setMinimumWidth(31);
    versionLabel->setFixedHeight(25);
    versionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    versionSpin = new SpinButton(versionPanel);
    versionSpin->setFixedSize(20, 25);
    versionSpin->setAccessibleName(QStringLiteral("Version"));
    updateButton = button(QStringLiteral("Update"), 53, versionPanel);
    exportButton = button(QStringLiteral("Export Update Version File"), 165, versionPanel);
    closeButton = button(QStringLiteral("Close"), 75, versionPanel);
    // The same array drives showVersionControls, so every control that is hidden also keeps its
    // place.
    for (QWidget* versionControl : versionControls())
        keepPlaceWhenHidden(versionControl);

    auto* row = rowLayout(versionPanel, 8, 3, 17);
    row->addWidget(versionCaption);
    row->addWidget(versionLabel);
    row->addWidget(versionSpin);
    row->addWidget(updateButton);
    // The fixed gap works out to 320 - 169 - 12 = 139 pixels whatever the window's width.
    row->addSpacing(320 - (116 + 53) - 2 * 6); // "Export" keeps its place at the left
    row->addWidget(exportButton);
    row->addStretch(1);                         // "Close" keeps its distance to the right edge
    row->addWidget(closeButton);
}

void AdminConsole::connectHandlers()
{
    // Each handler wraps its work in guarded, so an error raised in a click does not escape the
    // slot.
    connect(selectFolderButton, &QPushButton::clicked, this, &AdminConsole::selectExportFolder);
    connect(signingKeyButton, &QPushButton::clicked, this, &AdminConsole::showSigningKey);
    connect(fleetButton, &QPushButton::clicked, this, &AdminConsole::showFleet);
    connect(addNewButton, &QPushButton::clicked, this, &AdminConsole::addNew);
    connect(addButton, &QPushButton::clicked, this, &AdminConsole::addRegistered);
    connect(closeButton, &QPushButton::clicked, this, &AdminConsole::closeConsole);
    connect(exportButton, &QPushButton::clicked, this, &AdminConsole::exportUpdateList);
    connect(updateButton, &QPushButton::clicked, this, &AdminConsole::setEntryVersion);
    // A click on an entry, and a move of the selection with the keyboard; changes the
    // console makes itself block these signals.
    connect(updatesList, &QListWidget::itemClicked, this, &AdminConsole::showSelectedVersion);
    // Both signals are needed: a click on the entry that is already current changes no row, and a
    // keyboard move emits no click.
    connect(updatesList, &QListWidget::currentRowChanged, this, &AdminConsole::showSelectedVersion);
    connect(updatesList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { entryMenu->popup(updatesList->viewport()->mapToGlobal(at)); });
    connect(deleteAction, &QAction::triggered, this, &AdminConsole::deleteEntry);
    connect(deleteAllAction, &QAction::triggered, this, &AdminConsole::deleteAllEntries);
    connect(versionSpin, &SpinButton::upClicked, this, &AdminConsole::raiseShownVersion);
    connect(versionSpin, &SpinButton::downClicked, this, &AdminConsole::lowerShownVersion);
    connect(versionSpin, &SpinButton::confirmed, updateButton, &QPushButton::click); // "Update" the version shown
    // Each tick re-checks the selection and shows or hides the four version controls.
    connect(versionControlsTimer, &QTimer::timeout, this, &AdminConsole::showVersionControls);
}

// Shared by buildBottomPanel and showVersionControls: a control added here is both kept in place
// and shown or hidden with the selection.
std::array<QWidget*, 4> AdminConsole::versionControls() const { return {versionCaption, versionLabel, versionSpin, updateButton}; }
