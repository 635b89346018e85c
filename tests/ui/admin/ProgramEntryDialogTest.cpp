/*
 * Tests ProgramEntryDialog and lastIndexOfId against a ProgramListFixture, whose state holds the
 * program list and the settings folder. ScriptedPrompts answers the file-picker and confirmation
 * prompts and records every message, so no test waits on a real dialog. The cases cover three
 * areas. One is picking an executable, which gives the name, the folder and a version from
 * version.info, creating that file with "1\r\n" when it is absent. Another is Add appending and
 * Edit replacing in place, and the third is refusals that leave the list, programs.conf and the
 * open dialog as they were. Stored records are compared byte for byte, 528 bytes each, in the code
 * page set up by initTestCase.
 */
#include "store/Records.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/ui/admin/ProgramListFixture.h"
#include "ui/admin/ProgramEntryDialog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <optional>
#include <sys/stat.h>

using VersionFile = std::optional<QByteArray>; // nothing: no "version.info" in the folder

class ProgramEntryDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void getIndex_data();
    void getIndex();
    void pickingAnExecutable_data();
    void pickingAnExecutable();
    void versionFileStaysWhenCancelled();
    void versionFileThatCannotBeMade_data();
    void versionFileThatCannotBeMade();
    void addAppendsWithoutLookingAtIds_data();
    void addAppendsWithoutLookingAtIds();
    void editReplacesInPlace();
    void editReplacesTheRecordPickedAmongEqualIds();
    void editOfAnIdNoLongerInTheList();
    void failedSaveLeavesTheListAsItWas_data();
    void failedSaveLeavesTheListAsItWas();
    void idThatIsNotAnInteger();
    void keysConfirmAndCancel_data();
    void keysConfirmAndCancel();
    void refusedBeforeAnythingIsMade_data();
    void refusedBeforeAnythingIsMade();
};

void ProgramEntryDialogTest::initTestCase()
{
    // Record bytes below are those of the Western code page.
    qputenv("LC_ALL", "C");
}

// lastIndexOfId gives the index of the last record carrying the id, or -1 when none does; for ids
// 3, 5, 3 and id 3 it gives 2, not 0.
void ProgramEntryDialogTest::getIndex_data()
{
    QTest::addColumn<QList<std::int32_t>>("ids");
    QTest::addColumn<std::int32_t>("id");
    QTest::addColumn<int>("index");

    QTest::addRow("empty list") << QList<std::int32_t>{} << 1 << -1;
    QTest::addRow("only entry") << QList<std::int32_t>{1} << 1 << 0;
    QTest::addRow("ids 3, 5, 3: the last 3 wins") << QList<std::int32_t>{3, 5, 3} << 3 << 2;
    QTest::addRow("ids 3, 5, 3: 5 in the middle") << QList<std::int32_t>{3, 5, 3} << 5 << 1;
    QTest::addRow("id not in the list") << QList<std::int32_t>{3, 5, 3} << 4 << -1;
    // A negative id is matched like any other: -1 is found at index 0.
    QTest::addRow("negative id") << QList<std::int32_t>{-1, 0} << -1 << 0;
}

void ProgramEntryDialogTest::getIndex()
{
    QFETCH(QList<std::int32_t>, ids);
    QFETCH(std::int32_t, id);
    QFETCH(int, index);

    // Every record is zero apart from its id, so only the id can decide the index.
    std::vector<ProgramRecord> programs;
    for (const std::int32_t each : ids) {
        programs.push_back(zeroRecord<ProgramRecord>());
        programs.back().id = each;
    }
    QCOMPARE(lastIndexOfId(programs, id), index);
}

