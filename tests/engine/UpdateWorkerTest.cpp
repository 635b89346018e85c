/*
 * Tests the update worker against real folders: copying published files into a program folder and
 * stamping its version, whole folders or just the executable, names differing only in letter case,
 * permission bits, copies across file systems, progress values, a share that stops answering, and
 * failures that must leave the program folder as it was. Most slots build trees from Files maps
 * with create, run one update through runWorker, and compare snapshots taken with contentsOf.
 * runWorker calls runWorkerAndWait in this process or, when limits are given, in a child that
 * sends back an Outcome through a pipe. Each _data slot fills the rows its slot runs over.
 */
#include "engine/ProgramExecutable.h"
#include "engine/UpdateWorker.h"
#include "engine/WorkerWait.h"
#include "store/RecordText.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Fixtures.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/support/HangingFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

#include <fcntl.h>

#include <thread>

#include <cstdio>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One program to register; programList turns each into a ProgramRecord.
struct Program {
    QString name;
    QString folder; // relative to the test's root
};

// Builds the program records the worker is given, in the order listed. Example: root "/tmp/r" and
// folder "inst/Foo" give path "/tmp/r/inst/Foo/", id 1 and version "1".
std::vector<ProgramRecord> programList(const QString& root, const QList<Program>& programs)
{
    std::vector<ProgramRecord> list;
    for (const Program& program : programs) {
        ProgramRecord record = zeroRecord<ProgramRecord>();
        // Ids count from 1 in list order, so the second program gets 2.
        record.id = static_cast<std::int32_t>(list.size()) + 1;
        storeText(record.name, program.name);
        // The path ends with a separator, as the worker's folders do.
        storeText(record.path, root + '/' + program.folder + '/');
        // Every program starts at "1", so a stamped "2" shows which one the update reached.
        storeText(record.version, QStringLiteral("1"));
        list.push_back(record);
    }
    return list;
}

// Builds an update with the fixed id 7. Its path is a Windows-style text built from the name, so
// "Foo" gives "C:\Apps\Foo\"; the folder the worker reads from is passed separately as
// updateFolder. In the rows, complete set copies the whole folder and complete unset only the
// executable.
UpdateRecord update(const QString& name, bool complete, const QString& version = QStringLiteral("2"))
{
    UpdateRecord record = zeroRecord<UpdateRecord>();
    record.id = 7;
    storeText(record.name, name);
    storeText(record.path, QStringLiteral("C:\\Apps\\") + name + '\\');
    storeText(record.version, version);
    record.complete = complete ? 1 : 0;
    return record;
}

// One version per program, in list order, so QStringList{"1", "2"} means only the second program
// was stamped.
QStringList versionsOf(const std::vector<ProgramRecord>& programs)
{
    QStringList versions;
    for (const ProgramRecord& program : programs)
        versions << readText(program.version);
    return versions;
}

// What one worker did, run here or in a child process with limits.
struct Outcome {
    // What runWorkerAndWait returned.
    bool applied = false;
    // The done flag as read after the run; it starts true and every test expects it to still be
    // true.
    bool workerDone = false;
    // The programs' versions after the run, as versionsOf gives them.
    QStringList versions;
    // The worker's reason for failing; empty when it applied the update.
    QString failure;
};

// Takes the programs by value, so the worker stamps a copy the caller never sees. With inChild,
// both first and the run happen in a child process, so limits that first sets, such as setrlimit,
// touch only that child. Without it, everything runs here and first runs just before the worker.
Outcome runWorker(const UpdateRecord& u, std::vector<ProgramRecord> programs, const QString& updateFolder,
                  const std::optional<ChildLimits>& inChild = std::nullopt, const std::function<void()>& first = {})
{
    auto run = [&] {
        if (first)
            first();
        // A fresh flag for each run; the outcome records what it holds afterwards.
        std::atomic<bool> workerDone{true};
        WorkerContext context(programs, updateFolder, workerDone);
        Outcome outcome;
        outcome.applied = runWorkerAndWait(u, context);
        outcome.workerDone = workerDone.load(std::memory_order_acquire);
        outcome.versions = versionsOf(programs);
        outcome.failure = context.failure;
        return outcome;
    };
    if (!inChild)
        return run();

    // The child's Outcome lives in its own memory, so it comes back as text through this pipe.
    int channel[2];
    // If no pipe can be made, the default Outcome comes back: not applied, with an empty failure
    // text.
    if (::pipe(channel) != 0)
        return {};
    const int status = runInChild(
        [&] {
            const Outcome outcome = run();
            // The report is one value per line: applied, workerDone, the versions joined by
            // commas, then the failure text, which may itself span several lines.
            const QByteArray report = QStringList{outcome.applied ? "1" : "0", outcome.workerDone ? "1" : "0",
                                                  outcome.versions.join(','), outcome.failure}
                                          .join('\n')
                                          .toUtf8();
            // A short write throws, so no partial report is sent.
            if (::write(channel[1], report.constData(), static_cast<std::size_t>(report.size())) != report.size())
                throw std::runtime_error("report not written");
        },
        *inChild);
    ::close(channel[1]);
    // The parent's write end is closed first, because while it stays open read could never reach
    // end of file.
    QByteArray report;
    char block[4096];
    // Reads until end of file or a read error.
    for (ssize_t got; (got = ::read(channel[0], block, sizeof block)) > 0;)
        report.append(block, got);
    ::close(channel[0]);
    const QStringList parts = QString::fromUtf8(report).split('\n');
    // A child that exited nonzero, or sent fewer than four lines, becomes a failure naming its
    // status, so a test expecting a given reason fails with that status shown.
    if (status != 0 || parts.size() < 4)
        return {false, false, {}, QStringLiteral("child exited with %1").arg(status)};
    // The failure text is rejoined from the fourth line on, which restores any newlines it held;
    // "1,2" splits back into {"1", "2"}.
    return {parts[0] == "1", parts[1] == "1", parts[2].split(','), parts.mid(3).join('\n')};
}

