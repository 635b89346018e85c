/*
 * Tests how UpdateListCheck decides what the next check of a folder's update.conf must do (read at
 * once, read while looking again, skip as unchanged, or treat as no list) and how readUpdateList
 * turns the file into found updates. Each test gets a fresh temporary folder from init and writes
 * the list there. Most tests move the list's time back so it is not taken as just written. They
 * then follow the plan, request, readUpdateList, remember order a real check uses. A later plan is
 * compared with the expected Way after one kind of change to the file, the program records or the
 * check's memory.
 */
#include "engine/IntegerConversion.h"
#include "engine/UpdateListCheck.h"
#include "store/RecordText.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecordLists.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace {

using Way = UpdateListCheck::Way;

// Sets the file's modification time `secondsAgo` seconds back.
void age(const QString& fileName, int secondsAgo)
{
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= secondsAgo;
    // The access time (first slot) and modification time (second slot) get the same back-dated
    // value, so age(file, 60) puts both one minute before now.
    times[1] = times[0];
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(fileName).constData(), times, 0) == 0);
}

// Record 1 is Tool at the given version, and records 2 up to `records` are Other2, Other3 and so
// on at version 1, so records = 600 gives Tool plus 599 others.
QByteArray toolList(const QByteArray& version, int records = 1)
{
    QByteArray bytes = recordBytes(1, "Tool", "/opt/tool/", version);
    for (int i = 2; i <= records; ++i)
        bytes += recordBytes(i, "Other" + QByteArray::number(i), "/opt/other/", "1");
    return bytes;
}

} // namespace

class UpdateListCheckTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Replacing the directory each time gives every test and data row an empty folder, so no
        // file survives from an earlier row.
        dir.reset(new QTemporaryDir);
        folder = dir->path() + u'/';
        file = folder + "update.conf";
        // The installed Tool is at version 1, so a list offering version 2 counts as an update.
        programs = recordsFrom<ProgramRecord>(recordBytes(1, "Tool", "/opt/tool/", "1"));
    }

    void readsThePairsOfTheList()
    {
        writeFile(file, toolList("2"));
        UpdateListCheck check;
        QCOMPARE(check.plan(folder, programs), Way::ReadHere);
        const UpdateListRequest request = check.request(folder, programs, Way::ReadHere);
        const UpdateListReading reading = readUpdateList(request);
        QVERIFY(reading.listFound());
        QCOMPARE(reading.updates.size(), std::size_t{1});
        // One entry, pairing the text "1 - Tool | 2" with the program name Tool.
        QCOMPARE(reading.found, (FoundUpdates{{"1 - Tool | 2", "Tool"}}));
    }

    // What makes the next check read the file again after a complete read, and what lets it
    // take the last found set as it is.
    void whatTheNextCheckSkips_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<Way>("way");
        QTest::addRow("nothing") << "" << Way::Unchanged;
        QTest::addRow("rewritten in place, same length, same time") << "in place" << Way::Unchanged;
        QTest::addRow("replaced by a rename, same length, same time") << "renamed" << Way::ReadHere;
        QTest::addRow("written again, a new time") << "touched" << Way::ReadHere;
        QTest::addRow("longer") << "longer" << Way::ReadHere;
        QTest::addRow("a program's version stamped") << "program" << Way::ReadHere;
        QTest::addRow("the update folder changed") << "folder" << Way::ReadHere;
        QTest::addRow("the list in memory edited") << "forget" << Way::ReadHere;
        QTest::addRow("written just before the read") << "fresh" << Way::ReadHere;
        QTest::addRow("larger than is read at once") << "large" << Way::ReadAway;
        QTest::addRow("deleted") << "deleted" << Way::ReadAway; // looked for again
    }
    void whatTheNextCheckSkips()
    {
        QFETCH(QString, change);
        QFETCH(Way, way);
        writeFile(file, toolList("2"));
        // Only the "fresh" row keeps the just-written time, and a list written that recently is
        // read again even though nothing changed.
        if (change != "fresh")
            age(file, 60);
        UpdateListCheck check;
        QCOMPARE(check.plan(folder, programs), Way::ReadHere);
        const UpdateListRequest request = check.request(folder, programs, Way::ReadHere);
        // This complete reading is what the next plan compares against.
        check.remember(request, readUpdateList(request));

        QString otherFolder = folder;
        // Both rows write "3" where "2" was, so the length stays the same, and both then restore
        // the old times. Only "renamed" replaces the file itself, and the check notices that while
        // it misses an in-place rewrite.
        if (change == "in place" || change == "renamed") {
            struct stat before {};
            QVERIFY(::stat(QFile::encodeName(file).constData(), &before) == 0);
            const QString target = change == "renamed" ? folder + "new" : file;
            QFile out(target);
            // Opening ReadWrite without Truncate overwrites the existing bytes of the same file.
            QVERIFY(out.open(QIODevice::ReadWrite)); // in place: no truncation, no new file
            out.write(toolList("3"));
            out.close();
            // Puts back the access and modification times taken before the write.
            const timespec times[2] = {before.st_atim, before.st_mtim};
            QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0) == 0);
            if (change == "renamed")
                QVERIFY(::rename(QFile::encodeName(target).constData(), QFile::encodeName(file).constData()) == 0);
        } else if (change == "touched") {
            age(file, 30);
        } else if (change == "longer" || change == "large") {
            // "longer" adds one record, and "large" makes 600, which is more than plan will read
            // at once, so it hands the read to ReadAway.
            writeFile(file, toolList("2", change == "large" ? 600 : 2));
            age(file, 60);
        } else if (change == "program") {
            // Changing an installed version changes the input, so the remembered reading no longer
            // applies.
            storeText(programs[0].version, QStringLiteral("2"));
        } else if (change == "folder") {
            QVERIFY(QDir().mkdir(folder + "other"));
            otherFolder = folder + "other/";
            writeFile(otherFolder + "update.conf", toolList("2"));
            age(otherFolder + "update.conf", 60);
        } else if (change == "forget") {
            check.forget();
        } else if (change == "deleted") {
            QVERIFY(QFile::remove(file));
        }
        // otherFolder differs from folder only in the "folder" row.
        QCOMPARE(check.plan(otherFolder, programs), way);
        // Only an Unchanged plan hands back the remembered set.
        if (way == Way::Unchanged)
            QCOMPARE(check.lastFound(), (FoundUpdates{{"1 - Tool | 2", "Tool"}}));
    }

    // Readings that do not leave the found-updates list as their found set says are never
    // taken as the last word.
    void failedOrEmptyReadingsAreReadAgain_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addRow("a version that is no integer") << toolList("2x");
        // 100 bytes of 'x' hold no whole record, so nothing is found.
        QTest::addRow("no whole record") << QByteArray(100, 'x');
    }
    void failedOrEmptyReadingsAreReadAgain()
    {
        QFETCH(QByteArray, list);
        writeFile(file, list);
        age(file, 60);
        UpdateListCheck check;
        // If the first reading were remembered as final, the second plan would be Unchanged, so
        // ReadHere on both passes shows it was not kept.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(check.plan(folder, programs), Way::ReadHere);
            const UpdateListRequest request = check.request(folder, programs, Way::ReadHere);
            check.remember(request, readUpdateList(request));
        }
    }

    void aConversionErrorComesBackWithTheEntriesBeforeIt()
    {
        // The second record's version "5x" is no integer, so the read stops there after keeping
        // record 1.
        writeFile(file, toolList("2") + recordBytes(2, "Tool", "/opt/tool/", "5x"));
        const UpdateListReading reading = readUpdateList({file, programs, {}});
        QVERIFY(reading.fileRead);
        QVERIFY(reading.failure);
        QCOMPARE(reading.found, (FoundUpdates{{"1 - Tool | 2", "Tool"}}));
        // failure is an exception pointer, and rethrowing it shows it holds a ConversionError.
        QVERIFY_THROWS_EXCEPTION(ConversionError, std::rethrow_exception(reading.failure));
    }

    void whatIsNoFileIsNoList()
    {
        QVERIFY(QDir().mkdir(file)); // a folder where the file should be: no list
        QVERIFY(!readUpdateList({file, programs, {}}).fileRead);
        QVERIFY(QDir().rmdir(file));
        writeFile(folder + "plain", "x");
        // A path that goes through a plain file does not exist either, and that counts as no list
        // rather than a failure.
        const UpdateListReading reading = readUpdateList({folder + "plain/update.conf", programs, {}});
        QVERIFY(!reading.fileRead);
        QVERIFY(!reading.failure); // ENOTDIR: nothing there either
    }

    // A list that was there at the last check and is missing now is being replaced (on a
    // share that deletes before it renames): it is looked for again for a moment.
    void aVanishedListIsLookedForAgain_data()
    {
        QTest::addColumn<bool>("wasThere");
        QTest::addColumn<bool>("comesBack");
        QTest::addColumn<bool>("found");
        QTest::addRow("back within the moment") << true << true << true;
        QTest::addRow("gone for good") << true << false << false;
        QTest::addRow("not there at the last check either") << false << true << false;
    }
    void aVanishedListIsLookedForAgain()
    {
        QFETCH(bool, wasThere);
        QFETCH(bool, comesBack);
        QFETCH(bool, found);
        UpdateListCheck check;
        if (wasThere) {
            writeFile(file, toolList("2"));
            const UpdateListRequest request = check.request(folder, programs, Way::ReadHere);
            check.remember(request, readUpdateList(request));
            QVERIFY(QFile::remove(file));
        }
        const Way way = check.plan(folder, programs);
        // A list seen by the last check and missing now gets a read that may wait (ReadAway), and
        // one never seen is simply absent.
        QCOMPARE(way, wasThere ? Way::ReadAway : Way::NoList);
        const UpdateListRequest request = check.request(folder, programs, Way::ReadAway);
        // Only a list that was there before gets time to come back.
        QCOMPARE(request.retryFor > std::chrono::milliseconds(0), wasThere);
        std::thread publisher;
        if (comesBack)
            publisher = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                writeFile(file, toolList("3"));
            });
        const UpdateListReading reading = readUpdateList(request);
        // Joined before the checks so the write has finished and the thread is not destroyed while
        // joinable.
        if (publisher.joinable())
            publisher.join();
        QCOMPARE(reading.listFound(), found);
        if (found)
            QCOMPARE(reading.found, (FoundUpdates{{"1 - Tool | 3", "Tool"}}));
        check.remember(request, reading);
        // Gone for good: the next check does not wait for it again.
        QCOMPARE(check.plan(folder, programs), comesBack ? Way::ReadHere : Way::NoList);
    }

    // A reading made at once that finds the list gone where the last check found it hands
    // over to one that may look again.
    void aReadingHereThatMissesTheListIsWorthRetrying()
    {
        UpdateListCheck check;
        const UpdateListRequest here = check.request(folder, programs, Way::ReadHere);
        // No list was remembered, so missing it gives no reason to look again.
        QVERIFY(!check.worthRetrying(readUpdateList(here))); // never there
        writeFile(file, toolList("2"));
        // Remembering a found list is what makes a later miss worth a retry.
        check.remember(here, readUpdateList(here));
        QVERIFY(QFile::remove(file));
        const UpdateListReading missed = readUpdateList(here);
        QVERIFY(!missed.fileRead && !missed.failure);
        QVERIFY(check.worthRetrying(missed));
    }

private:
    // Held by pointer so init can replace it for each test.
    std::unique_ptr<QTemporaryDir> dir;
    QString folder;
    QString file;
    std::vector<ProgramRecord> programs;
};

QTEST_GUILESS_MAIN(UpdateListCheckTest)
#include "UpdateListCheckTest.moc"
