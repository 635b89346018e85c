/*
 * Tests the check settings, an interval in milliseconds plus an automatic switch kept in
 * updater.ini. They must survive a save and load, and a missing, damaged, unreadable or oddly
 * written file must give the defaults of 60000 and true. Each key falls back on its own, so one
 * bad value does not discard a good one. Saving keeps other groups in the file, and a failed save
 * throws std::runtime_error naming the file while leaving the old bytes and no stray file. Tests
 * that need another user's lack of rights run their check in a child process started through
 * runInChild with asNobody, and judge it by the child's exit status.
 */
#include "store/CheckSettings.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>
#include <sys/stat.h>

class CheckSettingsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Ends in '/', the form in which the load and save functions are handed the folder.
    QString folder_;

private slots:
    // QtTest calls init before each test function and each data row, so every row starts in an
    // empty folder.
    void init()
    {
        // Replacing the pointer destroys the previous QTemporaryDir, which removes its folder and
        // contents.
        dir_ = std::make_unique<QTemporaryDir>();
        folder_ = dir_->path() + u'/';
    }

    void keptAcrossSaveAndLoad_data()
    {
        QTest::addColumn<uint>("interval");
        QTest::addColumn<bool>("automatic");
        QTest::addRow("hourly, automatic") << 3600000u << true;
        QTest::addRow("stopped: interval 0, switched off") << 0u << false;
        // 4294967295 is the largest unsigned 32-bit value, and it must come back unchanged.
        QTest::addRow("largest 32-bit interval") << 4294967295u << true;
    }

    void keptAcrossSaveAndLoad()
    {
        QFETCH(uint, interval);
        QFETCH(bool, automatic);
        saveCheckSettings(folder_, {interval, automatic});
        const CheckSettings loaded = loadCheckSettings(folder_);
        QCOMPARE(loaded.interval, interval);
        QCOMPARE(loaded.automatic, automatic);
        // Nothing else: "updater.conf" is left to its one line, and no staging or lock file stays.
        QCOMPARE(entriesOf(dir_->path()), QStringList{"updater.ini"});
    }

    void damagedFileGivesTheDefaults_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file; "<folder>": a folder of that name
        QTest::addColumn<uint>("interval");
        QTest::addColumn<bool>("automatic");
        QTest::addRow("no file") << QByteArray() << 60000u << true;
        QTest::addRow("empty file") << QByteArray("") << 60000u << true;
        QTest::addRow("binary garbage") << QByteArray("\x00\xff\x13[\x01=\xfe\n\x80", 9) << 60000u << true;
        QTest::addRow("text without keys") << QByteArray("hello\r\nworld\r\n") << 60000u << true;
        // Only the bad interval falls back. Automatic=false on the next line is still read.
        QTest::addRow("interval not a number")
            << QByteArray("[Check]\nInterval=10s\nAutomatic=false\n") << 60000u << false;
        // A negative number is refused rather than wrapped into a large unsigned one.
        QTest::addRow("negative interval") << QByteArray("[Check]\nInterval=-5\n") << 60000u << true;
        // 4294967296 is one more than the largest 32-bit value, so it is refused rather than cut
        // down to 0.
        QTest::addRow("interval beyond 32 bits") << QByteArray("[Check]\nInterval=4294967296\n") << 60000u << true;
        // An unusable switch falls back to true, while the valid interval of 5000 is kept.
        QTest::addRow("switch neither true nor false")
            << QByteArray("[Check]\nInterval=5000\nAutomatic=maybe\n") << 5000u << true;
        // Blanks around keys and values are ignored, and 0 is read as false.
        QTest::addRow("written by hand: blanks and 0") << QByteArray("[Check]\nInterval = 5000 \nAutomatic = 0\n")
                                                       << 5000u << false;
        // A folder where the file should be must read as no file.
        QTest::addRow("a folder of that name") << QByteArray("<folder>") << 60000u << true;
    }

    void damagedFileGivesTheDefaults()
    {
        QFETCH(QByteArray, content);
        QFETCH(uint, interval);
        QFETCH(bool, automatic);
        if (content == "<folder>")
            QVERIFY(QDir().mkpath(folder_ + "updater.ini"));
        else if (!content.isNull())
            writeFile(folder_ + "updater.ini", content);
        const CheckSettings loaded = loadCheckSettings(folder_);
        QCOMPARE(loaded.interval, interval);
        QCOMPARE(loaded.automatic, automatic);
    }

    void unreadableFileGivesTheDefaults()
    {
        // Written as a user's editor would: this process has no copy of it in QSettings' cache
        // for the child to inherit.
        writeFile(folder_ + "updater.ini", "[Check]\nInterval=5000\nAutomatic=false\n");
        ::chmod(QFile::encodeName(dir_->path()).constData(), 0755);
        ::chmod(QFile::encodeName(folder_ + "updater.ini").constData(), 0600);
        // The file is readable by its owner only, and the child runs as another user. If it loads
        // anything but the defaults it throws, which the test expects to end the child with a
        // nonzero status.
        const int status = runInChild(
            [&] {
                const CheckSettings loaded = loadCheckSettings(folder_);
                if (loaded.interval != 60000 || !loaded.automatic)
                    throw std::runtime_error("not the defaults");
            },
            asNobody());
        QCOMPARE(status, 0);
    }

    // The garbage in the old file does not block the save; the new values replace it.
    void savingReplacesADamagedFile()
    {
        writeFile(folder_ + "updater.ini", QByteArray("\x00\xff\x13[\x01=\xfe\n\x80", 9));
        saveCheckSettings(folder_, {5000, false});
        const CheckSettings loaded = loadCheckSettings(folder_);
        QCOMPARE(loaded.interval, 5000u);
        QCOMPARE(loaded.automatic, false);
    }

    // Only the Check group is rewritten. The Window group written by hand must still be in the
    // text.
    void savingKeepsOtherEntries()
    {
        writeFile(folder_ + "updater.ini", "[Window]\nPlace=left\n[Check]\nInterval=1\n");
        saveCheckSettings(folder_, {2000, true});
        const QString text = QString::fromUtf8(readFile(folder_ + "updater.ini"));
        QVERIFY2(text.contains("Place=left"), qPrintable(text));
        QCOMPARE(loadCheckSettings(folder_).interval, 2000u);
    }

    void failedSaveIsReportedAndLeavesTheFile_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addRow("folder through a regular file") << "through a file";
        QTest::addRow("folder the user may not write") << "not writable";
    }

    void failedSaveIsReportedAndLeavesTheFile()
    {
        QFETCH(QString, fault);
        if (fault == "through a file") {
            writeFile(folder_ + "file.txt", "x");
            // The path runs through a regular file, so no folder can be made there. The save
            // throws and file.txt keeps its one byte.
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, saveCheckSettings(folder_ + "file.txt/", {5000, false}));
            QCOMPARE(readFile(folder_ + "file.txt"), QByteArray("x"));
            return;
        }
        // Saved first, so that there is a known file whose bytes must outlast the failed save.
        saveCheckSettings(folder_, {5000, false});
        const QByteArray before = readFile(folder_ + "updater.ini");
        ::chmod(QFile::encodeName(dir_->path()).constData(), 0755);
        ::chmod(QFile::encodeName(folder_ + "updater.ini").constData(), 0644);
        // With the folder at 0755 and the file at 0644, the child running as another user can read
        // but not write either of them.
        const int status = runInChild(
            [&] {
                try {
                    saveCheckSettings(folder_, {7000, true});
                } catch (const std::runtime_error& error) {
                    if (QString::fromUtf8(error.what()).contains(folder_ + "updater.ini"))
                        return;
                }
                // Reached both when the save did not throw and when its message did not name the
                // file.
                throw std::logic_error("no error naming the file");
            },
            asNobody());
        QCOMPARE(status, 0);
        // The failed save left the file byte for byte, and nothing beside it in the folder.
        QCOMPARE(readFile(folder_ + "updater.ini"), before);
        QCOMPARE(entriesOf(dir_->path()), QStringList{"updater.ini"});
    }
};

QTEST_GUILESS_MAIN(CheckSettingsTest)
#include "CheckSettingsTest.moc"