// One way to make an update fail; failureLeavesProgramFolderAsBefore sets each up before running
// the worker, sometimes in a child with limits.
enum class Fault {
    SubfolderIsLink,
    JournalNamedFile,
    TurnNamedFile,
    TemporaryNamedFile,
    LinkOutside,
    LinkDangling,
    LinkToFolderOutside,
    TwoInstalledNamesMatch,
    TwoPublishedNamesMatch,
    SourceShrank,
    SourceIsPipe,
    SubfolderMissing,
    UpdateFolderThroughFile,
    ProgramFolderMissing,
    ProgramFolderThroughFile,
    DestinationIsFolder,
    DestinationImmutable,
    PathTooLong,
    DiskFull,
    FolderNotWritable,
    NoThread,
};

} // namespace

// Lets QTest::addColumn and QFETCH carry these types.
Q_DECLARE_METATYPE(Files)
Q_DECLARE_METATYPE(Program)
Q_DECLARE_METATYPE(Fault)

class UpdateWorkerTest : public QObject {
    Q_OBJECT

private slots:
    // Each _data slot fills the rows that QtTest runs the slot of the same name once for.
    void copies_data();
    void copies();
    void copiesNamesThatAreNoUtf8();
    void keepsPermissionBits_data();
    void keepsPermissionBits();
    void failureLeavesProgramFolderAsBefore_data();
    void failureLeavesProgramFolderAsBefore();
    void copiesAcrossFileSystems_data();
    void copiesAcrossFileSystems();
    void publishesProgress();
    void aShareThatStopsAnsweringFailsTheUpdate();
    void executableFollowsWhatIsInstalled_data();
    void executableFollowsWhatIsInstalled();
    void barValuesFitAnInt_data();
    void barValuesFitAnInt();
};

void UpdateWorkerTest::copies_data()
{
    // Whether the whole update folder is copied or only the executable.
    QTest::addColumn<QString>("updateName");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QList<Program>>("programs");
    QTest::addColumn<Files>("published"); // under the update folder
    QTest::addColumn<Files>("installed"); // under the root, before
    QTest::addColumn<Files>("changed");   // what the update is to change in `installed`
    QTest::addColumn<QStringList>("versions");

    // One program, Foo, installed under inst/Foo.
    const QList<Program> foo{{"Foo", "inst/Foo"}};
    // The installed state each row starts from, unless a row gives its own.
    const Files installed{{"inst/Foo/Foo.exe", "old executable"}, {"inst/Foo/data.ini", "settings"}};
    // Sizes about the ends of the chunks the system copies and of the blocks read and
    // written; the last is written back in several windows while it is copied, with a data
    // sync on the way.
    constexpr int chunk = static_cast<int>(KernelCopyChunk);
    // chunk-1, chunk and chunk+1 sit on either side of a chunk boundary. The last size is 73400320
    // + 12345 = 73412665 bytes.
    for (const int size : {20000, chunk - 1, chunk, chunk + 1, 3 * chunk + 5, (70 << 20) + 12345}) {
        // With complete unset, only the executable is copied, so readme.txt must not appear in the
        // program folder.
        QTest::addRow("executable of %d bytes", size)
            << "Foo" << false << foo << Files{{"Foo/Foo.exe", pattern(size)}, {"Foo/readme.txt", "not copied"}}
            << installed << Files{{"inst/Foo/Foo.exe", pattern(size)}} << QStringList{"2"};
    }
    // A file of zero bytes still replaces the old executable.
    QTest::addRow("empty executable") << "Foo" << false << foo << Files{{"Foo/Foo.exe", ""}} << installed
                                      << Files{{"inst/Foo/Foo.exe", ""}} << QStringList{"2"};
    // A whole-folder update takes dot files but skips sub and what is in it.
    QTest::addRow("whole folder: hidden files too, subfolders not")
        << "Foo" << true << foo
        << Files{{"Foo/Foo.exe", pattern(9000)},
                 {"Foo/.hidden", "hidden"},
                 {"Foo/lib.dll", pattern(100, 2)},
                 {"Foo/README", "no extension"},
                 {"Foo/sub/inner.dll", "not copied"}}
        << installed
        << Files{{"inst/Foo/Foo.exe", pattern(9000)},
                 {"inst/Foo/.hidden", "hidden"},
                 {"inst/Foo/lib.dll", pattern(100, 2)},
                 {"inst/Foo/README", "no extension"}}
        << QStringList{"2"};
    // Twenty files of 100 to 119 bytes, each of a different pattern.
    Files manyPublished;
    Files manyChanged;
    for (int i = 0; i < 20; ++i) { // more than are flushed one by one
        const QString name = QStringLiteral("part%1.dll").arg(i);
        manyPublished.insert("Foo/" + name, pattern(100 + i, i));
        manyChanged.insert("inst/Foo/" + name, pattern(100 + i, i));
    }
    QTest::addRow("whole folder of 20 files") << "Foo" << true << foo << manyPublished << installed << manyChanged
                                              << QStringList{"2"};
    // Names match without regard to letter case, and the replaced file keeps its installed
    // spelling.
    QTest::addRow("FOO.EXE replaces the installed Foo.exe under its installed name")
        << "Foo" << false << foo << Files{{"Foo/FOO.EXE", "new"}} << installed << Files{{"inst/Foo/Foo.exe", "new"}}
        << QStringList{"2"};
    // With nothing installed to match, the published spelling is used.
    QTest::addRow("FOO.EXE with no installed executable keeps its own case")
        << "Foo" << false << foo << Files{{"Foo/FOO.EXE", "new"}} << Files{{"inst/Foo/data.ini", "settings"}}
        << Files{{"inst/Foo/FOO.EXE", "new"}} << QStringList{"2"};
    // Case matching here reaches beyond ASCII: Ä matches ä.
    QTest::addRow("whole folder: DATA.INI and \u00c4nderung.TXT replace data.ini and \u00e4nderung.txt")
        << "Foo" << true << foo << Files{{"Foo/DATA.INI", "new settings"}, {"Foo/\u00c4nderung.TXT", "new"}}
        << Files{{"inst/Foo/data.ini", "settings"}, {"inst/Foo/\u00e4nderung.txt", "old"}}
        << Files{{"inst/Foo/data.ini", "new settings"}, {"inst/Foo/\u00e4nderung.txt", "new"}} << QStringList{"2"};
    // Per the row's name, values starting with "->" stand for links. deeper.dll leads into sub,
    // which is itself skipped, yet its target's content is copied.
    QTest::addRow("links inside the update subfolder are copied as the files they lead to")
        << "Foo" << true << foo
        << Files{{"Foo/real.dll", "real"}, {"Foo/lib.dll", "->real.dll"}, {"Foo/deeper.dll", "->sub/inner.dll"},
                 {"Foo/sub/inner.dll", "inner"}}
        << installed
        << Files{{"inst/Foo/real.dll", "real"}, {"inst/Foo/lib.dll", "real"}, {"inst/Foo/deeper.dll", "inner"}}
        << QStringList{"2"};
    // Both records are named Foo; only the later one, inst/B, changes and gets version 2.
    QTest::addRow("two programs of that name: the last one is updated")
        << "Foo" << false << QList<Program>{{"Foo", "inst/A"}, {"Foo", "inst/B"}} << Files{{"Foo/Foo.exe", "new"}}
        << Files{{"inst/A/Foo.exe", "old A"}, {"inst/B/Foo.exe", "old B"}} << Files{{"inst/B/Foo.exe", "new"}}
        << QStringList{"1", "2"};
    // Program names are matched with their case, so "foo" is not updated; the run still counts as
    // applied.
    QTest::addRow("program name in another case: nothing")
        << "Foo" << false << QList<Program>{{"foo", "inst/Foo"}} << Files{{"Foo/Foo.exe", "new"}} << installed
        << Files{} << QStringList{"1"};
    // With no program of that name, nothing changes, and the run still counts as applied.
    QTest::addRow("no program of that name: nothing")
        << "Foo" << true << QList<Program>{{"Bar", "inst/Foo"}} << Files{{"Foo/Foo.exe", "new"}} << installed
        << Files{} << QStringList{"1"};
    // "Foo/" with no content makes an empty folder; the version is stamped though nothing is
    // copied.
    QTest::addRow("empty update folder: version stamped")
        << "Foo" << true << foo << Files{{"Foo/", {}}} << installed << Files{} << QStringList{"2"};
    // Only the executable would be copied, and there is none; the version is still stamped.
    QTest::addRow("no executable in the update folder: version stamped")
        << "Foo" << false << foo << Files{{"Foo/Other.exe", "x"}} << installed << Files{} << QStringList{"2"};
    // A Linux program registered without extension: its executable is NAME.exe where that
    // is installed, else NAME.
    QTest::addRow("program without extension: its bare executable")
        << "mytool" << false << QList<Program>{{"mytool", "inst/mytool"}}
        << Files{{"mytool/mytool", pattern(9000)}, {"mytool/mytool.exe", "not installed, not copied"},
                 {"mytool/mytool.conf", "not copied"}}
        << Files{{"inst/mytool/mytool", "old"}} << Files{{"inst/mytool/mytool", pattern(9000)}}
        << QStringList{"2"};
    // A name installed with an extension takes precedence over the bare published name.
    QTest::addRow("installed as A.EXE: the .exe is copied, not the bare name")
        << "A" << false << QList<Program>{{"A", "inst/A"}} << Files{{"A/A.EXE", "new"}, {"A/A", "not copied"}}
        << Files{{"inst/A/A.EXE", "old"}} << Files{{"inst/A/A.EXE", "new"}} << QStringList{"2"};
    // With both installed, the .exe is chosen and the installed script is left alone.
    QTest::addRow("both installed: the .exe is copied")
        << "mytool" << false << QList<Program>{{"mytool", "inst/mytool"}}
        << Files{{"mytool/mytool.exe", "new"}, {"mytool/mytool", "not copied"}}
        << Files{{"inst/mytool/mytool.exe", "old"}, {"inst/mytool/mytool", "old script"}}
        << Files{{"inst/mytool/mytool.exe", "new"}} << QStringList{"2"};
    // Spaces and non-ASCII letters in the program name, its folder and its files.
    QTest::addRow("names with spaces and accents")
        << "M\u00fcller Tool" << true << QList<Program>{{"M\u00fcller Tool", "inst/Programme f\u00fcr alle"}}
        << Files{{"M\u00fcller Tool/M\u00fcller Tool.exe", pattern(10000)}, {"M\u00fcller Tool/D\u00e4tei 1.dll", "d"}}
        << Files{{"inst/Programme f\u00fcr alle/M\u00fcller Tool.exe", "old"}}
        << Files{{"inst/Programme f\u00fcr alle/M\u00fcller Tool.exe", pattern(10000)},
                 {"inst/Programme f\u00fcr alle/D\u00e4tei 1.dll", "d"}}
        << QStringList{"2"};
}