// Select, then Add: what the dialog shows and what the stored record holds.
void ProgramEntryDialogTest::pickingAnExecutable_data()
{
    // Each row gives the file picked, the content of version.info or none, what the name and
    // version fields then show, and what the stored record holds.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<VersionFile>("versionFile");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("shownVersion");
    QTest::addColumn<QByteArray>("storedName");
    QTest::addColumn<QByteArray>("storedVersion");

    const VersionFile none;
    // Without version.info the pick writes one holding "1\r\n" and shows 1, as the check of the
    // file contents below confirms.
    QTest::addRow("no version file: one holding 1 is created")
        << "tool.exe" << none << "tool" << "1" << QByteArray("tool") << QByteArray("1");
    QTest::addRow("version 12 CR LF, a second line ignored")
        << "tool.exe" << VersionFile("12\r\n13\r\n") << "tool" << "12" << QByteArray("tool") << QByteArray("12");
    // The field shows all 14 characters, but the record keeps only the first 10 bytes,
    // "1234567890".
    QTest::addRow("first line of 14 characters: shown whole, stored cut to 10")
        << "tool.exe" << VersionFile("12345678901234\r\n") << "tool" << "12345678901234" << QByteArray("tool")
        << QByteArray("1234567890");
    QTest::addRow("first line of 100,000 characters")
        << "tool.exe" << VersionFile(QByteArray(100000, '9')) << "tool" << QString(100000, u'9') << QByteArray("tool")
        << QByteArray(10, '9');
    QTest::addRow("no line end") << "tool.exe" << VersionFile("7") << "tool" << "7" << QByteArray("tool")
                                 << QByteArray("7");
    // The Ctrl-Z byte ends the text, so the "8" after it is never read.
    QTest::addRow("Ctrl-Z ends the text")
        << "tool.exe" << VersionFile("7\x1a" "8\r\n") << "tool" << "7" << QByteArray("tool") << QByteArray("7");
    // No byte-order mark is stripped: the three bytes are read one character each and stored back
    // as the same three bytes before the "5".
    QTest::addRow("byte-order mark read as characters of the line")
        << "tool.exe" << VersionFile("\xEF\xBB\xBF" "5\r\n") << "tool" << QString::fromUtf8("\u00EF\u00BB\u00BF5")
        << QByteArray("tool") << QByteArray("\xEF\xBB\xBF" "5");
    QTest::addRow("empty version file") << "tool.exe" << VersionFile("") << "tool" << "" << QByteArray("tool")
                                        << QByteArray();
    // The extension is matched without regard to case, while the name keeps its own case.
    QTest::addRow("upper-case extension") << "TOOL.EXE" << none << "TOOL" << "1" << QByteArray("TOOL")
                                          << QByteArray("1");
    QTest::addRow("a.exe gives a") << "a.exe" << none << "a" << "1" << QByteArray("a") << QByteArray("1");
    QTest::addRow("a.EXE gives a") << "a.EXE" << none << "a" << "1" << QByteArray("a") << QByteArray("1");
    // Programs without extension, as most are on Linux (see ProgramNameTest for Windows).
    QTest::addRow("mytool: the whole file name")
        << "mytool" << none << "mytool" << "1" << QByteArray("mytool") << QByteArray("1");
    QTest::addRow("x: one letter") << "x" << none << "x" << "1" << QByteArray("x") << QByteArray("1");
    // A name that is only ".exe" is kept whole instead of being stripped to nothing.
    QTest::addRow(".exe alone: the whole file name")
        << ".exe" << none << ".exe" << "1" << QByteArray(".exe") << QByteArray("1");
    QTest::addRow("blanks are kept") << "my tool " << none << "my tool " << "1" << QByteArray("my tool ")
                                     << QByteArray("1");
    QTest::addRow("non-ASCII name the code page holds")
        << QString::fromUtf8("T\u00EBst.exe") << none << QString::fromUtf8("T\u00EBst") << "1"
        << QByteArray("T\xEBst") << QByteArray("1");
    QTest::addRow("non-ASCII name the code page cannot hold")
        << QString::fromUtf8("\u5DE5\u5177.exe") << none << QString::fromUtf8("\u5DE5\u5177") << "1"
        << QByteArray("??") << QByteArray("1");
}

