/*
 * Collects one program record from a chosen executable and writes it into the shared program list
 * in UpdaterState. selectExecutable fills the path field, and fillFromExecutable derives the name,
 * version and folder from it. confirmEntry builds a ProgramRecord from the four fields, then
 * either appends it or replaces an existing record, and saves the whole list before closing with
 * accept. Before the dialog runs, the caller sets the id label and, for editing, the fields, the
 * "Edit" caption and the edited position.
 */
#include "ui/admin/ProgramEntryDialog.h"

#include "engine/IntegerConversion.h"
#include "platform/FileAccess.h"
#include "store/PathRules.h"
#include "store/ProgramName.h"
#include "store/RecordStores.h"
#include "store/RecordText.h"
#include "store/Settings.h"
#include "ui/admin/ExecutableChoice.h"
#include "ui/common/ErrorGuard.h"
#include "ui/common/FormFont.h"
#include "ui/common/Prompts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

ProgramEntryDialog* shownProgramEntryDialog = nullptr;

namespace {

QPushButton* pushButton(const QString& caption, int width, int height, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setFixedSize(width, height);
    // Enter presses the button that has the focus, and the confirm button from a field.
    button->setAutoDefault(true);
    return button;
}

QLineEdit* readOnlyEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    // QLineEdit's default maximum length would cut a longer line short, so it is raised to the
    // largest int.
    edit->setMaxLength(std::numeric_limits<int>::max()); // a version file's line is shown whole
    edit->setFixedHeight(21);
    return edit;
}

QLabel* editLabel(const QString& caption, QLineEdit* edit, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setBuddy(edit);
    return label;
}

} // namespace

ProgramEntryDialog::ProgramEntryDialog(UpdaterState& state, QWidget* parent)
    : QDialog(parent), idLabel(new QLabel(this)), nameEdit(readOnlyEdit(this)), pathEdit(readOnlyEdit(this)),
      versionEdit(readOnlyEdit(this)), selectButton(pushButton(QStringLiteral("Select"), 75, 36, this)),
      cancelButton(pushButton(QStringLiteral("Cancel"), 75, 25, this)),
      confirmButton(pushButton(QStringLiteral("Add"), 75, 25, this)), state_(state)
{
    setWindowTitle(QStringLiteral("New program"));
    setWindowFlag(Qt::Tool);
    setFont(formFont(11));
    resize(352, 200);

    // The header band: the id on a strip of the fields' ground (white on a light theme) with a
    // thin outline in their text colour.
    idLabel->setObjectName(QStringLiteral("idLabel"));
    idLabel->setAlignment(Qt::AlignCenter);
    idLabel->setFont(formFont(21, true));
    idLabel->setFixedHeight(33);
    idLabel->setAutoFillBackground(true);
    idLabel->setBackgroundRole(QPalette::Base);
    idLabel->setForegroundRole(QPalette::Text);
    idLabel->setFrameStyle(QFrame::Box | QFrame::Plain);
    idLabel->setLineWidth(1);

    auto* fields = new QGridLayout;
    fields->setContentsMargins(16, 8, 14, 0);
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(2);
    fields->addWidget(editLabel(QStringLiteral("ProgramName:"), nameEdit, this), 0, 0, 1, 2);
    fields->addWidget(nameEdit, 1, 0, 1, 2);
    fields->addWidget(editLabel(QStringLiteral("Programpath:"), pathEdit, this), 2, 0);
    fields->addWidget(pathEdit, 3, 0);
    fields->addWidget(selectButton, 2, 1, 2, 1, Qt::AlignBottom);
    fields->addWidget(editLabel(QStringLiteral("ProgramVersion:"), versionEdit, this), 4, 0, 1, 2);
    fields->addWidget(versionEdit, 5, 0, 1, 2);
    fields->setRowMinimumHeight(2, 19);
    fields->setRowMinimumHeight(4, 19);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 14, 8);
    buttons->addStretch();
    buttons->addWidget(confirmButton);
    buttons->addWidget(cancelButton);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    form->addWidget(idLabel);
    form->addLayout(fields);
    form->addStretch();
    form->addLayout(buttons);

    setTabOrder(nameEdit, pathEdit);
    setTabOrder(pathEdit, selectButton);
    setTabOrder(selectButton, versionEdit);
    setTabOrder(versionEdit, cancelButton);
    setTabOrder(cancelButton, confirmButton);

    // The confirm button is the dialog's default, so Enter in a read-only field confirms.
    confirmButton->setDefault(true);

    connect(selectButton, &QPushButton::clicked, this, &ProgramEntryDialog::selectExecutable);
    connect(cancelButton, &QPushButton::clicked, this, &ProgramEntryDialog::cancelEntry);
    connect(confirmButton, &QPushButton::clicked, this, &ProgramEntryDialog::confirmEntry);
}

