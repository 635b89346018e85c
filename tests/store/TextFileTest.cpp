/*
 * Tests the text-file rules of the store: how the first line of a file is taken, how updater.conf
 * is loaded and saved, how version.info is created and read next to a program, the platform error
 * codes those raise, and how paths split into folder and file name on each system. init gives
 * every test function a fresh temporary folder ending in '/'. Data-driven functions take the
 * expected values of the running platform, chosen by Q_OS_WIN.
 */
#include "platform/IoError.h"
#include "store/PathRules.h"
#include "store/Settings.h"
#include "store/TextFile.h"
#include "tests/support/Fixtures.h"

#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

class TextFileTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function. Resetting the pointer deletes the previous temporary
    // directory with its files, so no test sees another's files.
    void init()
    {
        dir.reset(new QTemporaryDir);
        folder = dir->path() + u'/';
    }

    // The rules checked here: a line ends at LF or at the end of the data. A CR is dropped
    // wherever it stands, so "1\r2\r\n" gives "12". Byte 26 ends the text. Blanks are not trimmed,
    // and a UTF-8 byte-order mark is kept as three ordinary bytes.
    void firstLine_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("line");
        QTest::addRow("CR LF") << QByteArray("U:\\Updates\\\r\nsecond\r\n") << QByteArray("U:\\Updates\\");
        QTest::addRow("LF alone") << QByteArray("12\nx") << QByteArray("12");
        QTest::addRow("end of file") << QByteArray("12") << QByteArray("12");
        QTest::addRow("lone CR dropped") << QByteArray("1\r2\r\n") << QByteArray("12");
        QTest::addRow("CR at end of file") << QByteArray("12\r") << QByteArray("12");
        QTest::addRow("byte 26 ends the text") << QByteArray("7\x1a" "more\r\n") << QByteArray("7");
        QTest::addRow("not trimmed") << QByteArray("  5 \t\r\n") << QByteArray("  5 \t");
        QTest::addRow("empty file") << QByteArray() << QByteArray();
        QTest::addRow("empty first line") << QByteArray("\r\nnext") << QByteArray();
        QTest::addRow("byte-order mark is text") << QByteArray("\xEF\xBB\xBF" "3") << QByteArray("\xEF\xBB\xBF" "3");
    }
    void firstLine()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, line);
        QCOMPARE(firstLineOf(content), line);
    }

    // A 300000-byte first line, followed by more text, must come back whole. readVersionInfo is
    // given tool.exe but reads version.info in the same folder.
    void longLineIsReadWhole()
    {
        const QByteArray line(300000, 'v');
        writeFile(folder + "version.info", line + "\r\n" + QByteArray(200000, 'w'));
        QCOMPARE(readVersionInfo(folder + "tool.exe"), QString::fromLatin1(line));
    }

    // A missing file returns false and leaves the argument as it was. An empty file counts as
    // present and gives an empty folder. Only the first line is used, and nothing is appended to
    // it.
    void configFile()
    {
        QString updateFolder = QStringLiteral("kept");
        QVERIFY(!loadConfig(folder, updateFolder)); // no file
        QCOMPARE(updateFolder, QStringLiteral("kept"));

        writeFile(folder + "updater.conf", QByteArray());
        QVERIFY(loadConfig(folder, updateFolder));
        QCOMPARE(updateFolder, QString());

        writeFile(folder + "updater.conf", "/srv/updates\r\n/other\r\n");
        QVERIFY(loadConfig(folder, updateFolder));
        QCOMPARE(updateFolder, QStringLiteral("/srv/updates")); // no separator added
    }

    // A second save overwrites the first. entriesOf shows that updater.conf is the only entry the
    // folder holds after both saves.
    void saveConfigWritesOneLine()
    {
        saveConfig(folder, QStringLiteral("/srv/updates/"));
        QCOMPARE(readFile(folder + "updater.conf"), QByteArray("/srv/updates/\r\n"));
        saveConfig(folder, QString());
        QCOMPARE(readFile(folder + "updater.conf"), QByteArray("\r\n"));
        QCOMPARE(entriesOf(folder), QStringList{"updater.conf"});
    }

    // Uses a subfolder so version.info is looked for in the program's own folder, not in the test
    // folder.
    void versionFile()
    {
        QVERIFY(QDir().mkdir(folder + "Tool"));
        createVersionInfo(folder + "Tool/tool.exe");
        QCOMPARE(readFile(folder + "Tool/version.info"), QByteArray("1\r\n"));
        QCOMPARE(readVersionInfo(folder + "Tool/tool.exe"), QStringLiteral("1"));
    }

    // The expected error codes differ per system. Linux reports ENOTDIR when a path runs through a
    // regular file, Windows ERROR_PATH_NOT_FOUND. Only Windows has the row reading beside the
    // program, where the folder exists but the file does not.
    void versionFileErrors_data()
    {
        QTest::addColumn<QString>("pathText");
        QTest::addColumn<bool>("saving");
        QTest::addColumn<int>("code");
#ifdef Q_OS_WIN
        // Windows tells a missing folder from a missing file, and a file is no folder either.
        QTest::addRow("read a missing file") << "missing/tool.exe" << false << int(ERROR_PATH_NOT_FOUND);
        QTest::addRow("create in a missing folder") << "missing/tool.exe" << true << int(ERROR_PATH_NOT_FOUND);
        QTest::addRow("create through a regular file") << "plain/tool.exe" << true << int(ERROR_PATH_NOT_FOUND);
        QTest::addRow("read beside the program") << "tool.exe" << false << int(ERROR_FILE_NOT_FOUND);
#else
        QTest::addRow("read a missing file") << "missing/tool.exe" << false << int(ENOENT);
        QTest::addRow("create in a missing folder") << "missing/tool.exe" << true << int(ENOENT);
        QTest::addRow("create through a regular file") << "plain/tool.exe" << true << int(ENOTDIR);
#endif
    }
    // The file "plain" is written for every row so that "plain/tool.exe" leads through a regular
    // file. void() gives both branches of the conditional the same type, since readVersionInfo
    // returns a value. The call must throw IoError with the expected code, and its message must
    // name version.info.
    void versionFileErrors()
    {
        QFETCH(QString, pathText);
        QFETCH(bool, saving);
        QFETCH(int, code);
        writeFile(folder + "plain", "x");
        try {
            saving ? createVersionInfo(folder + pathText) : void(readVersionInfo(folder + pathText));
            QFAIL("no error");
        } catch (const platform::IoError& error) {
            QCOMPARE(error.code(), code);
            QVERIFY2(QString::fromUtf8(error.what()).contains("version.info"), error.what());
        }
    }

    // Windows splits a path at a backslash and after a drive colon as well; Linux only at '/'.
    void pathRules_data()
    {
        // Each row gives the expected folder part for Linux and for Windows; the file name is
        // whatever follows it.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folderOnLinux");
        QTest::addColumn<QString>("folderOnWindows");
        QTest::addRow("executable") << "/opt/apps/Updater/Updater" << "/opt/apps/Updater/" << "/opt/apps/Updater/";
        QTest::addRow("root") << "/tool.exe" << "/" << "/";
        QTest::addRow("no folder") << "tool.exe" << "" << "";
        QTest::addRow("ends with separator") << "/srv/up/" << "/srv/up/" << "/srv/up/";
        QTest::addRow("drive letter and backslashes") << "C:\\Apps\\Tool\\Tool.exe" << "" << "C:\\Apps\\Tool\\";
        QTest::addRow("drive-relative") << "C:tool.exe" << "" << "C:";
        QTest::addRow("share") << "\\\\server\\share\\Tool.exe" << "" << "\\\\server\\share\\";
        // On Linux only '/' splits, giving "C:/". On Windows the last of either separator splits,
        // giving "C:/Apps\".
        QTest::addRow("both separators") << "C:/Apps\\Tool.exe" << "C:/" << "C:/Apps\\";
    }
    void pathRules()
    {
        QFETCH(QString, path);
#ifdef Q_OS_WIN
        QFETCH(QString, folderOnWindows);
        const QString folder = folderOnWindows;
#else
        QFETCH(QString, folderOnLinux);
        const QString folder = folderOnLinux;
#endif
        // The second comparison checks that the folder and the name together give back the whole
        // path, so no character is lost or doubled at the split.
        QCOMPARE(folderPart(path), folder);
        QCOMPARE(folder + fileNamePart(path), path);
    }

    // A separator is appended only when the folder does not already end in one. An empty folder
    // stays empty instead of becoming a lone separator.
    void trailingSeparator_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("withSeparator");
        const QString separator = pathSeparator();
        QTest::addRow("without") << "/srv/updates" << "/srv/updates" + separator;
        QTest::addRow("with") << "/srv/updates" + separator << "/srv/updates" + separator;
        QTest::addRow("empty stays empty") << "" << "";
#ifdef Q_OS_WIN
        // On Windows a backslash is appended, and a trailing '/' is accepted as already ending the
        // folder.
        QTest::addRow("drive letter") << "U:\\Updates" << "U:\\Updates\\";
        QTest::addRow("a slash ends it too") << "U:/Updates/" << "U:/Updates/";
#endif
    }
    void trailingSeparator()
    {
        QFETCH(QString, folder);
        QFETCH(QString, withSeparator);
        QCOMPARE(withTrailingSeparator(folder), withSeparator);
    }

    // applicationPathFrom keeps the folder of the program's path with its trailing separator and
    // drops the file name.
    void applicationPath()
    {
#ifndef Q_OS_WIN
        QCOMPARE(applicationPathFrom(QStringLiteral("/opt/Updater/Updater")), QStringLiteral("/opt/Updater/"));
#else
        QCOMPARE(applicationPathFrom(QStringLiteral("C:\\Users\\Ann\\Updater.exe")), QStringLiteral("C:\\Users\\Ann\\"));
#endif
    }

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString folder;
};

QTEST_GUILESS_MAIN(TextFileTest)
#include "TextFileTest.moc"
