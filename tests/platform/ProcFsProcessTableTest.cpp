/*
 * Checks `ProcFsProcessTable`, which lists processes from a proc-style tree at a given root. Most
 * cases build a made-up tree in a temporary folder with `stat`, `cmdline`, an `exe` symlink and
 * `status` files. The snapshot is reduced to "pid: exe | alternate names" lines so the rows
 * compare as plain text. Other cases read the real /proc: they find the test itself there and
 * check that a handle taken through the snapshot filter stays tied to one process after it is
 * killed and reaped.
 */
#include "platform/linux/ProcFsProcessTable.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RunningProgram.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

// One process directory of a made-up proc tree; an empty text leaves that file out.
struct FakeProcess {
    // The folder name, which rows also set to non-numbers to see it skipped. The pid inside the
    // `stat` text is always 4242, so listed pids come from this name.
    QString pid;
    QByteArray stat;
    QByteArray exeTarget;
    QByteArray cmdline;
};

// The flags value is the ninth blank-separated field, counted from the pid through the
// parenthesised name and the state letter. The fields after it only pad the line out to a complete
// record.
QByteArray stat(const QByteArray& comm, char state, unsigned long flags)
{
    return "4242 (" + comm + ") " + QByteArray(1, state) + " 1 4242 4242 0 -1 " + QByteArray::number(flags) +
           " 100 0 0 0 3 1 0 0 20 0 1 0 555 1000 200\n";
}

// Judging by the rows, a process whose stat carries `KernelThreadFlags` is left out, while
// `UserFlags` keeps an entry.
constexpr unsigned long UserFlags = 0x00400100;
constexpr unsigned long KernelThreadFlags = 0x00208040;

// "pid: exe | alternate names" for each entry, in pid order.
QStringList describe(std::vector<platform::ProcessEntry> entries)
{
    // The snapshot order is not assumed, so entries are sorted by pid before they are compared.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    QStringList lines;
    for (const auto& entry : entries) {
        QStringList alternates;
        for (const auto& name : entry.alternateNames)
            alternates << QString::fromStdString(name);
        // An entry with no readable executable prints an empty path, giving the double blank in
        // "5:  | ".
        lines << QString::number(entry.pid) + ": " + QString::fromStdString(entry.exeFile) + " | " + alternates.join(", ");
    }
    return lines;
}

} // namespace

class ProcFsProcessTableTest : public QObject {
    Q_OBJECT

private slots:
    void readsMadeUpTree_data();
    void readsMadeUpTree();
    void missingRootGivesEmptySnapshot();
    void findsItselfInRealProc();
    void readsOwner();
    void heldProcessOutlivesItsPid();
};