void ProgramEntryDialog::selectExecutable()
{
    guarded([&] {
        // An empty result means the choice was cancelled; the fields then stay as they were.
        const QString executable = chooseProgramExecutable(this, KeptPath::ProgramFolder);
        if (executable.isEmpty())
            return;
        pathEdit->setText(executable);
        fillFromExecutable();
    });
}

void ProgramEntryDialog::fillFromExecutable()
{
    // pathEdit still holds the executable's full path here, and the last line replaces it with the
    // folder, so the steps must run in this order.
    const QString path = pathEdit->text();
    nameEdit->setText(programNameOf(fileNamePart(path)));

    // An existing version file is read; otherwise one is created and the version starts at "1".
    if (platform::fileExists(systemPath(versionFileName(path)))) {
        versionEdit->setText(readVersionInfo(path));
    } else {
        createVersionInfo(path);
        versionEdit->setText(QStringLiteral("1"));
    }
    pathEdit->setText(folderPart(path));
}

void ProgramEntryDialog::cancelEntry() { reject(); }

void ProgramEntryDialog::confirmEntry()
{
    guarded([&] {
        const QString mode = confirmButton->text();
        // Any caption other than "Add" or "Edit" does nothing.
        if (mode != u"Add" && mode != u"Edit")
            return;
        const ProgramRecord record = enteredRecord();
        std::vector<ProgramRecord>& programs = state_.programs;

        // The list changes only together with "programs.conf": a failed save puts the list
        // back, so that pressing the button again does not enter the program twice.
        const std::vector<ProgramRecord> before = programs;
        if (mode == u"Add") {
            programs.push_back(record);
        } else {
            // Edit replaces the record found by recordToReplace; if none matches, a warning is
            // shown and the list is not touched.
            const int index = recordToReplace(record.id);
            if (index < 0) {
                prompts().message(QStringLiteral("Cant find this entry in the database"), MessageKind::Warning);
                return;
            }
            programs[static_cast<std::size_t>(index)] = record;
        }
        try {
            savePrograms(programs, state_.settingsFolder);
        } catch (...) {
            programs = before;
            // The exception is rethrown after the list is restored, so accept is skipped and the
            // dialog stays open.
            throw;
        }
        accept();
    });
}

ProgramRecord ProgramEntryDialog::enteredRecord() const
{
    ProgramRecord record = zeroRecord<ProgramRecord>();
    // The id is read back from the label text the caller set.
    record.id = toInteger(idLabel->text());
    storeText(record.name, nameEdit->text());
    storeText(record.path, pathEdit->text());
    storeText(record.version, versionEdit->text());
    return record;
}

int ProgramEntryDialog::recordToReplace(std::int32_t id) const
{
    // Without a recorded position, the last record with this id is replaced.
    if (!editedPosition_)
        return lastIndexOfId(state_.programs, id);
    const std::size_t position = *editedPosition_;
    // The position counts only while the record there still has this id; otherwise the result is
    // -1, e.g. when the list has changed in the meantime.
    if (position < state_.programs.size() && state_.programs[position].id == id)
        return static_cast<int>(position);
    return -1;
}

int lastIndexOfId(const std::vector<ProgramRecord>& programs, std::int32_t id)
{
    // Scans the whole list and keeps the last hit: for ids 3, 5, 3, looking up id 3 gives 2, and
    // no hit gives -1.
    int result = -1;
    for (std::size_t i = 0; i < programs.size(); ++i)
        if (programs[i].id == id)
            result = static_cast<int>(i);
    return result;
}