void ProgramEntryDialogTest::pickingAnExecutable()
{
    QFETCH(QString, fileName);
    QFETCH(VersionFile, versionFile);
    QFETCH(QString, shownName);
    QFETCH(QString, shownVersion);
    QFETCH(QByteArray, storedName);
    QFETCH(QByteArray, storedVersion);

    ProgramListFixture fixture;
    QTemporaryDir programFolder;
    const QString folder = programFolder.path() + QLatin1Char('/');
    if (versionFile)
        writeFile(folder + "version.info", *versionFile);
    writeFile(folder + fileName, "program");
    // The owner's execute bit makes the file count as a program even when it has no .exe
    // extension.
    QVERIFY(QFile::setPermissions(folder + fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    ScriptedPrompts prompts;
    prompts.executableAnswers << folder + fileName;
    ProgramEntryDialog dialog(fixture.state);
    // The id comes only from this label; "4" becomes the id of the stored record.
    dialog.idLabel->setText(QStringLiteral("4"));
    dialog.selectExecutable();

    // Exactly one prompt, the executable picker: no message box appears on a good pick.
    QCOMPARE(prompts.log, QStringList{"open executable"});
    QCOMPARE(dialog.nameEdit->text(), shownName);
    // After a good pick the path field shows the folder with its trailing slash, not the
    // executable.
    QCOMPARE(dialog.pathEdit->text(), folder);
    QCOMPARE(dialog.versionEdit->text(), shownVersion);
    // An existing version.info is left as it was; a missing one now holds "1\r\n".
    QCOMPARE(readFile(folder + "version.info"), versionFile.value_or("1\r\n"));

    dialog.confirmEntry();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The record holds id 4, the stored name, the folder as UTF-8 and the version cut to 10 bytes;
    // value_or in the check above covers the rows without a file.
    QCOMPARE(fixture.programsFileBytes(), recordBytes(4, storedName, folder.toUtf8(), storedVersion));
    QCOMPARE(fixture.state.programs.size(), std::size_t{1});
}

void ProgramEntryDialogTest::versionFileStaysWhenCancelled()
{
    ProgramListFixture fixture;
    fixture.loadPrograms({programRecord(1, "Old")});
    QTemporaryDir programFolder;

    ScriptedPrompts prompts;
    // The empty second answer stands for a cancelled picker; the name keeps "tool" from the first
    // pick.
    prompts.executableAnswers << programFolder.filePath("tool.exe") << QString(); // the second Select is cancelled
    ProgramEntryDialog dialog(fixture.state);
    dialog.idLabel->setText(QStringLiteral("2"));
    dialog.show();
    dialog.selectExecutable();
    dialog.selectExecutable();
    QCOMPARE(dialog.nameEdit->text(), QStringLiteral("tool"));
    // Cancelling keeps the version.info the first pick created and writes nothing to the program
    // list.
    dialog.cancelEntry();

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(readFile(programFolder.filePath("version.info")), QByteArray("1\r\n"));
    QCOMPARE(fixture.ids(), QList<std::int32_t>{1});
    QCOMPARE(fixture.programsFileBytes(), programRecord(1, "Old"));
}

// The error is shown; the name is already derived, the path still shows the executable and
// the version keeps its text; the list is untouched and another executable can be picked.
void ProgramEntryDialogTest::versionFileThatCannotBeMade_data()
{
    QTest::addColumn<QString>("subfolder"); // under a temporary folder, created unless it passes a file
    QTest::addColumn<QString>("errorPart");

    QTest::addRow("folder reached through a regular file") << "file.txt/Tool" << "Not a directory";
    QTest::addRow("version.info is a folder") << "Tool" << "Is a directory";
    // This placeholder is replaced below with a folder sized so that the folder path plus
    // version.info exceeds the path limit while the folder alone fits its record field.
    QTest::addRow("version file name over 259 characters") << "<folder of 251 characters>" << "(I/O error 3)";
}

void ProgramEntryDialogTest::versionFileThatCannotBeMade()
{
    QFETCH(QString, subfolder);
    QFETCH(QString, errorPart);

    ProgramListFixture fixture;
    QTemporaryDir root;
    writeFile(root.filePath("file.txt"), "not a folder");
    // Makes "Tool/version.info" a folder for the second row; file.txt, written above, serves the
    // first row.
    QDir(root.path()).mkpath("Tool/version.info");
    if (subfolder.startsWith(u'<')) // the folder fits its record field, its version file not the path limit
        subfolder = QString(250 - root.path().size() - 1, u'f');
    const QString executable = root.path() + '/' + subfolder + "/tool.exe";

    ScriptedPrompts prompts;
    // The second answer lies under "good", which is only made after the first pick has failed, so
    // that pick can then create its version file.
    prompts.executableAnswers << executable << root.filePath("good/other.exe");
    ProgramEntryDialog dialog(fixture.state);
    dialog.idLabel->setText(QStringLiteral("1"));
    // A version text set before the pick shows that a failed pick leaves the version field
    // untouched.
    dialog.versionEdit->setText(QStringLiteral("previous"));
    dialog.show();
    dialog.selectExecutable();

    QCOMPARE(prompts.messages().size(), 1);
    QVERIFY2(prompts.messages().constFirst().contains("version.info"), qPrintable(prompts.messages().constFirst()));
    QVERIFY2(prompts.messages().constFirst().contains(errorPart), qPrintable(prompts.messages().constFirst()));
    QCOMPARE(dialog.nameEdit->text(), QStringLiteral("tool"));
    // On this failure the path field holds the whole executable path, whereas a good pick shows
    // only the folder.
    QCOMPARE(dialog.pathEdit->text(), executable);
    QCOMPARE(dialog.versionEdit->text(), QStringLiteral("previous"));
    QVERIFY(dialog.isVisible());
    QVERIFY(fixture.state.programs.empty());

    QDir(root.path()).mkpath("good");
    dialog.selectExecutable();
    QCOMPARE(dialog.nameEdit->text(), QStringLiteral("other"));
    QCOMPARE(dialog.versionEdit->text(), QStringLiteral("1"));
    // Still one message: the second pick succeeds without adding any.
    QCOMPARE(prompts.messages().size(), 1);
}

void ProgramEntryDialogTest::addAppendsWithoutLookingAtIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QList<std::int32_t>>("idsAfter");

    // Add never checks ids: an id already present gives a second record with it.
    QTest::addRow("a new id") << "3" << QList<std::int32_t>{1, 2, 3};
    QTest::addRow("an id already in the list: a second record") << "2" << QList<std::int32_t>{1, 2, 2};
}

// Nothing picked: the record is built from what the dialog shows, every other byte zero.
void ProgramEntryDialogTest::addAppendsWithoutLookingAtIds()
{
    QFETCH(QString, id);
    QFETCH(QList<std::int32_t>, idsAfter);

    ProgramListFixture fixture;
    fixture.loadPrograms({programRecord(1, "One"), programRecord(2, "Two")});
    ScriptedPrompts prompts;
    ProgramEntryDialog dialog(fixture.state);
    dialog.idLabel->setText(id);
    dialog.confirmEntry();

    QCOMPARE(fixture.ids(), idsAfter);
    QCOMPARE(fixture.state.programs.size(), std::size_t{3});
    QCOMPARE(fixture.programsFileBytes(),
             programRecord(1, "One") + programRecord(2, "Two") + recordBytes(id.toInt(), "", "", ""));
    // Not even a confirmation is asked for on Add.
    QVERIFY(prompts.log.isEmpty());
}

void ProgramEntryDialogTest::keysConfirmAndCancel_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("confirmed");
    // Enter in a field presses the dialog's default button; Enter on the focused Cancel button
    // presses Cancel instead; Escape rejects from anywhere.
    QTest::addRow("Enter in a field confirms") << "nameEdit" << int(Qt::Key_Return) << true;
    QTest::addRow("Enter on the keypad in a field confirms") << "versionEdit" << int(Qt::Key_Enter) << true;
    QTest::addRow("Enter on Cancel cancels") << "cancelButton" << int(Qt::Key_Return) << false;
    QTest::addRow("Escape cancels") << "nameEdit" << int(Qt::Key_Escape) << false;
}

