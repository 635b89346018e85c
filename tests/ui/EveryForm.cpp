/*
 * Builds one instance of every form on a prepared installation. It writes a configuration, a
 * programs list and an updates list into install_, then starts a MainWindow on them. Each dialog
 * is then built on the main window's UpdaterState, except the empty Programs dialog, which has its
 * own state. Every form is filled as in use and shown. forms() hands tests the shown windows under
 * fixed names.
 */
#include "tests/ui/EveryForm.h"

#include "tests/support/Fixtures.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/ui/main/MainWindowFixture.h"
#include "ui/admin/AdminConsole.h"
#include "ui/admin/ProgramEntryDialog.h"
#include "ui/admin/ProgramsDialog.h"
#include "ui/admin/SigningKeyDialog.h"
#include "ui/admin/UpdateLocationDialog.h"
#include "ui/main/MainWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

QString EveryForm::longFolder() { return QStringLiteral("/srv/applications/office/spreadsheet-editor/release/"); }

// prompts_ is made before any window, so a question asked while the forms start goes to the
// scripted prompts. With nothing queued, they answer No or Cancel.
EveryForm::EveryForm() : prompts_(std::make_unique<ScriptedPrompts>())
{
    install_.writeConfig(install_.updateFolder().toUtf8() + '/');
    // Program 2 is written through recordBytes so that its folder can be longFolder(). The updates
    // for programs 1 and 2 are the two that the main window finds.
    install_.writePrograms(programRecord(1, "Tool", "1") +
                           recordBytes(2, "Spreadsheet", longFolder().toUtf8(), "4") +
                           programRecord(3, "Mail", "7"));
    install_.writeUpdates(updateRecord(1, "Tool", "2") + updateRecord(2, "Spreadsheet", "5"));

    main_ = std::make_unique<MainWindow>(install_.executable());
    // The 24-hour interval keeps the window from hiding itself while waitForStartUp waits.
    // Stopping the timer afterwards keeps the window on screen for the tests.
    main_->hideAfterStartTimer->start(std::chrono::hours(24));
    waitForStartUp(*main_);
    main_->hideAfterStartTimer->stop();
    UpdaterState& state = main_->state();
    // Settings go to the install folder, so dialogs that save write there.
    state.settingsFolder = install_.appFile(QString());

    programs_ = std::make_unique<ProgramsDialog>(state);
    programs_->fillGrid();
    programs_->showTotals();

    // noPrograms_ shares only the settings folder, so this dialog shows an empty grid.
    noPrograms_.settingsFolder = state.settingsFolder;
    emptyPrograms_ = std::make_unique<ProgramsDialog>(noPrograms_);
    emptyPrograms_->fillGrid();
    emptyPrograms_->showTotals();

    entry_ = std::make_unique<ProgramEntryDialog>(state);
    // Fills the entry dialog as it would be when editing program 2.
    entry_->idLabel->setText(QStringLiteral("2"));
    entry_->nameEdit->setText(QStringLiteral("Spreadsheet"));
    entry_->pathEdit->setText(longFolder());
    entry_->versionEdit->setText(QStringLiteral("4"));
    entry_->confirmButton->setText(QStringLiteral("Edit"));

    location_ = std::make_unique<UpdateLocationDialog>(state);
    location_->folderEdit->setText(state.updateFolder);

    console_ = std::make_unique<AdminConsole>(state);
    console_->fillFromState();
    // Selects the first update so that its version and version controls are shown.
    console_->updatesList->setCurrentRow(0);
    console_->showSelectedVersion();
    console_->showVersionControls();

    signingKey_ = std::make_unique<SigningKeyDialog>(install_.appFile(QStringLiteral("keys/signing-key.pem")),
                                                     state.updateFolder);
    // A key pair is made at once so the dialog is pictured holding a key.
    signingKey_->createKeyPair();

    // Each form must be exposed before a test grabs pictures or reads accessibility. A failed wait
    // ends the constructor early through QVERIFY.
    for (const Form& form : forms()) {
        form.widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.widget));
    }
}

// Defined here, where the forward-declared classes are complete. Members are destroyed in reverse
// order: the dialogs that use main_'s state go before main_, and prompts_ goes after every window.
EveryForm::~EveryForm() = default;

std::vector<EveryForm::Form> EveryForm::forms() const
{
    return {{QStringLiteral("main-window"), main_.get()},
            {QStringLiteral("programs-dialog"), programs_.get()},
            {QStringLiteral("programs-dialog-empty"), emptyPrograms_.get()},
            {QStringLiteral("program-entry-dialog"), entry_.get()},
            {QStringLiteral("update-location-dialog"), location_.get()},
            {QStringLiteral("admin-console"), console_.get()},
            {QStringLiteral("signing-key-dialog"), signingKey_.get()}};
}