void ProcFsProcessTableTest::readsMadeUpTree_data()
{
    QTest::addColumn<QList<FakeProcess>>("processes");
    QTest::addColumn<QStringList>("expected");

    // The command line is NUL-separated, so the length is given explicitly. Only its first
    // argument becomes an alternate name, followed by the short name from `stat`, and "-q" is
    // ignored.
    QTest::addRow("program with every name")
        << QList<FakeProcess>{{"17", stat("Foo.exe", 'S', UserFlags), "/opt/x/Foo.exe", QByteArray("/opt/x/Foo.exe\0-q\0", 18)}}
        << QStringList{"17: /opt/x/Foo.exe | /opt/x/Foo.exe, Foo.exe"};
    // The " (deleted)" suffix the kernel adds to a replaced executable's link is dropped. Both
    // alternates are "Foo.exe" and both are kept, so equal names are not merged.
    QTest::addRow("executable replaced after the start")
        << QList<FakeProcess>{{"17", stat("Foo.exe", 'R', UserFlags), "/opt/x/Foo.exe (deleted)", QByteArray("Foo.exe\0", 8)}}
        << QStringList{"17: /opt/x/Foo.exe | Foo.exe, Foo.exe"};
    // When a loader is the executable, the first command-line argument and the short name are what
    // still identify the program.
    QTest::addRow("program run through a loader")
        << QList<FakeProcess>{{"9", stat("LongProgramName", 'S', UserFlags), "/usr/lib/wine/wine64-preloader",
                               QByteArray("C:\\Apps\\LongProgramName.exe\0", 28)}}
        << QStringList{"9: /usr/lib/wine/wine64-preloader | C:\\Apps\\LongProgramName.exe, LongProgramName"};
    // The short name keeps its blanks and its inner ") (", so it cannot end at the first closing
    // parenthesis.
    QTest::addRow("short name with spaces and parentheses")
        << QList<FakeProcess>{{"5", stat("a) (b", 'S', UserFlags), "/bin/a", {}}} << QStringList{"5: /bin/a | a) (b"};
    // A missing `exe` link does not drop the entry: the executable is left empty and the names
    // come from the other files.
    QTest::addRow("executable that may not be read")
        << QList<FakeProcess>{{"5", stat("Foo.exe", 'S', UserFlags), {}, QByteArray("Foo.exe\0", 8)}}
        << QStringList{"5:  | Foo.exe, Foo.exe"};
    // Pid 3 is dropped for its 'Z' state, pid 4 for its flags, and pid 6 because it has no `stat`
    // file, as for a process that vanished mid-read.
    QTest::addRow("zombie, kernel thread and vanished process left out")
        << QList<FakeProcess>{{"3", stat("Foo.exe", 'Z', UserFlags), {}, {}},
                              {"4", stat("kthreadd", 'S', KernelThreadFlags), {}, {}},
                              {"6", {}, "/opt/x/Foo.exe", {}},
                              {"7", stat("Foo.exe", 'S', UserFlags), "/opt/x/Foo.exe", {}}}
        << QStringList{"7: /opt/x/Foo.exe | Foo.exe"};
    // "99999999999" is larger than 4294967295, the largest 32-bit pid, so it is skipped along with
    // a pid of zero and names that are not whole numbers.
    QTest::addRow("entries that are not processes ignored")
        << QList<FakeProcess>{{"self", stat("x", 'S', UserFlags), "/bin/x", {}},
                              {"12abc", stat("x", 'S', UserFlags), "/bin/x", {}},
                              {"0", stat("x", 'S', UserFlags), "/bin/x", {}},
                              {"99999999999", stat("x", 'S', UserFlags), "/bin/x", {}}}
        << QStringList{};
    // The first record has no closing parenthesis and the second ends before the flags field, so
    // neither can be parsed.
    QTest::addRow("unreadable status left out")
        << QList<FakeProcess>{{"8", "8 (Foo.exe S 1", "/opt/x/Foo.exe", {}}, {"9", "9 (x) S 1 2", "/bin/x", {}}}
        << QStringList{};
}

void ProcFsProcessTableTest::readsMadeUpTree()
{
    QFETCH(QList<FakeProcess>, processes);
    QFETCH(QStringList, expected);

    // Files are written only for non-empty texts. The `exe` link is a symlink whose target need
    // not exist, since only its text is read.
    QTemporaryDir root;
    for (const FakeProcess& process : processes) {
        const QString folder = root.filePath(process.pid);
        QVERIFY(QDir().mkpath(folder));
        if (!process.stat.isEmpty())
            writeFile(folder + "/stat", process.stat);
        if (!process.cmdline.isEmpty())
            writeFile(folder + "/cmdline", process.cmdline);
        if (!process.exeTarget.isEmpty())
            QVERIFY(::symlink(process.exeTarget.constData(), QFile::encodeName(folder + "/exe").constData()) == 0);
    }

    platform::ProcFsProcessTable table(root.path().toStdString());
    QCOMPARE(describe(table.snapshot()), expected);
}

void ProcFsProcessTableTest::missingRootGivesEmptySnapshot()
{
    // A root that does not exist yields an empty list rather than an error.
    platform::ProcFsProcessTable table("/nonexistent/proc");
    QVERIFY(table.snapshot().empty());
}