// Works out the expected tree by laying out the installed files with the changes on top and taking
// a snapshot. Then it resets inst to the installed state, publishes the update, runs the worker
// and compares the result with that snapshot.
void UpdateWorkerTest::copies()
{
    // QFETCH reads this row's values into local variables of these names.
    QFETCH(QString, updateName);
    QFETCH(bool, complete);
    QFETCH(QList<Program>, programs);
    QFETCH(Files, published);
    QFETCH(Files, installed);
    QFETCH(Files, changed);
    QFETCH(QStringList, versions);

    // Each row gets a fresh, empty root.
    QTemporaryDir root;
    // Also creates each program's folder, so a program with no installed files still has a folder
    // to copy into.
    const auto install = [&](const Files& files) {
        create(root.path(), files);
        for (const Program& program : programs)
            QVERIFY(QDir().mkpath(root.filePath(program.folder)));
    };
    install(installed);
    create(root.path(), changed);
    // Taken before inst is reset, so it holds what the update should produce.
    const Files expected = contentsOf(root.filePath("inst"));
    // The changes are wiped along with inst, and install lays down the starting state again.
    QVERIFY(QDir(root.filePath("inst")).removeRecursively());
    install(installed);
    create(root.filePath("updates"), published);

    // The update folder ends with a separator, as the worker expects.
    const Outcome outcome = runWorker(update(updateName, complete), programList(root.path(), programs),
                                      root.filePath("updates") + '/');
    // The failure text is compared first, so a failed run shows its reason.
    QCOMPARE(outcome.failure, QString());
    QVERIFY(outcome.applied);
    QVERIFY(outcome.workerDone);
    QCOMPARE(outcome.versions, versions);
    QCOMPARE(contentsOf(root.filePath("inst")), expected);
}

