/*
 * Drives AdminConsole directly rather than opening it modally. Each test fills an UpdaterState
 * from fixture record bytes, builds the form, calls fillFromState and then calls the console's
 * slots. It then checks the bytes left in state.updates, the widgets and the ScriptedPrompts log.
 * The first group covers editing: adding executables or registered programs, versions, deleting,
 * choosing the folder and keys. The export group covers exportUpdateList, which writes
 * updater.conf, update.manifest and update.conf, plus update.sig when a signing key exists, and
 * its refusals. The last tests drive SigningKeyDialog and its KeyListPanel for keys, key lists and
 * expiry warnings.
 */
#include "tests/support/ChildProcess.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecordLists.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/SigningFixtures.h"
#include "engine/KeyListPublishing.h"
#include "engine/ListFreshness.h"
#include "engine/PublicationCheck.h"
#include "engine/PublicationSigning.h"
#include "engine/Sha256.h"
#include "engine/SignedPublication.h"
#include "engine/SignedText.h"
#include "store/PathRules.h"
#include "store/SigningKeyFile.h"
#include "store/SigningSettings.h"
#include "store/TrustedKeys.h"
#include "ui/admin/AdminConsole.h"
#include "ui/admin/KeyListPanel.h"
#include "ui/admin/SigningKeyDialog.h"
#include "ui/common/SpinButton.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The row texts of the update list in display order; the tests compare them with the names of the
// records.
QStringList entryTexts(const AdminConsole& form)
{
    QStringList texts;
    for (int row = 0; row < form.updatesList->count(); ++row)
        texts << form.updatesList->item(row)->text();
    return texts;
}

// One bool per row, true only for Qt::Checked.
QList<bool> entryChecks(const AdminConsole& form)
{
    QList<bool> checks;
    for (int row = 0; row < form.updatesList->count(); ++row)
        checks << (form.updatesList->item(row)->checkState() == Qt::Checked);
    return checks;
}

void setChecked(AdminConsole& form, int row, bool checked)
{
    form.updatesList->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// A state whose update list holds exactly `records` (fixture bytes).
void setUpdates(UpdaterState& state, const QByteArray& records)
{
    state.updates = recordsFrom<UpdateRecord>(records);
}

// Registered programs, loaded as they would be from "programs.conf": the bytes behind the
// texts hold 'x', which a copied name or path must not carry along.
void setPrograms(UpdaterState& state, const QList<QByteArray>& nameFolderVersion)
{
    QByteArray records;
    // Reads the list as triples. The condition i + 2 < size drops an incomplete last triple, and
    // ids run 1, 2, 3 in triple order.
    for (qsizetype i = 0; i + 2 < nameFolderVersion.size(); i += 3)
        records += recordBytes(static_cast<std::int32_t>(i / 3 + 1), nameFolderVersion[i], nameFolderVersion[i + 1],
                               nameFolderVersion[i + 2], 0, 'x');
    state.programs = recordsFrom<ProgramRecord>(records);
}

// Compared word for word with the confirmation prompt, spelling included.
const QString ExportQuestion = QStringLiteral("Do you wish to create the update versio file?");

} // namespace

class AdminConsoleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void opensWithEveryRecordAsAnEntry();
    void addNewAppendsTheExecutable_data();
    void addNewAppendsTheExecutable();
    void addNewCancelledChangesNothing();
    void addAppendsRegisteredPrograms_data();
    void addAppendsRegisteredPrograms();
    void addForANameNoProgramHasAddsTheEntryOnly();
    void addStopsAtAVersionThatIsNotAnInteger();
    void selectingAndUpdateFollowTheName();
    void spinButtonCountsWithoutBounds_data();
    void spinButtonCountsWithoutBounds();
    void deleteRemovesTheLastRecordOfTheName_data();
    void deleteRemovesTheLastRecordOfTheName();
    void deleteAllEmptiesTheList_data();
    void deleteAllEmptiesTheList();
    void selectTakesTheChosenFolder_data();
    void selectTakesTheChosenFolder();
    void versionControlsFollowTheSelection();
    void enterAndEscapeDoNotClose();
    void enterOnTheVersionArrowsUpdatesTheEntry();

    void exportWritesSettingsThenTheList();
    void exportDoesNothingUnlessAskedAndConfirmed_data();
    void exportDoesNothingUnlessAskedAndConfirmed();
    void exportToAFolderThatCannotBeWritten_data();
    void exportToAFolderThatCannotBeWritten();
    void exportRefusedKeepsTheOldList();
    void exportRefusesNamesUpdaterKeepsForItself();
    void exportIntoAWebAddressIsRefused();
    void exportWithASigningKeySignsTheListAndItsFiles();
    void exportWithAKeyOthersMayReadWritesNothing();
    void theConsoleStaysAliveWhileFilesAreSigned();
    void signingKeyDialogCreatesAndSavesTheKey();
    void exportRaisesTheSerialWhateverTheShareHolds();
    void keyListOperations_data();
    void keyListOperations();
    void signingKeyDialogWarnsOfAnExpiringList();

private:
    QTemporaryDir config_;
};

// Runs once before every slot, so each AdminConsole built later sees this environment. The form's
// default signingKeyFile, checked in exportWithASigningKeySignsTheListAndItsFiles, lies under the
// configuration folder set here.
void AdminConsoleTest::initTestCase()
{
    // Record texts in the Western code page, whatever the machine's locale.
    qputenv("LC_ALL", "C");
    // The administrator's own configuration folder, where the signing key is kept.
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    ::chmod(QFile::encodeName(config_.path()).constData(), 0755); // a test as nobody looks in it too
}

void AdminConsoleTest::opensWithEveryRecordAsAnEntry()
{
    ScriptedPrompts scripted;
    UpdaterState state;
    setUpdates(state, recordBytes(1, "Tool", "/a/", "3") + recordBytes(2, "Editor", "/b/", "4", 1) +
                          recordBytes(3, "Viewer", "/c/", "5"));
    setPrograms(state, {"Tool", "/apps/Tool/", "3", "Viewer", "/apps/V1/", "1", "Viewer", "/apps/V2/", "2"});
    state.updateFolder = QStringLiteral("/srv/updates/");

    AdminConsole form(state);
    form.fillFromState();

    QCOMPARE(form.windowTitle(), QStringLiteral("Admin Console"));
    QCOMPARE(entryTexts(form), (QStringList{"Tool", "Editor", "Viewer"}));
    QCOMPARE(entryChecks(form), (QList<bool>{false, true, false}));
    QCOMPARE(form.updateFolderEdit->text(), QStringLiteral("/srv/updates/"));
    QStringList choices;
    for (int i = 0; i < form.programChooser->count(); ++i)
        choices << form.programChooser->itemText(i);
    // The chooser has one item per registered program record after "None Selected" at index 0, so
    // the two Viewer programs appear twice.
    QCOMPARE(choices, (QStringList{"None Selected", "Tool", "Viewer", "Viewer"}));
    QCOMPARE(form.programChooser->currentIndex(), 0);
    // With no entry selected the version label shows 0.
    QCOMPARE(form.versionLabel->text(), QStringLiteral("0"));
    // Filling the form asks nothing, so the prompt log stays empty.
    QVERIFY(scripted.log.isEmpty());
}