void ProgramEntryDialogTest::keysConfirmAndCancel()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(bool, confirmed);
    ProgramListFixture fixture;
    ScriptedPrompts prompts;
    ProgramEntryDialog dialog(fixture.state);
    dialog.idLabel->setText(QStringLiteral("1"));
    dialog.nameEdit->setText(QStringLiteral("Tool"));
    dialog.show();
    // Waits until the window is exposed so that focus and the key event reach the widget.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QWidget* focused = focus == u"nameEdit"     ? static_cast<QWidget*>(dialog.nameEdit)
                       : focus == u"versionEdit" ? static_cast<QWidget*>(dialog.versionEdit)
                                                 : static_cast<QWidget*>(dialog.cancelButton);
    focused->setFocus();
    QTest::keyClick(focused, Qt::Key(key));

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), confirmed ? int(QDialog::Accepted) : int(QDialog::Rejected));
    // The saved list gains "Tool" only when the key confirmed.
    QCOMPARE(fixture.names(), confirmed ? QStringList{"Tool"} : QStringList{});
}

void ProgramEntryDialogTest::editReplacesInPlace()
{
    ProgramListFixture fixture;
    // Meaningless bytes behind the texts: the replaced record is built from zero bytes.
    fixture.loadPrograms({programRecord(1, "One"), recordBytes(2, "Two", "/apps/Two/", "1", 9, 'x'),
                          programRecord(3, "Three")});
    ScriptedPrompts prompts;
    ProgramEntryDialog dialog(fixture.state);
    dialog.idLabel->setText(QStringLiteral("2"));
    dialog.nameEdit->setText(QStringLiteral("Second"));
    dialog.pathEdit->setText(QStringLiteral("/opt/Second/"));
    dialog.versionEdit->setText(QStringLiteral("8"));
    // The button text is what selects Edit here: the record with id 2 is replaced instead of a new
    // one being appended.
    dialog.confirmButton->setText(QStringLiteral("Edit"));
    dialog.confirmEntry();

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(fixture.state.programs.size(), std::size_t{3});
    // The list keeps its three records in their order; only the second is rebuilt, with its
    // trailing bytes now zero.
    QCOMPARE(fixture.programsFileBytes(),
             programRecord(1, "One") + recordBytes(2, "Second", "/opt/Second/", "8") + programRecord(3, "Three"));
}