// Sizes on either side of one copy block and across several blocks, where a read or write loop
// could drop or repeat bytes.
void UpdateWorkerTest::copiesAcrossFileSystems_data()
{
    // The file size published for each row.
    QTest::addColumn<int>("size");
    constexpr int block = static_cast<int>(CopyBlockSize);
    for (const int size : {1, block - 1, block, block + 1, 5 * block + 3})
        QTest::addRow("%d bytes", size) << size;
}

// The system will not copy from tmpfs into the test's own file system inside itself: the
// worker reads and writes instead, as from a share.
void UpdateWorkerTest::copiesAcrossFileSystems()
{
    // Reads the size of the file this row publishes.
    QFETCH(int, size);
    // st_dev tells which file system a path is on.
    struct stat shared {}, here {};
    // The program folder, on the test's own file system.
    QTemporaryDir root;
    // Skips when /dev/shm is missing or sits on the same device as the temporary folder.
    if (::stat("/dev/shm", &shared) != 0 || ::stat(QFile::encodeName(root.path()).constData(), &here) != 0 ||
        shared.st_dev == here.st_dev)
        QSKIP("no second file system to publish from");
    // The XXXXXX is replaced with a unique suffix.
    QTemporaryDir updates(QStringLiteral("/dev/shm/updater-test-XXXXXX"));
    // Stops if no temporary folder could be made under /dev/shm.
    QVERIFY(updates.isValid());
    // Two published files of different sizes and patterns.
    const Files published{{"Foo/Foo.exe", pattern(size)}, {"Foo/Foo.dll", pattern(size + 7, 3)}};
    // The update is published on the second file system.
    create(updates.path(), published);
    // An old executable the update must replace.
    create(root.path(), Files{{"inst/Foo/Foo.exe", "old"}});
    // Afterwards inst must hold exactly the published tree: Foo.exe replaced and Foo.dll added.
    const Files expected = contentsOf(updates.path());

    // A whole-folder update, so both files are copied.
    const Outcome outcome =
        runWorker(update("Foo", true), programList(root.path(), {{"Foo", "inst/Foo"}}), updates.path() + '/');
    // Checks that nothing failed, then that the installed tree matches the published one.
    QCOMPARE(outcome.failure, QString());
    QVERIFY(outcome.applied);
    QCOMPARE(contentsOf(root.filePath("inst")), expected);
}

// A Latin-1 name is copied byte for byte, and replaces an installed file whose name differs
// from it only in the case of its ASCII letters.
void UpdateWorkerTest::copiesNamesThatAreNoUtf8()
{
    // Here the folders and files are made with raw bytes.
    QTemporaryDir root;
    // Creates both folders empty.
    create(root.path(), Files{{"updates/Foo/", {}}, {"inst/Foo/", {}}});
    // Writes through stdio with the name as raw bytes, so no text conversion touches it.
    const auto putRaw = [](const QByteArray& path, const QByteArray& bytes) {
        std::FILE* file = std::fopen(path.constData(), "wb");
        QVERIFY(file != nullptr);
        QCOMPARE(std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), file),
                 static_cast<std::size_t>(bytes.size()));
        std::fclose(file);
    };
    // Gives an empty array when the file cannot be opened.
    const auto getRaw = [](const QByteArray& path) {
        QByteArray bytes;
        if (std::FILE* file = std::fopen(path.constData(), "rb")) {
            char block[256];
            for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
                bytes.append(block, static_cast<qsizetype>(got));
            std::fclose(file);
        }
        return bytes;
    };
    // The folders' own names are ordinary, so encodeName gives their bytes.
    const QByteArray updates = QFile::encodeName(root.filePath("updates/Foo/"));
    const QByteArray installed = QFile::encodeName(root.filePath("inst/Foo/"));
    // The byte 0xe9 on its own is no valid UTF-8.
    putRaw(updates + "caf\xe9.txt", "new caf\xe9");
    putRaw(updates + "na\xefve.dll", "new na\xefve");
    // Differs from "caf\xe9.txt" only in the case of its ASCII letters.
    putRaw(installed + "CAF\xe9.TXT", "old");

    // A whole-folder update, so both published files are copied.
    const Outcome outcome = runWorker(update("Foo", true), programList(root.path(), {{"Foo", "inst/Foo"}}),
                                      root.filePath("updates") + '/');
    // Checks that nothing failed and that the version was stamped.
    QCOMPARE(outcome.failure, QString());
    QCOMPARE(outcome.versions, QStringList{"2"});
    // The new content sits under the installed spelling.
    QCOMPARE(getRaw(installed + "CAF\xe9.TXT"), QByteArray("new caf\xe9"));
    QCOMPARE(getRaw(installed + "na\xefve.dll"), QByteArray("new na\xefve"));
    // QDir cannot list such names: the folder is read and emptied byte for byte.
    for (const QByteArray& folder : {installed, updates}) {
        // Opens the folder by its raw name.
        DIR* listing = ::opendir(folder.constData());
        QVERIFY(listing != nullptr);
        QList<QByteArray> names;
        // Leaving out names that begin with '.' drops "." and "..".
        while (const dirent* entry = ::readdir(listing))
            if (entry->d_name[0] != '.')
                names << QByteArray(entry->d_name);
        ::closedir(listing);
        // Two names in inst show the upper-case file was replaced rather than joined by a second
        // one; two in updates show the sources are still there.
        QCOMPARE(names.size(), 2);
        for (const QByteArray& name : names)
            QCOMPARE(::unlink((folder + name).constData()), 0);
    }
}

void UpdateWorkerTest::keepsPermissionBits_data()
{
    // Mode of the published file.
    QTest::addColumn<int>("sourceMode");
    QTest::addColumn<int>("installedMode"); // 0: no installed file yet
    // The rows agree with this: the source's permission bits, plus the installed file's execute
    // bits, without set-user-ID, set-group-ID or sticky. Example: 0644 over 0755 gives 0644 | 0111
    // = 0755.
    QTest::addColumn<int>("expectedMode");

    QTest::addRow("executable stays executable over a plain file") << 0755 << 0644 << 0755;
    QTest::addRow("a share without execute bits keeps the program executable") << 0644 << 0755 << 0755;
    // No installed file, so the source's mode is kept as it is.
    QTest::addRow("new file") << 0640 << 0 << 0640;
    QTest::addRow("read-only file") << 0444 << 0644 << 0444;
    // 07755 & 0777 gives 0755.
    QTest::addRow("set-user-ID and sticky bits not taken over") << 07755 << 0755 << 0755;
}