void AdminConsoleTest::addNewAppendsTheExecutable_data()
{
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QByteArray>("appended");
    QTest::addColumn<QString>("name");

    // A new record takes the id after the last one (1 on an empty list) and version 1. Its folder
    // field holds the executable's full path, and its name is the file name without .exe.
    QTest::addRow("empty list: id 1, version 1, the full path")
        << QByteArray() << "/apps/Tool/tool.exe" << recordBytes(1, "tool", "/apps/Tool/tool.exe", "1") << "tool";
    QTest::addRow("after id 7: id 8") << recordBytes(7, "Old", "/old/", "2", 1, 'x') << "/apps/Tool/tool.exe"
                                      << recordBytes(8, "tool", "/apps/Tool/tool.exe", "1") << "tool";
    QTest::addRow("blanks in the name") << QByteArray() << "/apps/My Tool/My Tool.exe"
                                        << recordBytes(1, "My Tool", "/apps/My Tool/My Tool.exe", "1") << "My Tool";
    // Texts are stored one byte per character in the code page: ö goes in as 0xF6, and a character
    // the page lacks is written as '?'.
    QTest::addRow("non-ASCII name in the code page")
        << QByteArray() << QString::fromUtf8("/apps/T\u00f6\u00f6l.exe")
        << recordBytes(1, "T\xf6\xf6l", "/apps/T\xf6\xf6l.exe", "1") << QString::fromUtf8("T\u00f6\u00f6l");
    QTest::addRow("characters outside the code page become ?")
        << QByteArray() << QString::fromUtf8("/apps/\u5de5\u5177.exe") << recordBytes(1, "??", "/apps/??.exe", "1")
        << "??";
    // The name rule as a table of its own: ProgramNameTest.
    QTest::addRow("a program without extension: the whole file name")
        << QByteArray() << "/apps/mytool" << recordBytes(1, "mytool", "/apps/mytool", "1") << "mytool";
    QTest::addRow(".exe alone: the whole file name")
        << QByteArray() << "/apps/.exe" << recordBytes(1, ".exe", "/apps/.exe", "1") << ".exe";

    // The folder is a slash, 290 letters and a slash: 292 characters, plus tool.exe. Only the
    // first 255 characters of the path are stored, which ends inside the folder name, while the
    // name still comes from the full file name.
    const QString longFolder = QLatin1Char('/') + QString(290, u'a') + QLatin1Char('/');
    QTest::addRow("300-character path: its first 255 characters")
        << QByteArray() << longFolder + "tool.exe" << recordBytes(1, "tool", longFolder.left(255).toLatin1(), "1")
        << "tool";
}

void AdminConsoleTest::addNewAppendsTheExecutable()
{
    QFETCH(QByteArray, existing);
    QFETCH(QString, executable);
    QFETCH(QByteArray, appended);
    QFETCH(QString, name);

    ScriptedPrompts scripted;
    scripted.executableAnswers << executable;
    UpdaterState state;
    setUpdates(state, existing);
    setPrograms(state, {"Editor", "/apps/Editor/", "2"});
    AdminConsole form(state);
    form.fillFromState();

    form.addNew();

    // The existing records keep their bytes, including the 'x' filler of the "after id 7" row, and
    // exactly one record is appended.
    QCOMPARE(bytesOf(state.updates), existing + appended);
    // The new name goes in at index 1 of the chooser, ahead of the registered Editor, and becomes
    // the selected choice.
    QCOMPARE(form.programChooser->itemText(1), name);
    QCOMPARE(form.programChooser->itemText(2), QStringLiteral("Editor"));
    QCOMPARE(form.programChooser->currentIndex(), 1);
    QCOMPARE(entryTexts(form).constLast(), name);
    // A new entry starts unchecked.
    QCOMPARE(entryChecks(form).constLast(), false);
    QVERIFY(scripted.messages().isEmpty());
}

void AdminConsoleTest::addNewCancelledChangesNothing()
{
    ScriptedPrompts scripted;
    // A null answer stands for cancelling the file dialog.
    scripted.executableAnswers << QString();
    UpdaterState state;
    setUpdates(state, recordBytes(1, "Tool", "/a/", "3"));
    AdminConsole form(state);
    form.fillFromState();

    form.addNew();

    QCOMPARE(bytesOf(state.updates), recordBytes(1, "Tool", "/a/", "3"));
    // Only "None Selected" remains in the chooser: no name was added.
    QCOMPARE(form.programChooser->count(), 1);
    QCOMPARE(entryTexts(form), QStringList{"Tool"});
}

void AdminConsoleTest::addAppendsRegisteredPrograms_data()
{
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QByteArray>("appended");
    QTest::addColumn<QStringList>("newEntries");

    // Choices: 0 "None Selected", 1 Tool, 2 Editor, 3 Editor.
    QTest::addRow("None Selected does nothing") << QByteArray() << 0 << QByteArray() << QStringList();
    // A registered program's record takes the program's folder and its registered version plus
    // one, so 4 becomes 5.
    QTest::addRow("Tool of version 4: version 5 and the program's folder")
        << QByteArray() << 1 << recordBytes(1, "Tool", "/apps/Tool/", "5") << QStringList{"Tool"};
    // Unlike addNew, adding a registered program reuses the last id instead of raising it: 7 stays
    // 7, and on an empty list it is 1.
    QTest::addRow("after id 7 the id stays 7") << recordBytes(7, "Old", "/old/", "2") << 1
                                               << recordBytes(7, "Tool", "/apps/Tool/", "5") << QStringList{"Tool"};
    // Choosing either Editor adds a record for every registered program of that name, each with
    // its own folder and version plus one (2 becomes 3, 6 becomes 7), but only one list entry.
    QTest::addRow("two programs named Editor, versions 2 and 6: two records, one entry")
        << QByteArray() << 2 << recordBytes(1, "Editor", "/apps/Ed1/", "3") + recordBytes(1, "Editor", "/apps/Ed2/", "7")
        << QStringList{"Editor"};
}

void AdminConsoleTest::addAppendsRegisteredPrograms()
{
    QFETCH(QByteArray, existing);
    QFETCH(int, choice);
    QFETCH(QByteArray, appended);
    QFETCH(QStringList, newEntries);

    ScriptedPrompts scripted;
    UpdaterState state;
    setUpdates(state, existing);
    setPrograms(state, {"Tool", "/apps/Tool/", "4", "Editor", "/apps/Ed1/", "2", "Editor", "/apps/Ed2/", "6"});
    AdminConsole form(state);
    form.fillFromState();
    const QStringList entriesBefore = entryTexts(form);

    form.programChooser->setCurrentIndex(choice);
    form.addRegistered();

    QCOMPARE(bytesOf(state.updates), existing + appended);
    QCOMPARE(entryTexts(form), entriesBefore + newEntries);
    // Entries added from registered programs start unchecked.
    QVERIFY(!entryChecks(form).contains(true));
    QVERIFY(scripted.log.isEmpty());
}

void AdminConsoleTest::addForANameNoProgramHasAddsTheEntryOnly()
{
    ScriptedPrompts scripted;
    scripted.executableAnswers << QStringLiteral("/apps/New/new.exe");
    UpdaterState state;
    setPrograms(state, {"Tool", "/apps/Tool/", "4"});
    AdminConsole form(state);
    form.fillFromState();

    // After addNew, addRegistered runs with a name that no registered program carries. It appends
    // an entry but no record.
    form.addNew(); // selects "new" in the choices
    form.addRegistered();

    QCOMPARE(bytesOf(state.updates), recordBytes(1, "new", "/apps/New/new.exe", "1"));
    // Two entries of the same name: the second came from addRegistered even though it added no
    // record.
    QCOMPARE(entryTexts(form), (QStringList{"new", "new"}));
}