void ProgramEntryDialogTest::editReplacesTheRecordPickedAmongEqualIds()
{
    ProgramListFixture fixture;
    fixture.loadPrograms({programRecord(3, "First"), programRecord(3, "Second")});
    ScriptedPrompts prompts;
    ProgramEntryDialog dialog(fixture.state);
    dialog.idLabel->setText(QStringLiteral("3"));
    dialog.nameEdit->setText(QStringLiteral("Renamed"));
    dialog.confirmButton->setText(QStringLiteral("Edit"));
    // lastIndexOfId would give index 1 for id 3; the pinned position 0 is the record replaced, and
    // the other is left alone.
    dialog.setEditedPosition(0);
    dialog.confirmEntry();

    QCOMPARE(fixture.names(), (QStringList{"Renamed", "Second"}));
}

// The list changed under the dialog: the user is told, nothing is written, the dialog stays.
void ProgramEntryDialogTest::editOfAnIdNoLongerInTheList()
{
    ProgramListFixture fixture;
    fixture.loadPrograms({programRecord(1, "One"), programRecord(2, "Two")});
    ScriptedPrompts prompts;
    // Both paths are refused: lookup by id finds no 5, and pinned position 1 holds id 2, not 5.
    for (const bool pinned : {false, true}) {
        ProgramEntryDialog dialog(fixture.state);
        dialog.idLabel->setText(QStringLiteral("5"));
        dialog.confirmButton->setText(QStringLiteral("Edit"));
        if (pinned)
            dialog.setEditedPosition(1);
        dialog.show();
        dialog.confirmEntry();
        QVERIFY(dialog.isVisible());
    }
    // The message is compared exactly, once for each path.
    QCOMPARE(prompts.messages(),
             QStringList(2, QStringLiteral("Cant find this entry in the database")));
    QCOMPARE(fixture.ids(), (QList<std::int32_t>{1, 2}));
    QCOMPARE(fixture.programsFileBytes(), programRecord(1, "One") + programRecord(2, "Two"));
}

