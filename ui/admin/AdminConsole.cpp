#include "ui/admin/AdminConsole.h"

#include "engine/ManifestBuilder.h"
#include "engine/PublicationSigning.h"
#include "engine/SigningTurn.h"
#include "platform/BusyRetry.h"
#include "store/PathRules.h"
#include "store/ProgramName.h"
#include "store/RecordStores.h"
#include "store/RecordText.h"
#include "store/Settings.h"
#include "store/UpdateLocation.h"
#include "ui/admin/ExecutableChoice.h"
#include "ui/admin/FleetDialog.h"
#include "ui/admin/SigningKeyDialog.h"
#include "ui/admin/UpdateListEdits.h"
#include "ui/common/BusyWhile.h"
#include "ui/common/ErrorGuard.h"
#include "ui/common/Prompts.h"

#include <QComboBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

#include <stdexcept>

AdminConsole* shownAdminConsole = nullptr;

namespace {

// How long an export waits for readers to let go of "update.conf" before it reports it busy.
constexpr std::chrono::milliseconds ExportRetryFor{3000};

} // namespace

void AdminConsole::resetShownVersion() { versionLabel->setText(QStringLiteral("0")); }

void AdminConsole::fillFromState()
{
    const QSignalBlocker quiet(updatesList);
    updatesList->clear();
    for (const UpdateRecord& record : state_.updates)
        appendEntry(readText(record.name), record.complete != 0);
    updateFolderEdit->setText(state_.updateFolder);
    programChooser->clear();
    for (const ProgramRecord& program : state_.programs)
        programChooser->addItem(readText(program.name));
    programChooser->insertItem(0, QStringLiteral("None Selected"));
    programChooser->setCurrentIndex(0);
}

void AdminConsole::addUpdateFor(const QString& s)
{
    UpdateRecord& record = appendUpdateRecord(state_.updates);
    const auto count = state_.updates.size();
    // Past the largest id the numbering wraps round, as 32-bit arithmetic does.
    record.id = count == 1 ? 1 : static_cast<std::int32_t>(static_cast<std::uint32_t>(state_.updates[count - 2].id) + 1u);
    const QString fileName = fileNamePart(s);
    storeText(record.name, programNameOf(fileName));
    storeText(record.path, s);
    storeText(record.version, QStringLiteral("1"));
    record.complete = 0;
}

void AdminConsole::selectExportFolder()
{
    guarded([&] {
        if (const auto folder = prompts().selectDirectory(this, updateFolderEdit->text()))
            updateFolderEdit->setText(*folder);
    });
}

void AdminConsole::addNew()
{
    guarded([&] {
        const QString executable = chooseProgramExecutable(this, KeptPath::ForInformation);
        if (executable.isEmpty())
            return;
        addUpdateFor(executable);
        programChooser->insertItem(1, readText(state_.updates.back().name));
        programChooser->setCurrentIndex(1);
        appendEntry(programChooser->currentText(), false);
    });
}

void AdminConsole::addRegistered()
{
    guarded([&] {
        if (programChooser->currentIndex() <= 0)
            return;
        const QString name = programChooser->currentText();
        appendEntry(name, false);
        appendRegisteredPrograms(state_.updates, state_.programs, name);
    });
}

void AdminConsole::closeConsole()
{
    guarded([&] { close(); });
}