void AdminConsoleTest::addStopsAtAVersionThatIsNotAnInteger()
{
    ScriptedPrompts scripted;
    UpdaterState state;
    // The first Tool program has a version that cannot be read as an integer; the second has a
    // valid one.
    setPrograms(state, {"Tool", "/apps/T1/", "abc", "Tool", "/apps/T2/", "4"});
    AdminConsole form(state);
    form.fillFromState();

    form.programChooser->setCurrentIndex(1);
    form.addRegistered();

    // The conversion error is shown as a message and ends the adding; the entry for Tool has
    // already been appended.
    QCOMPARE(scripted.messages(), QStringList{"''abc'' is not a valid integer value"});
    QCOMPARE(entryTexts(form), QStringList{"Tool"});
    // The record being built stays, with an empty version; the second program gets none.
    QCOMPARE(bytesOf(state.updates), recordBytes(1, "Tool", "/apps/T1/", ""));
    // Exactly one record: the one for the failing program, which keeps /apps/T1/ as its folder and
    // has no version. The program with version 4 never gets its own record.
    QCOMPARE(state.updates.size(), std::size_t{1});
}

void AdminConsoleTest::selectingAndUpdateFollowTheName()
{
    ScriptedPrompts scripted;
    UpdaterState state;
    setUpdates(state, recordBytes(1, "Tool", "/a/", "3", 0, 'x') + recordBytes(2, "Other", "/b/", "4", 0, 'x') +
                          recordBytes(3, "Tool", "/c/", "9", 1, 'x'));
    AdminConsole form(state);
    form.fillFromState();

    // Selecting an entry shows the version of the last record with that name. Other has only
    // version 4; Tool's records hold 3 and 9, so row 0 shows 9.
    form.updatesList->setCurrentRow(1);
    QCOMPARE(form.versionLabel->text(), QStringLiteral("4"));
    form.updatesList->setCurrentRow(0);
    QCOMPARE(form.versionLabel->text(), QStringLiteral("9")); // the later record of that name

    form.versionLabel->setText(QStringLiteral("12"));
    // setEntryVersion writes the label's text into every record of the selected name, here both
    // Tool records. It leaves Other and all filler bytes untouched.
    form.setEntryVersion();

    QCOMPARE(bytesOf(state.updates), recordBytes(1, "Tool", "/a/", "12", 0, 'x') +
                                         recordBytes(2, "Other", "/b/", "4", 0, 'x') +
                                         recordBytes(3, "Tool", "/c/", "12", 1, 'x'));
    QVERIFY(scripted.log.isEmpty());
}

void AdminConsoleTest::spinButtonCountsWithoutBounds_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("messages");

    QTest::addRow("0 up twice: 1, 2") << "0" << "++" << QStringList{"1", "2"} << QStringList();
    QTest::addRow("0 down: -1") << "0" << "-" << QStringList{"-1"} << QStringList();
    // A leading $ marks hexadecimal: $10 is 16, and one click up shows 17 in decimal.
    QTest::addRow("a hexadecimal version counts on in decimal") << "$10" << "+" << QStringList{"17"} << QStringList();
    QTest::addRow("not an integer: the conversion error, the text stays")
        << "5x" << "+" << QStringList{"5x"} << QStringList{"''5x'' is not a valid integer value"};
    // At 2147483647 the step yields 2147483648, which fails the conversion. The label keeps its
    // old text instead of wrapping to the smallest integer.
    QTest::addRow("above the largest integer: an error, not a wrap to the smallest")
        << "2147483647" << "+" << QStringList{"2147483647"}
        << QStringList{"''2147483648'' is not a valid integer value"};
    QTest::addRow("below the smallest integer: an error")
        << "-2147483648" << "-" << QStringList{"-2147483648"}
        << QStringList{"''-2147483649'' is not a valid integer value"};
}

void AdminConsoleTest::spinButtonCountsWithoutBounds()
{
    QFETCH(QString, start);
    QFETCH(QString, clicks);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, messages);

    ScriptedPrompts scripted;
    UpdaterState state;
    AdminConsole form(state);
    form.versionLabel->setText(start);

    QStringList seen;
    for (const QChar click : clicks) {
        (click == u'+' ? form.versionSpin->upButton() : form.versionSpin->downButton())->click();
        seen << form.versionLabel->text();
    }
    QCOMPARE(seen, shown);
    QCOMPARE(scripted.messages(), messages);
}

void AdminConsoleTest::deleteRemovesTheLastRecordOfTheName_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QByteArray>("remaining");
    QTest::addColumn<QStringList>("entries");

    const QByteArray first = recordBytes(1, "Tool", "/a/", "3");
    const QByteArray second = recordBytes(2, "Tool", "/b/", "5");
    const QByteArray other = recordBytes(3, "Other", "/c/", "1");
    // Deleting removes the last record whose name matches the selected entry, plus that entry.
    // Tool has records with ids 1 and 2, so deleting the first Tool entry still removes id 2's
    // record.
    QTest::addRow("Yes on the first Tool: the later Tool record and the entry go")
        << 0 << true << true << first + other << QStringList{"Tool", "Other"};
    QTest::addRow("No keeps everything") << 0 << false << true << first + second + other
                                         << QStringList{"Tool", "Tool", "Other"};
    // Row -1 clears the selection, so deleteEntry returns without asking.
    QTest::addRow("nothing selected: no question") << -1 << true << false << first + second + other
                                                   << QStringList{"Tool", "Tool", "Other"};
}

void AdminConsoleTest::deleteRemovesTheLastRecordOfTheName()
{
    QFETCH(int, selected);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(QByteArray, remaining);
    QFETCH(QStringList, entries);

    ScriptedPrompts scripted;
    // Queued even when no question is expected; the log check tells whether the question was
    // asked.
    scripted.confirmAnswers << answer;
    UpdaterState state;
    setUpdates(state, recordBytes(1, "Tool", "/a/", "3") + recordBytes(2, "Tool", "/b/", "5") +
                          recordBytes(3, "Other", "/c/", "1"));
    AdminConsole form(state);
    form.fillFromState();
    form.updatesList->setCurrentRow(selected);

    form.deleteEntry();

    QCOMPARE(scripted.log.contains("confirm: Do you wish to delete the selected item?"), asked);
    QCOMPARE(bytesOf(state.updates), remaining);
    QCOMPARE(entryTexts(form), entries);
    // After a confirmed delete nothing is left selected.
    if (answer && asked)
        QVERIFY(form.updatesList->selectedItems().isEmpty());
}

void AdminConsoleTest::deleteAllEmptiesTheList_data()
{
    QTest::addColumn<QByteArray>("records");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("remaining");

    const QByteArray two = recordBytes(1, "Tool", "/a/", "3") + recordBytes(2, "Other", "/b/", "5");
    QTest::addRow("Yes empties list and records") << two << true << true << 0;
    QTest::addRow("No keeps both") << two << false << true << 2;
    // The question comes only when the list has entries; an empty list stays empty without one.
    QTest::addRow("an empty list: no question") << QByteArray() << true << false << 0;
}

void AdminConsoleTest::deleteAllEmptiesTheList()
{
    QFETCH(QByteArray, records);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(int, remaining);

    ScriptedPrompts scripted;
    scripted.confirmAnswers << answer;
    UpdaterState state;
    setUpdates(state, records);
    AdminConsole form(state);
    form.fillFromState();

    form.deleteAllEntries();

    QCOMPARE(scripted.log.contains("confirm: Do you wish to empty the list?"), asked);
    QCOMPARE(form.updatesList->count(), remaining);
    QCOMPARE(static_cast<int>(state.updates.size()), remaining);
    QCOMPARE(static_cast<int>(state.updates.size()), remaining);
}

