/*
 * Tests the record of files installed for one program, a text file located by installedFilesName
 * from the store folder and the program's name and folder. A record written by hand must load into
 * the expected map, and saving that map must give the same bytes back. Any damage, or a heading,
 * program or folder that does not match, makes the load return an empty map, just as a missing
 * file does. Saving the program list removes the records of programs no longer listed with the
 * same name and folder, and leaves other files alone. A map too large to read back is not written,
 * and the older record goes too.
 */
#include "store/InstalledFiles.h"
#include "store/RecordStores.h"
#include "store/RecordText.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Starts from zeroRecord, so two records differ only in the name and path set here.
ProgramRecord program(const QString& name, const QString& folder)
{
    ProgramRecord record = zeroRecord<ProgramRecord>();
    storeText(record.name, name);
    storeText(record.path, folder);
    return record;
}

// 32 bytes each, matching the 64 hex digits that start each file line in Written.
const QByteArray DigestA = QByteArray(32, '\xab');
const QByteArray DigestB = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// A record written by hand, as the file holds it: names in byte order.
const QByteArray Written = "Updater installed files 1\n"
                           "program My%20Tool\n"
                           "folder %2Fopt%2FMy%20Tool%2F\n"
                           "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff 0 5 - Tool.exe\n"
                           "abababababababababababababababababababababababababababababababab 4096 1700000000123456789 "
                           "803:2a a%20b.dll\n";

// The map Written must load into. The true entry pairs with the "803:2a" column and the false one
// with "-"; 0x803 and 0x2a are those hex digits.
InstalledFiles writtenFiles()
{
    InstalledFiles files;
    files["a b.dll"] = {{4096, 1700000000123456789, true, 0x803, 0x2a}, DigestA};
    files["Tool.exe"] = {{0, 5, false, 0, 0}, DigestB};
    return files;
}

void write(const QString& fileName, const QByteArray& bytes)
{
    // A fresh temporary folder has no subfolders, so the record's own folder is made before
    // writing.
    QDir().mkpath(QFileInfo(fileName).path());
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class InstalledFilesTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        dir.reset(new QTemporaryDir);
        folder = dir->path() + u'/';
    }

    void readsAndWritesTheFileAsItIs()
    {
        const ProgramRecord tool = program("My Tool", "/opt/My Tool/");
        write(installedFilesName(folder, tool), Written);
        QCOMPARE(loadInstalledFiles(folder, tool), writtenFiles());
        // Removed so that the save writes from nothing, and the comparison cannot pass on the file
        // written above.
        QFile::remove(installedFilesName(folder, tool));
        saveInstalledFiles(folder, tool, writtenFiles());
        // Byte order puts "Tool.exe" before "a b.dll" because 'T' (0x54) sorts before 'a' (0x61).
        // Spaces and slashes are written as %20 and %2F.
        QCOMPARE(readFile(installedFilesName(folder, tool)), Written);
    }

    // Whatever is wrong with the record, it tells nothing, and the update copies every file.
    void aDamagedRecordTellsNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Only the final newline is dropped.
        QTest::addRow("cut short") << Written.left(Written.size() - 1);
        QTest::addRow("another heading") << QByteArray(Written).replace("files 1", "files 2");
        QTest::addRow("another program's") << QByteArray(Written).replace("program My%20Tool", "program Other");
        QTest::addRow("another folder's") << QByteArray(Written).replace("%2Fopt", "%2Fsrv");
        // Removes two hex digits from the second line's digest.
        QTest::addRow("a digest too short") << QByteArray(Written).replace("abab 4096", "ab 4096");
        QTest::addRow("a size that is no number") << QByteArray(Written).replace(" 4096 ", " 4k ");
        QTest::addRow("an identity without its volume") << QByteArray(Written).replace("803:2a", "2a");
        // The second line now names Tool.exe as well.
        QTest::addRow("a name twice") << QByteArray(Written).replace("a%20b.dll", "Tool.exe");
        // %2E decodes to '.', so this is Tool.exe written in another form, which is refused.
        QTest::addRow("a name spelt two ways") << QByteArray(Written).replace("Tool.exe", "Tool%2Eexe");
        QTest::addRow("a field too many") << QByteArray(Written).replace(" - ", " - - ");
        QTest::addRow("not text at all") << QByteArray("\x00\xff\x01\n", 4);
    }
    void aDamagedRecordTellsNothing()
    {
        QFETCH(QByteArray, bytes);
        const ProgramRecord tool = program("My Tool", "/opt/My Tool/");
        write(installedFilesName(folder, tool), bytes);
        // Each damaged row must load as an empty map, never as a partial one.
        QVERIFY(loadInstalledFiles(folder, tool).empty());
    }

    void aMissingRecordTellsNothing()
    {
        QVERIFY(loadInstalledFiles(folder, program("Tool", "/opt/Tool/")).empty());
    }

    // Keyed by name and folder: neither alone makes two programs share a record, and saving
    // the program list drops the records of programs removed or pointed elsewhere.
    void eachProgramHasItsOwnRecordWhileItIsListed()
    {
        const ProgramRecord tool = program("Tool", "/opt/Tool/");
        const ProgramRecord sameName = program("Tool", "/opt/Tool2/");
        const ProgramRecord sameFolder = program("Other", "/opt/Tool/");
        const ProgramRecord kept = program("Kept", "/opt/Kept/");
        for (const ProgramRecord& record : {tool, sameName, sameFolder, kept})
            saveInstalledFiles(folder, record, writtenFiles());
        // Four distinct file names, so no two of these programs share a record.
        QCOMPARE(QSet<QString>({installedFilesName(folder, tool), installedFilesName(folder, sameName),
                                installedFilesName(folder, sameFolder), installedFilesName(folder, kept)})
                     .size(),
                 4);
        // Lies among the records but belongs to no program, so the cleanup must keep it.
        const QString unrelated = folder + "installed/notes.txt";
        write(unrelated, "left alone");

        // Tool pointed at another folder, Other removed.
        savePrograms({kept, program("Tool", "/srv/Tool/"), sameName}, folder);
        QVERIFY(!QFile::exists(installedFilesName(folder, tool)));
        QVERIFY(!QFile::exists(installedFilesName(folder, sameFolder)));
        QCOMPARE(loadInstalledFiles(folder, kept), writtenFiles());
        QCOMPARE(loadInstalledFiles(folder, sameName), writtenFiles());
        // Tool now points at /srv and has no record. The one kept for /opt is neither reused nor
        // moved.
        QVERIFY(loadInstalledFiles(folder, program("Tool", "/srv/Tool/")).empty());
        QVERIFY(QFile::exists(unrelated));
    }

    void aRecordTooLargeToReadIsNotWritten()
    {
        const ProgramRecord tool = program("Tool", "/opt/Tool/");
        saveInstalledFiles(folder, tool, writtenFiles());
        InstalledFiles huge;
        const QByteArray longName(1000, 'n');
        // 70000 names of about 1000 bytes each, about 70 MB of names alone.
        for (int i = 0; i < 70000; ++i)
            huge[longName + QByteArray::number(i)] = {{1, 1, false, 0, 0}, DigestA};
        saveInstalledFiles(folder, tool, huge);
        // Even the earlier small record is gone, so no stale list remains for this program.
        QVERIFY(!QFile::exists(installedFilesName(folder, tool)));
    }

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString folder;
};

QTEST_GUILESS_MAIN(InstalledFilesTest)
#include "InstalledFilesTest.moc"