void AdminConsole::exportUpdateList()
{
    guarded([&] {
        if (updateFolderEdit->text().isEmpty() || updatesList->count() == 0)
            return;
        if (!prompts().confirm(QStringLiteral("Do you wish to create the update versio file?")))
            return;
        if (isWebLocation(updateFolderEdit->text()))
            throw std::runtime_error("The update list is exported into a folder: choose the folder the web server "
                                     "serves (or one to copy to it), not the server's address.");
        // A key that cannot be used stops the export before anything is written: a list
        // replaced without its signature would be refused by every client that trusts it.
        const std::optional<ed25519::KeyPair> key = loadSigningKey(signingKeyFile);
        const QString folder = withTrailingSeparator(updateFolderEdit->text());
        // A computer that takes its updates from a web server keeps doing so: the folder
        // exported into is what the server serves, not where this computer looks.
        if (!isWebLocation(state_.updateFolder)) {
            state_.updateFolder = folder;
            saveConfig(state_.settingsFolder, state_.updateFolder);
        }
        for (int row = 0; row < updatesList->count(); ++row) {
            const QListWidgetItem* entry = updatesList->item(row);
            setComplete(state_.updates, entry->text(), entry->checkState() == Qt::Checked);
        }
        // The list that is signed is the list that is written, whatever changes meanwhile.
        const std::vector<UpdateRecord> updates = state_.updates;
        // Every published file is read before the list changes, so that a file that cannot
        // be read leaves the old list and its manifest in place. Reading them all from a
        // share takes seconds a GiB: the console stays painted meanwhile.
        PublicationManifest manifest;
        BlockLists blockLists;
        QByteArray signature;
        SigningTerms terms;
        // Held until the signature is in place: a co-signer or a renewal at the same time
        // would otherwise write over it, or have its own signature written over.
        std::optional<SigningTurn> signingTurn;
        busyWhile(this, QStringLiteral("Reading the published files..."), [&] {
            if (key)
                signingTurn.emplace(folder);
            manifest = buildManifest(folder, updates, &blockLists);
            if (!key)
                return;
            terms = nextSigningTerms(folder, QDateTime::currentSecsSinceEpoch(),
                                     listExpiryDays(folderPart(signingKeyFile)), signedSerialsFolder(signingKeyFile));
            signature = listSignatureFor(updates, manifest, *key, terms);
            // Whoever may write to the folder could swap a file after it was hashed: what is
            // signed is what the folder holds once the signature exists, or nothing is.
            if (const std::optional<QString> changed = firstChange(manifest, buildManifest(folder, updates)))
                throw std::runtime_error(QStringLiteral("The published file \"%1\" changed while the list was being "
                                                        "signed; nothing was exported. Check the files in the update "
                                                        "folder and export again.")
                                             .arg(folder + *changed)
                                             .toStdString());
        });
        // A client reading the list at that moment holds it open, and a share refuses to
        // replace a file in use: such a reader lets go within milliseconds. The manifest goes
        // first, so that a web client that sees the new list finds its files listed; a
        // client that meets the new list beside the old signature sees that it names another
        // list, and reads both again a moment later. The block lists the manifest names are
        // there before it.
        platform::retryWhileBusy([&] { saveBlockLists(blockLists, folder); }, ExportRetryFor);
        platform::retryWhileBusy([&] { savePublishedManifest(manifest, folder); }, ExportRetryFor);
        platform::retryWhileBusy([&] { saveUpdateList(updates, folder); }, ExportRetryFor);
        if (key) {
            platform::retryWhileBusy([&] { saveListSignature(signature, folder); }, ExportRetryFor);
            rememberSignedSerial(signedSerialsFolder(signingKeyFile), folder, terms.serial);
        }
        // A client still updating from the list before finds the block list of a file gone,
        // and copies that file whole; the next export removes what could not go now.
        for (const std::string& problem : removeStaleBlockLists(manifest, folder))
            qWarning("%s", problem.c_str());
    });
}

void AdminConsole::showSigningKey()
{
    guarded([&] {
        SigningKeyDialog dialog(signingKeyFile, updateFolderEdit->text(), this);
        dialog.exec();
    });
}

void AdminConsole::showFleet()
{
    guarded([&] {
        FleetDialog dialog(updateFolderEdit->text(), state_.settingsFolder, this);
        dialog.exec();
    });
}

void AdminConsole::setEntryVersion()
{
    guarded([&] {
        const int row = selectedEntry();
        if (row >= 0)
            setVersionOfName(state_.updates, updatesList->item(row)->text(), versionLabel->text());
    });
}

void AdminConsole::showSelectedVersion()
{
    guarded([&] {
        const int row = selectedEntry();
        if (row < 0)
            return;
        if (const auto version = lastVersionOfName(state_.updates, updatesList->item(row)->text()))
            versionLabel->setText(*version);
    });
}

void AdminConsole::deleteEntry()
{
    guarded([&] {
        const int row = selectedEntry();
        if (row < 0 || !prompts().confirm(QStringLiteral("Do you wish to delete the selected item?")))
            return;
        removeLastOfName(state_.updates, updatesList->item(row)->text());
        const QSignalBlocker quiet(updatesList);
        delete updatesList->takeItem(row);
        updatesList->clearSelection();
        updatesList->setCurrentRow(-1);
    });
}

void AdminConsole::deleteAllEntries()
{
    guarded([&] {
        if (updatesList->count() == 0 || !prompts().confirm(QStringLiteral("Do you wish to empty the list?")))
            return;
        const QSignalBlocker quiet(updatesList);
        updatesList->clear();
        state_.updates.clear();
    });
}

void AdminConsole::raiseShownVersion()
{
    guarded([&] { versionLabel->setText(steppedVersion(versionLabel->text(), +1)); });
}

void AdminConsole::lowerShownVersion()
{
    guarded([&] { versionLabel->setText(steppedVersion(versionLabel->text(), -1)); });
}

void AdminConsole::showVersionControls()
{
    guarded([&] {
        const bool entrySelected = selectedEntry() >= 0;
        for (QWidget* versionControl : versionControls())
            versionControl->setVisible(entrySelected);
    });
}

void AdminConsole::keyPressEvent(QKeyEvent* event)
{
    // No button is the cancel button: Escape does not close the console.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

int AdminConsole::selectedEntry() const
{
    const auto selected = updatesList->selectedItems();
    return selected.isEmpty() ? -1 : updatesList->row(selected.constFirst());
}

void AdminConsole::appendEntry(const QString& text, bool checked)
{
    auto* entry = new QListWidgetItem(text, updatesList);
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
    entry->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}