void ProcFsProcessTableTest::findsItselfInRealProc()
{
    const auto entries = platform::systemProcessTable().snapshot();
    const auto self = std::find_if(entries.begin(), entries.end(),
                                   [](const auto& entry) { return entry.pid == static_cast<std::uint32_t>(::getpid()); });
    QVERIFY(self != entries.end());
    // For a process started directly, both the executable path and the exe field equal the target
    // of its /proc/self/exe link.
    QCOMPARE(QString::fromStdString(self->exeFile), QFileInfo("/proc/self/exe").symLinkTarget());
    QCOMPARE(self->executablePath, self->exeFile);
    QVERIFY(self->ownedByUser);
    QVERIFY(!self->handle); // held only when asked
    QVERIFY(std::none_of(entries.begin(), entries.end(), [](const auto& entry) { return entry.pid == 2; })); // kthreadd
}

void ProcFsProcessTableTest::readsOwner()
{
    QTemporaryDir root;
    // In `Uid:` the first of the four numbers is the real user. Pid 22 has only its effective and
    // later ids set to the current user, so it is not counted as the user's.
    const QByteArray user = QByteArray::number(::getuid());
    const QList<std::pair<QString, QByteArray>> processes{
        {"21", "Name:\tmine\nUmask:\t0022\nUid:\t" + user + "\t" + user + "\t" + user + "\t" + user + "\n"},
        {"22", "Name:\tsetuid\nUid:\t65534\t" + user + "\t" + user + "\t" + user + "\n"},
        {"23", {}},
    };
    for (const auto& [pid, status] : processes) {
        QVERIFY(QDir().mkpath(root.filePath(pid)));
        writeFile(root.filePath(pid) + "/stat", stat("x", 'S', UserFlags));
        if (!status.isEmpty())
            writeFile(root.filePath(pid) + "/status", status);
    }
    platform::ProcFsProcessTable table(root.path().toStdString());
    auto entries = table.snapshot();
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    // A process without a readable status file is still listed, but only with `ownedByUser` false.
    QCOMPARE(entries.size(), 3u);
    QVERIFY(entries[0].ownedByUser);
    QVERIFY(!entries[1].ownedByUser); // the real user is another
    QVERIFY(!entries[2].ownedByUser); // unknown: not taken for the user's
}

void ProcFsProcessTableTest::heldProcessOutlivesItsPid()
{
    // What is held is the process: once it has ended and been reaped, nothing asked through
    // the handle reaches whichever process gets its pid next.
    RunningProgram program("/bin/sleep", {});
    QVERIFY(program.pid() > 0);
    const auto pid = static_cast<std::uint32_t>(program.pid());
    auto& table = platform::systemProcessTable();
    // The predicate chooses which entries get a handle. The next check shows that no entry outside
    // it holds one.
    const auto entries = table.snapshot([pid](const platform::ProcessEntry& entry) { return entry.pid == pid; });
    const auto held = std::find_if(entries.begin(), entries.end(), [pid](const auto& entry) { return entry.pid == pid; });
    QVERIFY(held != entries.end() && held->handle);
    QVERIFY(std::none_of(entries.begin(), entries.end(),
                         [pid](const auto& entry) { return entry.pid != pid && entry.handle; }));
    // A zero timeout returns at once, and false means the process is still running.
    QVERIFY(!table.waitForEnd({held->handle}, std::chrono::milliseconds(0)));

    // After `terminate`, the handle's wait succeeds before the test reaps the child. The reaped
    // signal is `SIGKILL`, and afterwards both requests through the handle report failure.
    QVERIFY(held->handle->terminate());
    QVERIFY(table.waitForEnd({held->handle}, std::chrono::seconds(10)));
    QCOMPARE(program.reap(), SIGKILL);
    QVERIFY(!held->handle->askToEnd());
    QVERIFY(!held->handle->terminate());
}

QTEST_GUILESS_MAIN(ProcFsProcessTableTest)
#include "ProcFsProcessTableTest.moc"