void AdminConsoleTest::selectTakesTheChosenFolder_data()
{
    QTest::addColumn<QString>("typed");
    // An empty optional stands for cancelling the folder dialog.
    QTest::addColumn<std::optional<QString>>("chosen");
    QTest::addColumn<QString>("shown");

    QTest::addRow("starts at the typed folder, shows the chosen one as it comes")
        << "/srv/old" << std::optional<QString>("/srv/new") << "/srv/new";
    QTest::addRow("Cancel keeps the text") << "/srv/old" << std::optional<QString>() << "/srv/old";
    QTest::addRow("an empty field gives no start") << "" << std::optional<QString>("/srv/new") << "/srv/new";
}

void AdminConsoleTest::selectTakesTheChosenFolder()
{
    QFETCH(QString, typed);
    QFETCH(std::optional<QString>, chosen);
    QFETCH(QString, shown);

    ScriptedPrompts scripted;
    scripted.folderAnswers << chosen;
    UpdaterState state;
    state.updateFolder = QStringLiteral("/srv/current/");
    AdminConsole form(state);
    form.updateFolderEdit->setText(typed);

    form.selectExportFolder();

    // The dialog starts at the field's current text, even when it is empty, not at
    // state.updateFolder.
    QCOMPARE(scripted.log, QStringList{"select directory: " + typed});
    QCOMPARE(form.updateFolderEdit->text(), shown);
    QCOMPARE(state.updateFolder, QStringLiteral("/srv/current/")); // only an export changes it
}

void AdminConsoleTest::versionControlsFollowTheSelection()
{
    ScriptedPrompts scripted;
    scripted.confirmAnswers << true;
    UpdaterState state;
    setUpdates(state, recordBytes(1, "Tool", "/a/", "3"));
    AdminConsole form(state);
    form.fillFromState();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The caption, label, spin box and update button must show and hide together, following the
    // list's selection.
    const QWidgetList versionControls{form.versionCaption, form.versionLabel, form.versionSpin, form.updateButton};
    const auto shown = [&] {
        return std::all_of(versionControls.begin(), versionControls.end(), [](QWidget* w) { return w->isVisible(); });
    };
    const auto hidden = [&] {
        return std::none_of(versionControls.begin(), versionControls.end(), [](QWidget* w) { return w->isVisible(); });
    };
    QVERIFY(hidden());
    // The export button must stay at the same position while the version controls show and hide.
    const QPoint exportAt = form.exportButton->pos();

    form.updatesList->setCurrentRow(0);
    // QTRY_VERIFY runs the event loop until the condition holds or it times out, so a visibility
    // change that follows the selection can take effect.
    QTRY_VERIFY(shown());
    QCOMPARE(form.exportButton->pos(), exportAt);

    // deleteEntry asks first, answered Yes above. Removing the only entry leaves no selection, and
    // the controls hide again.
    form.deleteEntry();
    QTRY_VERIFY(hidden());
    QCOMPARE(form.exportButton->pos(), exportAt);
}

void AdminConsoleTest::enterOnTheVersionArrowsUpdatesTheEntry()
{
    ScriptedPrompts scripted;
    UpdaterState state;
    setUpdates(state, recordBytes(1, "Tool", "/a/", "3", 0, 'x'));
    AdminConsole form(state);
    form.fillFromState();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.updatesList->setCurrentRow(0);
    // Called directly as well, so the version controls are visible before any key is sent to the
    // spin box.
    form.showVersionControls();

    form.versionSpin->setFocus();
    QTest::keyClick(form.versionSpin, Qt::Key_Up);
    QCOMPARE(bytesOf(state.updates), recordBytes(1, "Tool", "/a/", "3", 0, 'x')); // shown, not yet set
    // Return on the spin box writes the shown version 4 into the record. It does not close the
    // console or reach any other button.
    QTest::keyClick(form.versionSpin, Qt::Key_Return);
    QCOMPARE(bytesOf(state.updates), recordBytes(1, "Tool", "/a/", "4", 0, 'x'));
    QVERIFY(form.isVisible());
    QVERIFY(scripted.log.isEmpty());
}

void AdminConsoleTest::enterAndEscapeDoNotClose()
{
    ScriptedPrompts scripted;
    UpdaterState state;
    AdminConsole form(state);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    form.closeButton->setFocus();
    // Neither Return nor Escape on the focused close button may close the form; only closeConsole
    // hides it.
    QTest::keyClick(form.closeButton, Qt::Key_Return);
    QTest::keyClick(form.closeButton, Qt::Key_Escape);
    QVERIFY(form.isVisible());

    form.closeConsole();
    QVERIFY(!form.isVisible());
    QVERIFY(scripted.log.isEmpty());
}

void AdminConsoleTest::exportWritesSettingsThenTheList()
{
    QTemporaryDir application, share;
    const QString folder = share.filePath(QStringLiteral("Updates"));
    QVERIFY(QDir().mkdir(folder));
    ScriptedPrompts scripted;
    scripted.confirmAnswers << true;
    UpdaterState state;
    state.settingsFolder = application.path() + QLatin1Char('/');
    // Records as read from an older "update.conf": their bytes behind the texts go back as
    // they came, and a complete byte of 2 counts as set.
    setUpdates(state, recordBytes(1, "Tool", "/a/", "5", 0, 'x') + recordBytes(2, "Tool", "/b/", "6", 1, 'y') +
                          recordBytes(3, "Other", "/c/", "2", 2, 'z') + recordBytes(4, "Viewer", "/d/", "1", 0, 'v'));
    AdminConsole form(state);
    form.fillFromState();
    form.show();
    // A complete byte of 1 or 2 both show as checked: the second Tool record holds 1 and Other
    // holds 2.
    QCOMPARE(entryChecks(form), (QList<bool>{false, true, true, false}));
    setChecked(form, 0, true);  // the later Tool entry decides for both Tool records
    setChecked(form, 1, false);
    setChecked(form, 2, false);
    setChecked(form, 3, true);
    // A record without an entry of its name keeps its flag.
    state.updates.push_back(recordsFrom<UpdateRecord>(recordBytes(5, "Lone", "/e/", "8", 2, 'w')).front());
    // Typed without a trailing separator; the export adds one before storing the folder in
    // state.updateFolder and in updater.conf.
    form.updateFolderEdit->setText(folder);

    form.exportUpdateList();

    QCOMPARE(scripted.log, QStringList{"confirm: " + ExportQuestion});
    QCOMPARE(state.updateFolder, folder + QLatin1Char('/'));
    // updater.conf holds the one folder line in Latin-1, ending in CR LF.
    QCOMPARE(readFile(application.filePath(QStringLiteral("updater.conf"))), (folder + "/\r\n").toLatin1());
    // Row 1's unchecked Tool entry sets both Tool records to 0 although row 0 is checked. Other
    // becomes 0, Viewer 1, and Lone, which has no entry, keeps its 2. The filler bytes come back
    // unchanged.
    QCOMPARE(readFile(folder + QStringLiteral("/update.conf")),
             recordBytes(1, "Tool", "/a/", "5", 0, 'x') + recordBytes(2, "Tool", "/b/", "6", 0, 'y') +
                 recordBytes(3, "Other", "/c/", "2", 0, 'z') + recordBytes(4, "Viewer", "/d/", "1", 1, 'v') +
                 recordBytes(5, "Lone", "/e/", "8", 2, 'w'));
    // Every export writes the manifest of the published subfolders too; a web server's
    // clients learn from it which files to download. None of these folders exists yet.
    QCOMPARE(entriesOf(folder), (QStringList{"update.conf", "update.manifest"}));
    const PublicationManifest manifest = PublicationManifest::parse(readFile(folder + QStringLiteral("/update.manifest")));
    // Four programs, matching the four distinct names among the five records.
    QCOMPARE(manifest.programs().size(), std::size_t(4));
    // Tool has no subfolder in the share, so the manifest lists it with an empty set of files.
    QVERIFY(manifest.filesOf("Tool") && manifest.filesOf("Tool")->empty());
    QVERIFY(form.isVisible()); // the console stays open
}