void UpdateWorkerTest::keepsPermissionBits()
{
    // Reads the three modes of this row.
    QFETCH(int, sourceMode);
    QFETCH(int, installedMode);
    QFETCH(int, expectedMode);

    // A fresh root for each row.
    QTemporaryDir root;
    // The published executable, and an empty program folder.
    create(root.path(), Files{{"updates/Foo/Foo.exe", "new"}, {"inst/Foo/", {}}});
    // The published file takes this row's mode.
    QVERIFY(::chmod(QFile::encodeName(root.filePath("updates/Foo/Foo.exe")).constData(), sourceMode) == 0);
    // Where the worker must write the executable.
    const QString installed = root.filePath("inst/Foo/Foo.exe");
    // Zero means the program folder holds no executable before the run.
    if (installedMode != 0) {
        writeFile(installed, "old");
        QVERIFY(::chmod(QFile::encodeName(installed).constData(), installedMode) == 0);
    }

    // An executable-only update.
    const Outcome outcome = runWorker(update("Foo", false), programList(root.path(), {{"Foo", "inst/Foo"}}),
                                      root.filePath("updates") + '/');
    // Checks that nothing failed.
    QCOMPARE(outcome.failure, QString());
    // Filled by stat below.
    struct stat info {};
    QVERIFY(::stat(QFile::encodeName(installed).constData(), &info) == 0);
    // Masks with 07777 so any special bit taken over would show up in the comparison.
    QCOMPARE(static_cast<int>(info.st_mode & 07777), expectedMode);
    // The new content must be in place too.
    QCOMPARE(readFile(installed), QByteArray("new"));
}

void UpdateWorkerTest::failureLeavesProgramFolderAsBefore_data()
{
    // The fault to set up.
    QTest::addColumn<Fault>("fault");
    // expectedText need only appear within the failure text.
    QTest::addColumn<QString>("expectedText");

    // The text shared by the three link rows, since each link leads out of the update folder.
    const QString outsideLink = "b.dll\" is a link that does not lead to a file in the update folder";
    // Its files' links may lead only into it: a subfolder that is a link would publish any folder.
    QTest::addRow("update subfolder is a link to a private folder") << Fault::SubfolderIsLink
                                                                    << "Foo\" is a link; replace it";
    // Taken for our own journal or leftovers, it would break every later update of the program.
    QTest::addRow("a published file named as our journal")
        << Fault::JournalNamedFile << "\".Updater.0123456789abcdef.journal\" bears a name Updater keeps";
    // A file with the name of the folder's turn file must not be published either.
    QTest::addRow("a published file named as the folder's turn")
        << Fault::TurnNamedFile << "\".Updater.lock\" bears a name Updater keeps";
    // The same goes for a name in the temporaries' form.
    QTest::addRow("a published file named as our temporaries")
        << Fault::TemporaryNamedFile << "\".a.dll.0123456789abcdef.tmp.old\" bears a name Updater keeps";
    // Links that leave the update folder all fail the same way.
    QTest::addRow("link to a file outside the update subfolder") << Fault::LinkOutside << outsideLink;
    QTest::addRow("link that leads nowhere") << Fault::LinkDangling << outsideLink;
    QTest::addRow("link through a folder link that leads outside") << Fault::LinkToFolderOutside << outsideLink;
    // Installed b.dll and B.DLL both match published b.dll, so which one to replace is unclear.
    QTest::addRow("two installed names match one published name")
        << Fault::TwoInstalledNamesMatch << "\"b.dll\" matches 2 installed files";
    // Published B.DLL and b.dll would both replace installed b.dll.
    QTest::addRow("two published names match one installed name")
        << Fault::TwoPublishedNamesMatch << "\"B.DLL\" and \"b.dll\" differ only in letter case";
    // The source gives fewer bytes than its size says.
    QTest::addRow("source shorter than its size") << Fault::SourceShrank << "b.dll\": The file ended sooner than expected";
    // A pipe in place of b.dll.
    QTest::addRow("source is a pipe") << Fault::SourceIsPipe << "b.dll\": Invalid argument";
    // The update subfolder is gone.
    QTest::addRow("update subfolder missing") << Fault::SubfolderMissing << "Foo/\": No such file or directory";
    // Part of the update folder's path is a plain file.
    QTest::addRow("update folder through a file") << Fault::UpdateFolderThroughFile << "Not a directory";
    // The program folder is gone.
    QTest::addRow("program folder missing") << Fault::ProgramFolderMissing << "No such file or directory";
    // Part of the program folder's path is a plain file.
    QTest::addRow("program folder through a file") << Fault::ProgramFolderThroughFile << "Not a directory";
    // A folder stands where b.dll is to be written.
    QTest::addRow("destination is a folder") << Fault::DestinationIsFolder << "b.dll\": Is a directory";
    // c.dll has the immutable attribute.
    QTest::addRow("destination may not be replaced") << Fault::DestinationImmutable
                                                     << "c.dll\": Operation not permitted";
    // The four 60-letter folders alone add 4 × 61 = 244 characters; with the root, "inst/Foo" and
    // "/b.dll", the destination passes 259.
    QTest::addRow("destination path over 259 characters") << Fault::PathTooLong << "The file name is too long";
    // The file-size limit of 12000 bytes is below a.dll's 20000.
    QTest::addRow("disk full") << Fault::DiskFull << "Not every byte could be written";
    // The worker runs as nobody in a folder it cannot write to.
    QTest::addRow("program folder not writable") << Fault::FolderNotWritable << "Permission denied";
    // The child may start no more processes, so the worker has no thread.
    QTest::addRow("no thread for the worker") << Fault::NoThread << "could not be started";
}