void ProgramEntryDialogTest::failedSaveLeavesTheListAsItWas_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addRow("Add") << "Add";
    QTest::addRow("Edit") << "Edit";
}

// A failed write of "programs.conf" is shown, the dialog stays open and the list is as it
// was, so that pressing the button again after the cause is gone enters the program once.
void ProgramEntryDialogTest::failedSaveLeavesTheListAsItWas()
{
    QFETCH(QString, mode);

    ProgramListFixture fixture;
    fixture.loadPrograms({programRecord(1, "One")});
    const QString settingsFolder = fixture.state.settingsFolder;
    writeFile(fixture.folder.filePath("file.txt"), "not a folder");
    // Reaching the settings folder through a regular file makes writing programs.conf fail.
    fixture.state.settingsFolder = fixture.folder.filePath("file.txt") + '/';

    ScriptedPrompts prompts;
    ProgramEntryDialog dialog(fixture.state);
    dialog.idLabel->setText(QStringLiteral("1"));
    dialog.nameEdit->setText(QStringLiteral("Entered"));
    dialog.confirmButton->setText(mode);
    dialog.show();
    dialog.confirmEntry();

    QCOMPARE(prompts.messages().size(), 1);
    QVERIFY2(prompts.messages().constFirst().contains("programs.conf"), qPrintable(prompts.messages().constFirst()));
    QVERIFY(dialog.isVisible());
    QCOMPARE(fixture.names(), QStringList{"One"});
    QCOMPARE(fixture.state.programs.size(), std::size_t{1});

    // Restoring the folder lets the same dialog confirm again: Add then holds "Entered" once, not
    // twice, and Edit replaces the record with id 1.
    fixture.state.settingsFolder = settingsFolder;
    dialog.confirmEntry();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(fixture.names(), mode == "Add" ? (QStringList{"One", "Entered"}) : QStringList{"Entered"});
    // At 528 bytes a record, the file length matches the list, so the failed attempt left no extra
    // record.
    QCOMPARE(fixture.programsFileBytes().size(), 528 * qsizetype(fixture.state.programs.size()));
}

void ProgramEntryDialogTest::idThatIsNotAnInteger()
{
    ProgramListFixture fixture;
    ScriptedPrompts prompts;
    ProgramEntryDialog dialog(fixture.state);
    dialog.idLabel->setText(QStringLiteral("abc"));
    dialog.confirmEntry();

    // The message is compared word for word, doubled quotes included.
    QCOMPARE(prompts.messages(), QStringList{"''abc'' is not a valid integer value"});
    QVERIFY(fixture.state.programs.empty());
    // A refused id writes nothing, not even an empty programs file.
    QVERIFY(!QFile::exists(fixture.programsFile()));
}