void AdminConsoleTest::exportDoesNothingUnlessAskedAndConfirmed_data()
{
    QTest::addColumn<bool>("withFolder");
    QTest::addColumn<bool>("withEntries");
    QTest::addColumn<bool>("asked");

    // An empty folder field and an empty list each end the export before the question; a No ends
    // it right after the question.
    QTest::addRow("empty folder field: no question") << false << true << false;
    QTest::addRow("empty list: no question") << true << false << false;
    QTest::addRow("No to the question") << true << true << true;
}

void AdminConsoleTest::exportDoesNothingUnlessAskedAndConfirmed()
{
    QFETCH(bool, withFolder);
    QFETCH(bool, withEntries);
    QFETCH(bool, asked);

    QTemporaryDir application, share;
    ScriptedPrompts scripted;
    scripted.confirmAnswers << false;
    UpdaterState state;
    state.settingsFolder = application.path() + QLatin1Char('/');
    state.updateFolder = QStringLiteral("/srv/current/");
    if (withEntries)
        setUpdates(state, recordBytes(1, "Tool", "/a/", "5"));
    AdminConsole form(state);
    form.fillFromState();
    form.updateFolderEdit->setText(withFolder ? share.path() : QString());

    form.exportUpdateList();

    QCOMPARE(scripted.log, asked ? QStringList{"confirm: " + ExportQuestion} : QStringList());
    // However the export stops, updateFolder keeps its value and neither folder gets a file.
    QCOMPARE(state.updateFolder, QStringLiteral("/srv/current/"));
    QVERIFY(entriesOf(application.path()).isEmpty());
    QVERIFY(entriesOf(share.path()).isEmpty());
}

void AdminConsoleTest::exportToAFolderThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("folderBelowShare"); // the share's path and '/' go before it
    QTest::addColumn<int>("code");

    QTest::addRow("a path through a regular file") << "file/Updates" << 20; // ENOTDIR
    QTest::addRow("a folder that does not exist") << "missing/Updates" << 2; // ENOENT
    QTest::addRow("a 300-character folder") << QString(300, u'a') << 3;
}

void AdminConsoleTest::exportToAFolderThatCannotBeWritten()
{
    QFETCH(QString, folderBelowShare);
    QFETCH(int, code);

    QTemporaryDir application, share;
    writeFile(share.filePath(QStringLiteral("file")), "not a folder");
    // The whole path is cut to 300 characters, so in the long row the folder name is shorter than
    // the 300 letters of the data.
    const QString folder = (share.path() + QLatin1Char('/') + folderBelowShare).left(300);
    ScriptedPrompts scripted;
    scripted.confirmAnswers << true;
    UpdaterState state;
    state.settingsFolder = application.path() + QLatin1Char('/');
    setUpdates(state, recordBytes(1, "Tool", "/a/", "5"));
    AdminConsole form(state);
    form.fillFromState();
    form.show();
    // Checked so that the test can see the check reach the record in memory (complete 1) even
    // though no file gets written.
    setChecked(form, 0, true);
    form.updateFolderEdit->setText(folder);

    form.exportUpdateList();

    // "updater.conf" comes first and already names the folder; the check marks are in
    // memory; nothing could be written there (the manifest, read and written before the
    // list, says so first), and the console stays open.
    QCOMPARE(scripted.messages().size(), 1);
    const QString message = scripted.messages().constFirst();
    QVERIFY2(message.contains(folder + QLatin1Char('/')), qPrintable(message));
    // The message names the folder with its added separator and ends with the code given by the
    // row.
    QVERIFY2(message.endsWith(QStringLiteral("(I/O error %1)").arg(code)), qPrintable(message));
    QCOMPARE(state.updateFolder, folder + QLatin1Char('/'));
    QCOMPARE(readFile(application.filePath(QStringLiteral("updater.conf"))), (folder + "/\r\n").toLatin1());
    QCOMPARE(state.updates.front().complete, std::uint8_t{1});
    // The share still holds only the regular file made above; no folder was created along the way.
    QCOMPARE(entriesOf(share.path()), QStringList{"file"});
    QVERIFY(form.isVisible());
}

// A web server cannot be written to: the console exports into the folder it serves, and a
// computer that takes its updates from the server goes on doing so.
void AdminConsoleTest::exportIntoAWebAddressIsRefused()
{
    QTemporaryDir application, share;
    ScriptedPrompts scripted;
    // Two Yes answers, one for each export call below.
    scripted.confirmAnswers << true << true;
    UpdaterState state;
    state.settingsFolder = application.path() + QLatin1Char('/');
    // A web address as the update folder: fillFromState copies it into the field unchanged, as the
    // next check shows.
    state.updateFolder = QStringLiteral("https://updates.example.com/tools/");
    setUpdates(state, recordBytes(1, "Tool", "/a/", "5"));
    AdminConsole form(state);
    form.fillFromState();
    QCOMPARE(form.updateFolderEdit->text(), state.updateFolder);

    form.exportUpdateList();
    QCOMPARE(scripted.messages().size(), 1);
    // Exporting to the web address is refused with one message, before updater.conf is written.
    QVERIFY2(scripted.messages()[0].contains("exported into a folder"), qPrintable(scripted.messages()[0]));
    QVERIFY(entriesOf(application.path()).isEmpty());

    form.updateFolderEdit->setText(share.path());
    form.exportUpdateList();
    // The second export, into a local folder, adds no message and writes the list and the manifest
    // there.
    QCOMPARE(scripted.messages().size(), 1);
    QCOMPARE(entriesOf(share.path()), (QStringList{"update.conf", "update.manifest"}));
    // The state keeps the web address, and no updater.conf appears in the settings folder.
    QCOMPARE(state.updateFolder, QStringLiteral("https://updates.example.com/tools/"));
    QVERIFY(entriesOf(application.path()).isEmpty());
}