// Sets up one fault, snapshots inst, runs a whole-folder update and checks the reason, that
// nothing was applied, the version and an unchanged inst.
void UpdateWorkerTest::failureLeavesProgramFolderAsBefore()
{
    // The fault this row sets up.
    QFETCH(Fault, fault);
    // The text the failure must contain.
    QFETCH(QString, expectedText);

    // QTemporaryDir makes its folder private to its owner.
    QTemporaryDir root;
    QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0); // for the run as nobody
    // Relative to the root; some faults change it.
    QString programFolder = "inst/Foo";
    // Only this row uses the deep folder.
    if (fault == Fault::PathTooLong)
        programFolder += "/" + QString(60, 'a') + "/" + QString(60, 'b') + "/" + QString(60, 'c') + "/" + QString(60, 'd');
    // Sizes 20000, 300 and 9000, each with its own pattern, so a wrong copy or a partial one
    // shows.
    Files published{{"Foo/a.dll", pattern(20000)}, {"Foo/b.dll", pattern(300, 2)}, {"Foo/c.dll", pattern(9000, 3)}};
    // The update is published under updates/Foo.
    create(root.filePath("updates"), published);
    // Foo.exe is a plain file, which ProgramFolderThroughFile puts into the program folder's path.
    create(root.path(), Files{{programFolder + "/a.dll", "old a"},
                              {programFolder + "/b.dll", "old b"},
                              {programFolder + "/c.dll", "old c"},
                              {programFolder + "/Foo.exe", "old executable"}});
    // Ends with a separator; one fault points it through a file.
    QString updateFolder = root.filePath("updates") + '/';
    // Set only for faults that need the child's limits.
    std::optional<ChildLimits> inChild;
    // Runs in the child before the worker.
    std::function<void()> inChildFirst;
    // The published file most faults work on.
    const QString published_b = root.filePath("updates/Foo/b.dll");
    // The installed file made immutable.
    const QString installed_c = root.filePath(programFolder + "/c.dll");
    // Set once a bind mount is in place.
    QString unmount;
    // Undoes the bind mount however the test ends, including a failed check.
    const auto unmountAtEnd = qScopeGuard([&] {
        if (!unmount.isEmpty())
            QProcess::execute("umount", {unmount});
    });

    switch (fault) {
    // The link replaces the real subfolder and points at files that were never published.
    case Fault::SubfolderIsLink:
        create(root.path(), Files{{"private/a.dll", "private a"}, {"private/b.dll", "private b"}});
        QVERIFY(QDir(root.filePath("updates/Foo")).removeRecursively());
        QVERIFY(QFile::link(root.filePath("private"), root.filePath("updates/Foo")));
        break;
    // A published file named as the journal.
    case Fault::JournalNamedFile:
        // A file with the journal's name and other content.
        writeFile(root.filePath("updates/Foo/.Updater.0123456789abcdef.journal"), "not a journal");
        break;
    // A published file named as the folder's turn.
    case Fault::TurnNamedFile:
        writeFile(root.filePath("updates/Foo/.Updater.lock"), "not ours");
        break;
    // A published file named as a temporary.
    case Fault::TemporaryNamedFile:
        writeFile(root.filePath("updates/Foo/.a.dll.0123456789abcdef.tmp.old"), "not ours");
        break;
    // An absolute link to a file beside the update folder.
    case Fault::LinkOutside:
        writeFile(root.filePath("outside.dll"), "not published");
        QVERIFY(QFile::remove(published_b));
        QVERIFY(QFile::link(root.filePath("outside.dll"), published_b));
        break;
    // A relative link to a file that does not exist.
    case Fault::LinkDangling:
        QVERIFY(QFile::remove(published_b));
        QVERIFY(QFile::link("gone.dll", published_b));
        break;
    // The text of b.dll's link stays inside the folder, but sub leads to elsewhere, so the file it
    // reaches is outside.
    case Fault::LinkToFolderOutside:
        create(root.path(), Files{{"elsewhere/b.dll", "not published"}});
        QVERIFY(QFile::link(root.filePath("elsewhere"), root.filePath("updates/Foo/sub")));
        QVERIFY(QFile::remove(published_b));
        QVERIFY(QFile::link("sub/b.dll", published_b));
        break;
    // An installed B.DLL beside b.dll.
    case Fault::TwoInstalledNamesMatch:
        writeFile(root.filePath(programFolder + "/B.DLL"), "old B");
        break;
    // A published B.DLL beside b.dll.
    case Fault::TwoPublishedNamesMatch:
        writeFile(root.filePath("updates/Foo/B.DLL"), "new B");
        break;
    case Fault::SourceShrank:
        // A file that reads shorter than its size, in place of b.dll (a link would lead outside).
        if (!QFile::exists("/sys/devices/system/cpu/online") ||
            QProcess::execute("mount", {"--bind", "/sys/devices/system/cpu/online", published_b}) != 0)
            QSKIP("no sysfs file that reads shorter than its size can be put in the update folder");
        // The guard unmounts it at the end, since it stays bound over b.dll.
        unmount = published_b;
        break;
    // A pipe takes the place of b.dll.
    case Fault::SourceIsPipe:
        // The file has to go before mkfifo can make the pipe.
        QVERIFY(QFile::remove(published_b));
        // mkfifo makes a named pipe, which no one writes to.
        QVERIFY(::mkfifo(QFile::encodeName(published_b).constData(), 0644) == 0);
        break;
    // The update subfolder is removed.
    case Fault::SubfolderMissing:
        QVERIFY(QDir(root.filePath("updates/Foo")).removeRecursively());
        break;
    // A file, then a folder path that goes through it.
    case Fault::UpdateFolderThroughFile:
        writeFile(root.filePath("plain"), "a file");
        updateFolder = root.filePath("plain") + '/';
        break;
    // A folder that does not exist.
    case Fault::ProgramFolderMissing:
        programFolder = "nowhere";
        break;
    // The "folder" path now goes through the file Foo.exe.
    case Fault::ProgramFolderThroughFile:
        programFolder += "/Foo.exe";
        break;
    // A folder where b.dll should be written.
    case Fault::DestinationIsFolder:
        // The old b.dll is removed first so the folder can take its name.
        QVERIFY(QFile::remove(root.filePath(programFolder + "/b.dll")));
        create(root.path(), Files{{programFolder + "/b.dll/", {}}});
        break;
    // chattr needs privileges and a file system that supports the attribute; without them the row
    // is skipped.
    case Fault::DestinationImmutable:
        if (QProcess::execute("chattr", {"+i", installed_c}) != 0)
            QSKIP("this file system has no immutable files");
        break;
    // The setup is done above, where the deep program folder is made.
    case Fault::PathTooLong:
        break;
    case Fault::DiskFull:
        // Runs in a child with file size capped at 12000 bytes, while keeping its own user.
        inChild = ChildLimits{.fileSizeLimit = 12000, .asNobody = false};
        break;
    case Fault::FolderNotWritable:
        // A child run as nobody, which the folder mode 0755 lets read but not write.
        inChild = ChildLimits{.fileSizeLimit = std::nullopt, .asNobody = true};
        break;
    case Fault::NoThread:
        // Run as nobody as well, since the process limit is not enforced for a privileged process.
        inChild = ChildLimits{.fileSizeLimit = std::nullopt, .asNobody = true};
        // Runs in the child before the worker starts, so the limit of zero blocks the worker's
        // thread.
        inChildFirst = [] {
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_NPROC, &none);
        };
        break;
    }

    // Taken after the fault is set up, so faults that change inst are part of the baseline.
    const Files before = contentsOf(root.filePath("inst"));
    // A whole-folder update through runWorker, in a child when this row asks for one.
    const Outcome outcome = runWorker(update("Foo", true), programList(root.path(), {{"Foo", programFolder}}),
                                      updateFolder, inChild, inChildFirst);
    // Cleared before the checks, since a failing check ends the test and an immutable file would
    // stay behind in the temporary folder.
    if (fault == Fault::DestinationImmutable)
        QProcess::execute("chattr", {"-i", installed_c});

    // Prints the actual failure text when it lacks the expected text.
    QVERIFY2(outcome.failure.contains(expectedText), qPrintable(outcome.failure));
    // The worker must not report the update as applied.
    QVERIFY(!outcome.applied);
    // Like every run here, it must still end with the flag true.
    QVERIFY(outcome.workerDone);
    // Not stamped.
    QCOMPARE(outcome.versions, QStringList{"1"});
    // Every fault must leave inst as it was.
    QCOMPARE(contentsOf(root.filePath("inst")), before);
}