// What cannot be entered whole is said at once: no version file is made, nothing is cut.
void ProgramEntryDialogTest::refusedBeforeAnythingIsMade_data()
{
    QTest::addColumn<QString>("fileName"); // under the program folder
    QTest::addColumn<int>("mode");         // of the file created; 0: not created
    QTest::addColumn<QString>("message");  // empty: taken

    // Without any execute bit a name without .exe is refused; .exe is taken without the bit, and
    // an execute bit for others alone is enough.
    QTest::addRow("no execute bit, typed by name") << "mytool" << 0644 << "is not a program";
    QTest::addRow("no execute bit but .exe: taken") << "tool.exe" << 0644 << "";
    QTest::addRow("execute bit for others only: taken") << "mytool" << 0601 << "";
    // Rows with mode 0 never create the file, so their outcome rests on the lengths alone: 256
    // characters of name are refused and 255 are taken.
    QTest::addRow("program name longer than a record holds")
        << QString(256, u'a') + ".exe" << 0 << "The program name \"" + QString(256, u'a') + "\" is longer than";
    QTest::addRow("name of 255 characters: taken") << QString(255, u'a') + ".exe" << 0 << "";
    QTest::addRow("folder longer than a record holds")
        << QString(250, u'f') + "/tool.exe" << 0 << "is longer than the 255 characters";
    // The Western code page, 1252, holds "é" but no Cyrillic letter.
    QTest::addRow("folder with Cyrillic letters")
        << QStringLiteral("Программы/tool.exe") << 0755
        << QStringLiteral("holds characters that this computer's code page (1252) cannot hold: \"П\", \"р\", \"о\", "
                          "\"г\", \"а\", \"м\", \"ы\". The program list would keep them as \"?\"");
    // The "%3" must appear in the message as typed, not taken as a placeholder for a formatting
    // argument.
    QTest::addRow("Cyrillic folder with a percent sign")
        << QStringLiteral("100%3 Программы/tool.exe") << 0755 << QStringLiteral("100%3 Программы/\" holds characters");
    QTest::addRow("folder and name in the code page: taken") << QStringLiteral("Café/Outil") << 0755 << "";
}

void ProgramEntryDialogTest::refusedBeforeAnythingIsMade()
{
    QFETCH(QString, fileName);
    QFETCH(int, mode);
    QFETCH(QString, message);

    ProgramListFixture fixture;
    QTemporaryDir programFolder;
    const QString executable = programFolder.path() + '/' + fileName;
    if (mode != 0) {
        QVERIFY(QDir().mkpath(QFileInfo(executable).path()));
        writeFile(executable, "program");
        // chmod sets the row's raw mode, so 0601 gives execute only to others and 0644 to no one.
        QVERIFY(::chmod(QFile::encodeName(executable).constData(), mode_t(mode)) == 0);
    }
    ScriptedPrompts prompts;
    prompts.executableAnswers << executable;
    ProgramEntryDialog dialog(fixture.state);
    dialog.idLabel->setText(QStringLiteral("1"));
    dialog.show();
    dialog.selectExecutable();

    // An empty message means the pick is taken: no message at all and a name is filled in.
    if (message.isEmpty()) {
        QCOMPARE(prompts.messages(), QStringList{});
        QVERIFY(!dialog.nameEdit->text().isEmpty());
        return;
    }
    QCOMPARE(prompts.messages().size(), 1);
    QVERIFY2(prompts.messages().constFirst().contains(message), qPrintable(prompts.messages().constFirst()));
    // A refusal comes as exactly one warning.
    QCOMPARE(prompts.messageKinds, QList<MessageKind>{MessageKind::Warning});
    QVERIFY(dialog.nameEdit->text().isEmpty());
    QVERIFY(dialog.pathEdit->text().isEmpty());
    // No version.info is made beside a refused executable.
    QVERIFY(!QFile::exists(QFileInfo(executable).path() + "/version.info"));
}

QTEST_MAIN(ProgramEntryDialogTest)
#include "ProgramEntryDialogTest.moc"