void AdminConsoleTest::exportRefusedKeepsTheOldList()
{
    // The update folder belongs to root and may only be read by others; the export runs as
    // nobody, who may write the executable's folder.
    QTemporaryDir application, share;
    // In Qt's permission flags, 0x7777 gives every class of user full access to the settings
    // folder. 0x7755 leaves group and others only read and execute on the share.
    QVERIFY(QFile::setPermissions(application.path(), QFile::Permissions(0x7777)));
    QVERIFY(QFile::setPermissions(share.path(), QFile::Permissions(0x7755)));
    // An older list with a different version and flag, so any overwrite would show in the byte
    // comparison below.
    const QByteArray oldList = recordBytes(1, "Tool", "/a/", "4", 1, 'x');
    const QString oldFile = share.filePath(QStringLiteral("update.conf"));
    writeFile(oldFile, oldList);
    ScriptedPrompts scripted;
    scripted.confirmAnswers << true;
    UpdaterState state;
    state.settingsFolder = application.path() + QLatin1Char('/');
    setUpdates(state, recordBytes(1, "Tool", "/a/", "5") + recordBytes(2, "Other", "/b/", "2"));
    AdminConsole form(state);
    form.fillFromState();
    form.updateFolderEdit->setText(share.path());

    const QString shownFile = application.filePath(QStringLiteral("shown.txt"));
    // runInChild runs the lambda in another process under the given ChildLimits; the test then
    // requires status 0.
    ChildLimits asNobody;
    asNobody.asNobody = true;
    const int status = runInChild(
        [&] {
            form.exportUpdateList();
            // The messages go to a file because the ScriptedPrompts log lives in the child process
            // and is lost when the child ends.
            QFile shown(shownFile);
            if (!shown.open(QIODevice::WriteOnly) || shown.write(scripted.messages().join('\n').toUtf8()) < 0)
                throw std::runtime_error("cannot record the messages");
        },
        asNobody);

    QCOMPARE(status, 0);
    const QString message = QString::fromUtf8(readFile(shownFile));
    QVERIFY2(message.contains(share.filePath(QStringLiteral("update.manifest"))) &&
                 message.endsWith(QStringLiteral("(I/O error 13)")),
             qPrintable(message));
    // The old list survives byte for byte and no manifest appeared. updater.conf, in the writable
    // settings folder, was still written with the share's path.
    QCOMPARE(readFile(oldFile), oldList);
    QCOMPARE(entriesOf(share.path()), QStringList{"update.conf"});
    QCOMPARE(readFile(application.filePath(QStringLiteral("updater.conf"))), (share.path() + "/\r\n").toLatin1());
}

// A published file named as Updater's own (a journal, a temporary) would be taken for one of
// them by every client: the export names it and publishes nothing.
void AdminConsoleTest::exportRefusesNamesUpdaterKeepsForItself()
{
    QTemporaryDir application, share;
    // A program folder holding a real file and one whose name matches the pattern of Updater's
    // journals; the checked Tool entry makes the export publish this folder.
    QVERIFY(QDir().mkpath(share.filePath(QStringLiteral("Tool"))));
    writeFile(share.filePath(QStringLiteral("Tool/Tool.exe")), "program");
    writeFile(share.filePath(QStringLiteral("Tool/.Updater.0123456789abcdef.journal")), "not a journal");
    ScriptedPrompts scripted;
    scripted.confirmAnswers << true;
    UpdaterState state;
    state.settingsFolder = application.path() + QLatin1Char('/');
    setUpdates(state, recordBytes(1, "Tool", "/a/", "5"));
    AdminConsole form(state);
    form.fillFromState();
    setChecked(form, 0, true);
    form.updateFolderEdit->setText(share.path());

    form.exportUpdateList();
    QCOMPARE(scripted.messages().size(), 1);
    const QString message = scripted.messages().constFirst();
    QVERIFY2(message.contains(QStringLiteral(".Updater.0123456789abcdef.journal\" bears a name Updater keeps")),
             qPrintable(message));
    // The refusal comes before anything is written: the share holds only the Tool folder made
    // above.
    QCOMPARE(entriesOf(share.path()), QStringList{"Tool"});
}

namespace {

// An administrator about to export the list "Tool 5" into an empty share folder, with a
// signing key of their own in `keyFolder` under the configuration folder.
struct SignedExport {
    // The initializer list relies on member declaration order: application and share exist before
    // folder and state use them, and form is built from the already filled state.
    SignedExport(const QString& configFolder, const QString& keyFolder)
        : folder(share.path() + QLatin1Char('/')), state(stateIn(application)), form(state)
    {
        scripted.confirmAnswers << true;
        // Each test passes its own key subfolder of the configuration folder, so no two tests
        // share a key file.
        form.signingKeyFile = signingKeyFileName(configFolder + QLatin1Char('/') + keyFolder + QLatin1Char('/'));
        // The returned pair is kept so that verdict can check the signature against its public
        // key.
        key = createSigningKey(form.signingKeyFile);
        form.fillFromState();
        form.updateFolderEdit->setText(share.path());
    }

    static UpdaterState stateIn(const QTemporaryDir& application)
    {
        UpdaterState state;
        state.settingsFolder = application.path() + QLatin1Char('/');
        setUpdates(state, recordBytes(1, "Tool", "/a/", "5"));
        return state;
    }

    // Verifies update.conf against update.sig with this export's public key as the only trusted
    // key.
    PublicationVerdict verdict() const
    {
        return verifyPublication(readFile(folder + QStringLiteral("update.conf")),
                                 readFile(folder + QStringLiteral("update.sig")), {key.publicKey});
    }

    QTemporaryDir application, share;
    const QString folder; // the share, ending with a separator
    ScriptedPrompts scripted;
    UpdaterState state;
    AdminConsole form;
    ed25519::KeyPair key;
};

} // namespace

// With a key, the export writes "update.sig" beside an unchanged "update.conf": a client that
// trusts the key accepts the list and knows every published file by size and digest.
void AdminConsoleTest::exportWithASigningKeySignsTheListAndItsFiles()
{
    {
        // A form whose signingKeyFile is left alone points at Updater/signing-key.pem under the
        // configuration folder set in initTestCase.
        UpdaterState state;
        AdminConsole form(state);
        QCOMPARE(form.signingKeyFile, config_.path() + QStringLiteral("/Updater/signing-key.pem"));
    }
    SignedExport signing(config_.path(), QStringLiteral("signed"));
    QVERIFY(QDir().mkpath(signing.folder + QStringLiteral("Tool")));
    // Nine bytes of content, which the manifest must report as the file's size together with its
    // SHA-256 digest.
    writeFile(signing.folder + QStringLiteral("Tool/Tool.exe"), "version 5");

    signing.form.exportUpdateList();

    QCOMPARE(signing.scripted.messages(), QStringList());
    // Signing leaves update.conf exactly as an export without a key writes it.
    QCOMPARE(readFile(signing.folder + QStringLiteral("update.conf")), recordBytes(1, "Tool", "/a/", "5"));
    QCOMPARE(entriesOf(signing.share.path()), (QStringList{"Tool", "update.conf", "update.manifest", "update.sig"}));
    const PublicationVerdict verdict = signing.verdict();
    QVERIFY2(verdict.accepted(), qPrintable(verdict.reason));
    // The manifest on its own is the one signed.
    QCOMPARE(PublicationManifest::parse(readFile(signing.folder + QStringLiteral("update.manifest"))), verdict.manifest);
    const auto* files = verdict.manifest.filesOf("Tool");
    QVERIFY(files && files->size() == 1);
    // The single file is listed under its name within the program's folder, with size 9 and the
    // digest of its content.
    QCOMPARE(files->at("Tool.exe"), (PublishedFile{9, Sha256::of("version 5")}));
}

// Signing reads every published file, seconds a GiB from a share: the console keeps
// handling its events (paints, timers) meanwhile, and the list written is the one signed.
void AdminConsoleTest::theConsoleStaysAliveWhileFilesAreSigned()
{
    SignedExport signing(config_.path(), QStringLiteral("alive"));
    QVERIFY(QDir().mkpath(signing.folder + QStringLiteral("Tool")));
    QFile large(signing.folder + QStringLiteral("Tool/Tool.exe"));
    // 256 MiB, large enough that hashing it during the export takes noticeable time.
    QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(qint64(256) << 20)); // read as zeros, quickly
    large.close();

    bool exporting = false, heardWhileExporting = false;
    // A zero-delay timer fires only when the event loop runs. It can see exporting as true only if
    // exportUpdateList processes events while it hashes.
    QTimer::singleShot(0, &signing.form, [&] { heardWhileExporting = exporting; });
    exporting = true;
    signing.form.exportUpdateList();
    exporting = false;

    QVERIFY(heardWhileExporting);
    QCOMPARE(signing.scripted.messages(), QStringList());
    const PublicationVerdict verdict = signing.verdict();
    QVERIFY2(verdict.accepted(), qPrintable(verdict.reason));
}