// Runs the worker here with a callback that collects the bar values of each report, then checks
// their range and that the last shows the full file.
void UpdateWorkerTest::publishesProgress()
{
    // A fresh root for this test.
    QTemporaryDir root;
    // 3145733 bytes, more than one report's worth.
    const int size = 3 * 1024 * 1024 + 5;
    // The file to copy, and the empty program folder.
    create(root.path(), Files{{"updates/Foo/Foo.exe", pattern(size)}, {"inst/Foo/", {}}});
    // The records stay in this scope, because the worker stamps them through context.
    std::vector<ProgramRecord> programs = programList(root.path(), {{"Foo", "inst/Foo"}});
    // Ends with a separator.
    const QString updateFolder = root.filePath("updates") + '/';
    // As in runWorker, it starts true.
    std::atomic<bool> workerDone{true};
    // Built here rather than through runWorker, so a callback can be passed.
    WorkerContext context(programs, updateFolder, workerDone);

    // Collected by the callback.
    QList<ProgressBarValues> shown;
    // The callback turns each report into bar values.
    QVERIFY(runWorkerAndWait(
        update("Foo", false), context, [&](const CopyProgress& progress) { shown << barValues(progress); },
        std::chrono::milliseconds(1)));
    // At least one report must have come.
    QVERIFY(!shown.isEmpty());
    // Every value seen has maximum 0 or the file's size, and value within 0..maximum.
    for (const ProgressBarValues& values : shown) {
        QVERIFY(values.maximum == 0 || values.maximum == size);
        QVERIFY(values.value >= 0 && values.value <= values.maximum);
    }
    // The last report shows the whole file copied.
    QCOMPARE(shown.last().maximum, size);
    QCOMPARE(shown.last().value, size);
}

// One change while a file is copied is taken as a share telling old times: the file is
// copied again. A file that changes at every copy fails the update, with nothing applied.
void UpdateWorkerTest::barValuesFitAnInt_data()
{
    // The file's length and the position copied up to.
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("position");
    // The bar values expected.
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");

    // 3221225472, more than INT_MAX (2147483647).
    const qint64 threeGiB = 3LL << 30;
    // An empty file gives an empty bar.
    QTest::addRow("empty file") << qint64(0) << qint64(0) << 0 << 0;
    // Small values pass unchanged.
    QTest::addRow("small file, halfway") << qint64(20000) << qint64(8194) << 20000 << 8194;
    // A length equal to INT_MAX still passes unchanged.
    QTest::addRow("largest length an int holds") << qint64(INT_MAX) << qint64(INT_MAX) << INT_MAX << INT_MAX;
    // Beyond INT_MAX both are halved: maximum 3221225472 >> 1 = 1610612736.
    QTest::addRow("3 GiB file, start") << threeGiB << qint64(0) << int(threeGiB >> 1) << 0;
    // Position 1610612736 halves to value 805306368.
    QTest::addRow("3 GiB file, halfway") << threeGiB << threeGiB / 2 << int(threeGiB >> 1) << int(threeGiB >> 2);
    // At the end, value and maximum are equal.
    QTest::addRow("3 GiB file, end") << threeGiB << threeGiB << int(threeGiB >> 1) << int(threeGiB >> 1);
    // A position past the length is held at the length: 5000 gives 100.
    QTest::addRow("position of the previous file, beyond this one") << qint64(100) << qint64(5000) << 100 << 100;
}

// Feeds one length and position to barValues and compares the result with the row.
void UpdateWorkerTest::barValuesFitAnInt()
{
    // Reads this row's values.
    QFETCH(qint64, length);
    QFETCH(qint64, position);
    QFETCH(int, maximum);
    QFETCH(int, value);

    // Only length and position are set; the rest keep their defaults.
    CopyProgress progress;
    progress.length = length;
    progress.position = position;
    // Converts them to bar values.
    const ProgressBarValues values = barValues(progress);
    // Compares both with the row.
    QCOMPARE(values.maximum, maximum);
    QCOMPARE(values.value, value);
}

