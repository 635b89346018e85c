// The files the program writes are shared between machines (an update folder on a share, a
// settings folder copied along with the program), so a Windows build and a Linux build must
// write the very same bytes for the same content: packed 528-byte records, text in code
// page 1252, one-line files ending with CR LF.
#include "platform/AnsiCodePage.h"
#include "store/PathRules.h"
#include "store/RecordStores.h"
#include "store/RecordText.h"
#include "store/Settings.h"
#include "store/TextFile.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The programs and updates the rows store; the separators are Windows ones on either system,
// as an update list written on Windows carries them.
struct Texts {
    // The three texts that recordOf stores into a record's name, path and version fields, in that
    // order.
    QString name;
    QString path;
    QString version;
};

// Shared data table for programList and updateList. Each row gives the three texts as QStrings
// and, for each, the exact bytes expected in the record's field. A record therefore holds text as
// single code-page bytes, not UTF-16 or UTF-8.
void addRecordRows()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QByteArray>("nameBytes");
    QTest::addColumn<QByteArray>("pathBytes");
    QTest::addColumn<QByteArray>("versionBytes");

    QTest::addRow("plain") << "Tool" << "C:\\Apps\\Tool\\" << "12" << QByteArray("Tool")
                           << QByteArray("C:\\Apps\\Tool\\") << QByteArray("12");
    // Each of é, Ä, ö and ß becomes one byte here. The path literal is split after \xdf because a
    // C++ hex escape would otherwise take the following 'e' as a further hex digit.
    QTest::addRow("accents of code page 1252")
        << "Caf\u00e9 \u00c4rger" << "C:\\Programme\\Gr\u00f6\u00dfe\\" << "1.0\u00e9"
        << QByteArray("Caf\xe9 \xc4rger") << QByteArray("C:\\Programme\\Gr\xf6\xdf" "e\\") << QByteArray("1.0\xe9");
    // Where code page 1252 and Latin-1 part: a converter that takes one for the other fails here.
    QTest::addRow("euro sign and dashes") << "Kasse \u20ac \u2013 \u201cPro\u201d" << "D:\\\u20ac\\" << "2\u2122"
                                          << QByteArray("Kasse \x80 \x96 \x93Pro\x94") << QByteArray("D:\\\x80\\")
                                          << QByteArray("2\x99");
    // Ω, 中 and Ж have no byte in code page 1252. Each becomes exactly one '?', so "Ωmega 中" gives
    // "?mega ?".
    QTest::addRow("outside the code page, a question mark") << "\u03a9mega \u4e2d" << "\\\\server\\share\\\u0416\\"
                                                            << "3" << QByteArray("?mega ?")
                                                            << QByteArray("\\\\server\\share\\?\\") << QByteArray("3");
    // Over-long texts are cut, not refused. The 300-character name and the 255-character path both
    // come out as 255 bytes, and the 14-digit version keeps its first 10 digits.
    QTest::addRow("cut to the field")
        << QString(300, u'n') << QString(255, u'p') << "12345678901234" << QByteArray(255, 'n') << QByteArray(255, 'p')
        << QByteArray("1234567890");
}

// Works for any record type that has id, name, path and version members, so both record kinds are
// filled from the same texts by the same code.
template <typename Record>
Record recordOf(std::int32_t id, const Texts& texts)
{
    auto record = zeroRecord<Record>();
    record.id = id;
    storeText(record.name, texts.name);
    storeText(record.path, texts.path);
    storeText(record.version, texts.version);
    return record;
}

} // namespace

class StoredBytesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString folder_;

private slots:
    // Skips the whole test when the system's ANSI code page is not 1252. folder_ gets native
    // separators and a trailing separator, so a file name can be appended directly, as in folder_
    // + "programs.conf".
    void initTestCase()
    {
        if (platform::ansiCodePage() != 1252)
            QSKIP("the expected bytes are those of code page 1252");
        QVERIFY(dir_.isValid());
        folder_ = withTrailingSeparator(QDir::toNativeSeparators(dir_.path()));
    }

    void programList_data() { addRecordRows(); }
    void programList()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, version);
        QFETCH(QByteArray, nameBytes);
        QFETCH(QByteArray, pathBytes);
        QFETCH(QByteArray, versionBytes);

        // The second record has a negative id and fill set to 0xa5, so the file must store the id
        // signed and carry the fill byte through. The expected bytes are the two records
        // concatenated, so the file holds them back to back, in the order given, with nothing
        // between or after them.
        auto second = recordOf<ProgramRecord>(-2, {name, path, version});
        second.fill = 0xa5;
        savePrograms({recordOf<ProgramRecord>(1, {name, path, version}), second}, folder_);

        QCOMPARE(readFile(folder_ + "programs.conf"),
                 recordBytes(1, nameBytes, pathBytes, versionBytes) + recordBytes(-2, nameBytes, pathBytes, versionBytes, 0xa5));
    }

    void updateList_data() { addRecordRows(); }
    void updateList()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, version);
        QFETCH(QByteArray, nameBytes);
        QFETCH(QByteArray, pathBytes);
        QFETCH(QByteArray, versionBytes);

        // The id 0x01020304 has four different bytes, so storing it in another byte order would
        // change the file and fail the comparison. Only the first record sets complete; the second
        // keeps its default.
        auto whole = recordOf<UpdateRecord>(0x01020304, {name, path, version});
        whole.complete = 1;
        saveUpdateList({whole, recordOf<UpdateRecord>(5, {name, path, version})}, folder_);

        QCOMPARE(readFile(folder_ + "update.conf"), recordBytes(0x01020304, nameBytes, pathBytes, versionBytes, 1) +
                                                        recordBytes(5, nameBytes, pathBytes, versionBytes));
    }

    // Every one-line file ends in CR LF, also on Linux. An empty text still writes that line end,
    // two bytes in all.
    void oneLineFiles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");

        QTest::addRow("a version") << "2" << QByteArray("2\r\n");
        QTest::addRow("a drive letter and backslashes") << "U:\\Updates\\" << QByteArray("U:\\Updates\\\r\n");
        QTest::addRow("a share") << "\\\\server\\share\\" << QByteArray("\\\\server\\share\\\r\n");
        QTest::addRow("accents and the euro sign") << "1.0 \u00e9t\u00e9 \u20ac" << QByteArray("1.0 \xe9t\xe9 \x80\r\n");
        QTest::addRow("empty") << "" << QByteArray("\r\n");
    }
    void oneLineFiles()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);

        saveConfig(folder_, text);
        QCOMPARE(readFile(folder_ + "updater.conf"), bytes);

        // versionFileName puts version.info in the program's folder, not under the program's name.
        // Reading it back must return the text without its CR LF, so writing and reading
        // round-trip.
        const QString program = folder_ + "Tool.exe";
        writeLine(versionFileName(program), text);
        QCOMPARE(readFile(folder_ + "version.info"), bytes);
        QCOMPARE(readVersionInfo(program), text);
    }

    // Removes any file left over so createVersionInfo starts from nothing. A new version file
    // holds the version 1 as a one-line file.
    void newVersionFileHoldsOne()
    {
        const QString program = folder_ + "Fresh.exe";
        QFile::remove(versionFileName(program));
        createVersionInfo(program);
        QCOMPARE(readFile(versionFileName(program)), QByteArray("1\r\n"));
    }
};

// The tests run without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(StoredBytesTest)
#include "StoredBytesTest.moc"