// A private key others may read is not trusted to sign: the export says why and changes
// nothing, so that the signed list already published stays whole.
void AdminConsoleTest::exportWithAKeyOthersMayReadWritesNothing()
{
    SignedExport signing(config_.path(), QStringLiteral("shared"));
    writeFile(signing.folder + QStringLiteral("update.conf"), "old list");
    // Mode 0644 lets group and others read the private key, so the export must refuse and name
    // chmod 600 in its message.
    QVERIFY(::chmod(QFile::encodeName(signing.form.signingKeyFile).constData(), 0644) == 0);

    signing.form.exportUpdateList();

    const QStringList messages = signing.scripted.messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.constFirst().contains(QStringLiteral("chmod 600")), qPrintable(messages.constFirst()));
    QCOMPARE(readFile(signing.folder + QStringLiteral("update.conf")), QByteArray("old list"));
    QCOMPARE(entriesOf(signing.share.path()), QStringList{"update.conf"});
    // The settings folder stays empty too: no updater.conf, so the refusal comes before the first
    // file is written.
    QVERIFY(entriesOf(signing.application.path()).isEmpty());
}

void AdminConsoleTest::signingKeyDialogCreatesAndSavesTheKey()
{
    QTemporaryDir handOut;
    ScriptedPrompts scripted;
    const QString keyFile = signingKeyFileName(config_.path() + QStringLiteral("/dialog/"));
    SigningKeyDialog dialog(keyFile);
    // With no key file yet, the dialog shows no public key, hides Save and says there is no
    // signing key.
    QVERIFY(dialog.publicKeyEdit->text().isEmpty());
    QVERIFY(dialog.saveButton->isHidden());
    QVERIFY(dialog.statusLabel->text().contains(QStringLiteral("no signing key")));

    // Create writes the key file, which loadSigningKey then reads back. The dialog switches to
    // showing the read-only public key and the Save button.
    dialog.createButton->click();

    const std::optional<ed25519::KeyPair> key = loadSigningKey(keyFile);
    QVERIFY(key);
    QCOMPARE(dialog.publicKeyEdit->text(), publicKeyText(key->publicKey));
    QVERIFY(dialog.publicKeyEdit->isReadOnly());
    QVERIFY(dialog.createButton->isHidden());
    QVERIFY(!dialog.saveButton->isHidden());

    // The save dialog's answer names the trusted-keys file handed out to clients. Loading the
    // trusted keys from that folder finds exactly this public key.
    scripted.saveAnswers << handOut.path() + QStringLiteral("/trusted-keys");
    dialog.saveButton->click();
    QCOMPARE(scripted.messages(), QStringList());
    QCOMPARE(loadTrustedKeys({handOut.path() + QLatin1Char('/')}).keys, std::vector<QByteArray>{key->publicKey});
}

// Every export signs with a higher serial than the last, also when the published signature was
// deleted from the share: a serial sent back would be refused by every client.
void AdminConsoleTest::exportRaisesTheSerialWhateverTheShareHolds()
{
    SignedExport signing(config_.path(), QStringLiteral("serials"));
    const auto exportedSerial = [&] {
        signing.scripted.confirmAnswers << true;
        signing.form.exportUpdateList();
        return SignedPublication::parse(readFile(signing.folder + QStringLiteral("update.sig"))).serial;
    };
    // The queue still holds the Yes from SignedExport's constructor; clearing it lets each
    // exportedSerial call queue exactly one Yes.
    signing.scripted.confirmAnswers.clear();
    QCOMPARE(exportedSerial(), 1);
    QCOMPARE(exportedSerial(), 2);
    QVERIFY(QFile::remove(signing.folder + QStringLiteral("update.sig")));
    // After update.sig is deleted the serial still goes from 2 to 3, so the next serial does not
    // depend on the signature left in the share.
    QCOMPARE(exportedSerial(), 3);
    QCOMPARE(signing.scripted.messages(), QStringList());
}

// The key list round trip: each operation of the console, as the administrator clicks it,
// published as "update.keys" that a client holding the root (or, after a handover, the old
// root) accepts, and shown with each key's fingerprint, programs and expiry.
void AdminConsoleTest::keyListOperations_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<QStringList>("rows"); // "fingerprint | programs | expires"; ONLINE, OTHER stand for the keys
    // The date a key valid for a year from now shows, cut to its first 10 characters to match the
    // expiry cells, which are cut the same way below.
    const QString year = shownTime(QDateTime::currentSecsSinceEpoch() + 365 * 24 * 3600).left(10);
    QTest::addRow("create the root, add this key, sign") << "create root" << 1 << QStringList{"ONLINE|every program|" + year};
    QTest::addRow("revoke a key") << "revoke" << 1 << QStringList{"ONLINE|every program|" + year};
    QTest::addRow("programs and expiry of a key")
        << "scope and expiry" << 1
        << QStringList{"ONLINE|Tool, Other|2030-01-31 00:00 UTC", "OTHER|every program|" + year};
    QTest::addRow("threshold 2") << "threshold" << 2
                                 << QStringList{"ONLINE|every program|" + year, "OTHER|every program|" + year};
    QTest::addRow("rotate this console's key") << "rotate" << 1
                                               << QStringList{"NEW|every program|" + year, "OTHER|every program|" + year};
    QTest::addRow("a new root handed over by the old")
        << "new root" << 1 << QStringList{"ONLINE|every program|" + year, "OTHER|every program|" + year};
}