// A share whose server froze: the update fails, naming the folder, once nothing has come for
// the stall time-out, while the system still holds the worker's look at the share; the
// worker ends, leaving nothing behind, when the share answers again.
void UpdateWorkerTest::aShareThatStopsAnsweringFailsTheUpdate()
{
    // A folder that can be made to stop answering; the test is skipped when it cannot be made.
    HangingFolder share;
    if (!share.ok())
        QSKIP(qPrintable(share.error()));
    // Written while the share still answers.
    share.writeFile(QStringLiteral("Foo.exe"), "new");
    QTemporaryDir root;
    // An empty mount point, and the old executable.
    create(root.path(), Files{{"updates/Foo/", {}}, {"inst/Foo/Foo.exe", "old"}});
    // Bound over by the share.
    const QString published = root.filePath("updates/Foo");
    // The share appears as the update's subfolder.
    QCOMPARE(QProcess::execute("mount", {"--bind", share.path(), published}), 0);
    // Releases the share before unmounting, so umount does not meet a share that does not answer.
    const auto unmount = qScopeGuard([&] {
        share.release();
        QProcess::execute("umount", {published});
    });
    // From here on, reads of the share hang.
    share.hang();

    // The job takes the update, the one program's record and the update folder.
    UpdateJob job{update("Foo", true), programList(root.path(), {{"Foo", "inst/Foo"}}).front(),
                  root.filePath("updates") + '/'};
    // Half a second instead of the usual stall time-out, so the test is quick.
    job.shareStallTimeout = std::chrono::milliseconds(500);
    // Shared with the worker; the outcome is read from it.
    const auto control = std::make_shared<WorkerControl>();
    // The object the callbacks are bound to.
    QObject receiver;
    // Set by the done callback.
    bool done = false;
    // Set by the ended callback.
    bool ended = false;
    // done is called on the outcome, ended when the worker is through; staged is left empty.
    UpdateWorker::launch(job, control, &receiver,
                         {.done = [&] { done = true; }, .staged = {}, .ended = [&] { ended = true; }});
    // Waits up to 60 seconds, turning the event loop so the callback can come.
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    // The update is reported as failed.
    QCOMPARE(control->outcome().result, UpdateOutcome::Result::Failed);
    // The failure names the published folder; the text is printed if it does not match.
    QVERIFY2(control->outcome().failure.contains("stopped answering: nothing came from \"" + published),
             qPrintable(control->outcome().failure));
    QVERIFY(!ended); // the look at the share still waits
    // No temporaries are left, and the old file is untouched.
    QCOMPARE(entriesOf(root.filePath("inst/Foo")), QStringList{"Foo.exe"});
    // The old content is still in place.
    QCOMPARE(readFile(root.filePath("inst/Foo/Foo.exe")), QByteArray("old"));

    // Lets the share answer again.
    share.release();
    // Now the worker ends.
    QTRY_VERIFY_WITH_TIMEOUT(ended, 60000);
    // Ending leaves nothing behind either.
    QCOMPARE(entriesOf(root.filePath("inst/Foo")), QStringList{"Foo.exe"});
    // The old content is still in place after the worker ended.
    QCOMPARE(readFile(root.filePath("inst/Foo/Foo.exe")), QByteArray("old"));
}

// Under Windows rules every row gives "tool.exe". Under Linux rules an installed NAME.exe in any
// case wins, then a bare NAME; with neither installed, a published NAME.exe, else NAME. A folder
// named tool.exe does not count as an installed file.
void UpdateWorkerTest::executableFollowsWhatIsInstalled_data()
{
    // Names in the program folder; one ending in '/' is a folder.
    QTest::addColumn<QStringList>("installed");
    // Names in the published folder.
    QTest::addColumn<QStringList>("published");
    // The result expected under Linux rules.
    QTest::addColumn<QString>("onLinux");
    // The result expected under Windows rules.
    QTest::addColumn<QString>("onWindows");

    // tool.exe is installed, so the .exe wins under both rules.
    QTest::addRow("NAME.exe installed") << QStringList{"tool.exe"} << QStringList{"tool.exe", "tool"} << "tool.exe"
                                        << "tool.exe";
    // The upper-case extension installed still gives "tool.exe".
    QTest::addRow("NAME.EXE installed") << QStringList{"tool.EXE"} << QStringList{"tool"} << "tool.exe" << "tool.exe";
    // Only the bare name is installed, so Linux takes "tool".
    QTest::addRow("bare NAME installed") << QStringList{"tool", "tool.conf"} << QStringList{"tool.exe", "tool"}
                                         << "tool" << "tool.exe";
    // Both installed, so the .exe wins.
    QTest::addRow("both installed") << QStringList{"tool", "tool.exe"} << QStringList{"tool"} << "tool.exe"
                                    << "tool.exe";
    // Neither installed, tool.exe published, so the .exe is taken.
    QTest::addRow("neither installed, NAME.exe published") << QStringList{} << QStringList{"tool.exe", "tool"}
                                                           << "tool.exe" << "tool.exe";
    // Only tool is published, so Linux takes it.
    QTest::addRow("neither installed, NAME published") << QStringList{"other"} << QStringList{"tool"} << "tool"
                                                       << "tool.exe";
    // The folder tool.exe is not counted, so Linux takes the bare tool.
    QTest::addRow("a folder named NAME.exe is no executable")
        << QStringList{"tool.exe/", "tool"} << QStringList{"tool"} << "tool" << "tool.exe";
}

// Lays out both folders and asks executableMask for each set of rules.
void UpdateWorkerTest::executableFollowsWhatIsInstalled()
{
    // Reads the names and the two results of this row.
    QFETCH(QStringList, installed);
    QFETCH(QStringList, published);
    QFETCH(QString, onLinux);
    QFETCH(QString, onWindows);
    // A fresh root for each row.
    QTemporaryDir root;
    // Both folders exist even when a list is empty.
    Files files{{"inst/", {}}, {"updates/tool/", {}}};
    // A name ending in '/' becomes a folder.
    for (const QString& name : installed)
        files.insert("inst/" + name, name.endsWith('/') ? QByteArray() : QByteArray("x"));
    // Each published name becomes a file.
    for (const QString& name : published)
        files.insert("updates/tool/" + name, "x");
    // Creates the two folders.
    create(root.path(), files);
    // The program folder with a trailing separator.
    const QString programFolder = root.filePath("inst") + '/';
    // The published folder with no trailing separator.
    const QString publishedFolder = root.filePath("updates/tool");
    // Same folders, Linux rules.
    QCOMPARE(executableMask("tool", programFolder, publishedFolder, NameRules::Linux), onLinux);
    // Same folders, Windows rules.
    QCOMPARE(executableMask("tool", programFolder, publishedFolder, NameRules::Windows), onWindows);
}

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(UpdateWorkerTest)
#include "UpdateWorkerTest.moc"