void AdminConsoleTest::keyListOperations()
{
    QFETCH(QString, operation);
    QFETCH(int, threshold);
    QFETCH(QStringList, rows);
    QTemporaryDir share, offline;
    const QString folder = share.path() + QLatin1Char('/');
    const QString rootFile = offline.path() + QStringLiteral("/root-key.pem");
    const QString keyFile = signingKeyFileName(config_.path() + QStringLiteral("/keys-") + operation + QLatin1Char('/'));
    const ed25519::KeyPair online = createSigningKey(keyFile);
    ScriptedPrompts scripted;
    // Every operation except creating the root starts from a published key list. It holds this
    // console's key and the other test key, each valid for a year, signed by a root kept in the
    // offline folder.
    if (operation != "create root") {
        const ed25519::KeyPair root = createSigningKey(rootFile);
        KeyList first;
        const std::int64_t expires = QDateTime::currentSecsSinceEpoch() + 365 * 24 * 3600;
        first.keys = {{online.publicKey, expires, {}}, {otherTestSigningKey().publicKey, expires, {}}};
        publishKeyList(folder, first, root);
    }
    // The list published before, if any; the new list's version must be exactly one higher, or 1
    // when there was none.
    const std::optional<KeyList> before = publishedKeyList(folder);
    SigningKeyDialog dialog(keyFile, share.path());
    KeyListPanel& panel = *dialog.keyListPanel;
    if (operation == "create root") {
        scripted.saveAnswers << rootFile << offline.path() + QStringLiteral("/trusted-keys");
        panel.createRootButton->click();
        // The new root's private key file must not be readable by group or others.
        QCOMPARE(QFile::permissions(rootFile) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        // Adding puts this console's key on the new list.
        panel.addKeyButton->click();
    } else if (operation == "revoke") {
        // Row 1 holds the other key, so after the revocation only this console's key remains.
        panel.keysTable->selectRow(1);
        panel.revokeButton->click();
    } else if (operation == "scope and expiry") {
        panel.keysTable->selectRow(0);
        // Two input answers, one for the scope prompt and one for the expiry prompt, in the order
        // the buttons are clicked.
        scripted.inputAnswers << QStringLiteral("Tool, Other") << QStringLiteral("2030-01-31");
        panel.scopeButton->click();
        panel.expiryButton->click();
    } else if (operation == "threshold") {
        panel.thresholdSpin->setValue(2);
    }
    const QString newRootFile = offline.path() + QStringLiteral("/root-key-new.pem");
    // The open dialog of each signing path is answered with the root key file, which in a handover
    // is the old root.
    scripted.openAnswers << rootFile;
    if (operation == "rotate") {
        panel.rotateButton->click();
    } else if (operation == "new root") {
        scripted.saveAnswers << newRootFile << offline.path() + QStringLiteral("/trusted-keys");
        panel.handOverButton->click();
    } else {
        panel.signButton->click();
    }
    QCOMPARE(scripted.messages(), QStringList());

    const std::optional<QByteArray> published = readFile(folder + QStringLiteral("update.keys"));
    const KeyList keys = KeyList::parse(*published);
    QCOMPARE(keys.version, before ? before->version + 1 : 1);
    QCOMPARE(keys.threshold, threshold);
    // A client that trusts the root the administrator handed out follows the list.
    const TrustedKeys trusted = loadTrustedKeys({offline.path() + QLatin1Char('/')});
    // Only creating a root or handing one over writes a trusted-keys file, so in every other case
    // that folder yields no root.
    if (operation != "new root" && operation != "create root")
        QCOMPARE(trusted.roots.size(), std::size_t(0));
    TrustedKeys clients;
    clients.required = true;
    // Clients that trust only the first root's public key, and that require a key list.
    clients.roots = {loadRootKey(rootFile).publicKey};
    const KeyListVerdict verdict = judgeKeyList(published, std::nullopt, operation == "new root" ? trusted : clients);
    QVERIFY2(verdict.refusal.isEmpty(), qPrintable(verdict.refusal));
    if (operation == "new root") {
        QVERIFY(judgeKeyList(published, std::nullopt, clients).refusal.isEmpty()); // the old root's clients follow
        QCOMPARE(keys.root, loadRootKey(newRootFile).publicKey);
    }
    const QByteArray newKey = loadSigningKey(keyFile)->publicKey;
    if (operation == "rotate") {
        QVERIFY(newKey != online.publicKey);
        // Rotation keeps the previous key in a file named after the key file with a .retired
        // suffix.
        QCOMPARE(loadSigningKey(keyFile + QStringLiteral(".retired"))->publicKey, online.publicKey);
    }
    QStringList shown;
    for (int row = 0; row < panel.keysTable->rowCount(); ++row)
        shown << panel.keysTable->item(row, 0)->text() + u'|' + panel.keysTable->item(row, 1)->text() + u'|' +
                     panel.keysTable->item(row, 2)->text().left(operation == "scope and expiry" && row == 0 ? 100 : 10);
    // The placeholders become real fingerprints only here, because the keys are created during the
    // test.
    rows.replaceInStrings(QStringLiteral("ONLINE"), keyFingerprint(online.publicKey));
    rows.replaceInStrings(QStringLiteral("OTHER"), keyFingerprint(otherTestSigningKey().publicKey));
    rows.replaceInStrings(QStringLiteral("NEW"), keyFingerprint(newKey));
    QCOMPARE(shown, rows);
}

// The administrator hears in time that clients will refuse the published list, or what a key
// about to expire signs, and chooses how long the next list stays valid.
void AdminConsoleTest::signingKeyDialogWarnsOfAnExpiringList()
{
    ScriptedPrompts scripted;
    QTemporaryDir share;
    const QString folder = share.path() + QLatin1Char('/');
    const QString keyFile = signingKeyFileName(config_.path() + QStringLiteral("/expiring/"));
    const std::vector<UpdateRecord> list = recordsFrom<UpdateRecord>(recordBytes(1, "Tool", "/a/", "5"));
    writeFile(folder + QStringLiteral("update.conf"), updateListBytes(list));
    const auto publishExpiringIn = [&](std::int64_t seconds) {
        // Signs the list with the test key as serial 3, expiring the given number of seconds from
        // now, and saves the signature in the share.
        saveListSignature(listSignatureFor(list, PublicationManifest(), testSigningKey(),
                                           {3, QDateTime::currentSecsSinceEpoch() + seconds}),
                          folder);
    };
    publishExpiringIn(3 * 24 * 3600);
    {
        SigningKeyDialog dialog(keyFile, share.path());
        QVERIFY2(dialog.publishedLabel->text().startsWith(QStringLiteral("Warning: ")) &&
                     dialog.publishedLabel->text().contains(QStringLiteral("(serial 3)")),
                 qPrintable(dialog.publishedLabel->text()));
        // The validity offered for the next list starts at 30 days.
        QCOMPARE(dialog.expiryDaysSpin->value(), 30);
        dialog.expiryDaysSpin->setValue(10);
    }
    QCOMPARE(scripted.messages(), QStringList());
    // The 10 days chosen in the spin box were kept for the key's folder once the dialog was gone,
    // and are read back here without any message.
    QCOMPARE(listExpiryDays(folderPart(keyFile)), 10);
    publishExpiringIn(8 * 24 * 3600);
    {
        SigningKeyDialog dialog(keyFile, share.path());
        QVERIFY2(dialog.publishedLabel->text().startsWith(QStringLiteral("The list published")) &&
                     !dialog.publishedLabel->text().contains(QStringLiteral("Warning")),
                 qPrintable(dialog.publishedLabel->text()));
        // A second dialog offers the 10 days kept before instead of the default 30.
        QCOMPARE(dialog.expiryDaysSpin->value(), 10);
    }
    // The root's key list lets this console's key expire in three days, another key later.
    writeSigningKeyFile(keyFile, ed25519::privateKeyToPem(testSigningKey().privateKey));
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    KeyList keys;
    keys.keys = {{testSigningKey().publicKey, now + 3 * 24 * 3600, {}},
                 {otherTestSigningKey().publicKey, now + 30 * 24 * 3600, {}}};
    // Signed with a freshly made key pair; the dialog still takes the keys' expiries from this
    // list, as the checks below show.
    keys.signWith(ed25519::generateKeyPair());
    writeFile(folder + QStringLiteral("update.keys"), keys.toBytes());
    SigningKeyDialog dialog(keyFile, share.path());
    const QString shown = dialog.publishedLabel->text();
    QVERIFY2(shown.contains(QStringLiteral("Warning: This console's signing key %1 expires on %2")
                                .arg(keyFingerprint(testSigningKey().publicKey), shownTime(now + 3 * 24 * 3600))),
             qPrintable(shown));
    // Only this console's key is named; the other key, which expires later, is not mentioned.
    QVERIFY2(!shown.contains(keyFingerprint(otherTestSigningKey().publicKey)), qPrintable(shown));
}

QTEST_MAIN(AdminConsoleTest)
#include "AdminConsoleTest.moc"
