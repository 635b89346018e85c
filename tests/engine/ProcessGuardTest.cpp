/*
 * Exercises the process guard: how process names match, which process entries count as instances
 * of a guarded program, and how processExists and endInstances behave against real child
 * processes. Children get names unique to this run, often set through prctl. The helpers wait
 * until /proc shows the new name or arguments, so a search never races a child's start. Copies of
 * /bin/sleep in one temporary folder serve as executables that rows replace, remove or run as
 * another user. Rows that end children through endInstances then reap them to learn which signal
 * ended them.
 */
#include "engine/ProcessGuard.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FakeProcessTable.h"
#include "tests/support/RunningProgram.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Registering ProcessEntry lets it be a column type in a data table.
Q_DECLARE_METATYPE(platform::ProcessEntry)

namespace {

// Names of this run only: other test runs on the machine start programs of their own.
QString uniqueDigits() { return QString::number(QRandomGenerator::global()->bounded(100000, 999999)); }

// Waits until the kernel reports `comm` as the process's short name.
bool waitForShortName(pid_t pid, const QByteArray& comm)
{
    // comm holds the short name followed by a newline, which trimmed removes before the
    // comparison.
    QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
    // Up to 500 tries 10 ms apart, about five seconds in all. The file is closed and reopened on
    // each try, so every try reads the current name.
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (file.open(QIODevice::ReadOnly) && file.readAll().trimmed() == comm)
            return true;
        file.close();
        QThread::msleep(10);
    }
    return false;
}

// One accepted name and no installed file, so only the name-based rules apply.
GuardedProgram byName(const QString& exeFileName) { return {{exeFileName}, {}}; }

// Short enough for a test, long enough for a process to act on the request.
EndingTimes shortTimes() { return {std::chrono::milliseconds(300), std::chrono::seconds(5)}; }

// Runs `executable` under `argv0` as user nobody, once its arguments can be read.
pid_t startAsNobody(const QString& executable, const QByteArray& argv0)
{
    // Encoded before the child starts, so the child only hands prepared bytes to execv.
    const QByteArray path = QFile::encodeName(executable);
    const pid_t pid = startChild([&] {
        // The groups and the group id are dropped before the user id, because once the user id
        // changes the process may no longer change the others. Exit codes 254 and 253 tell a
        // failed identity change from a failed execv.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(254);
        QByteArray first = argv0;
        // Callers pass copies of /bin/sleep, so this argument keeps the program running for 600
        // seconds.
        QByteArray seconds = "600";
        char* argv[] = {first.data(), seconds.data(), nullptr};
        ::execv(path.constData(), argv);
        ::_exit(253);
    });
    // Until execv has run, the child's cmdline is still this test's own. Seeing argv0 followed by
    // its NUL therefore shows that the new program runs. After 2000 tries of 1 ms the pid is
    // returned anyway.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    for (int attempt = 0; attempt < 2000; ++attempt) {
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().startsWith(argv0 + '\0'))
            break;
        cmdline.close();
        QThread::msleep(1);
    }
    return pid;
}

// What a findsRealProcesses row does to the executable file once the program has started.
enum class AfterStart { Nothing, Replaced, Removed };

} // namespace

Q_DECLARE_METATYPE(AfterStart)

class ProcessGuardTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all tests. The owner keeps full access and others get read and search
    // access, so a process started as another user can reach and run the copies.
    void initTestCase()
    {
        // Another user runs copies from here.
        QVERIFY(QFile::setPermissions(folder_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                          QFile::ReadOther | QFile::ExeOther));
    }
    void nameMatch_data();
    void nameMatch();
    void instanceMatch_data();
    void instanceMatch();
    void findsRealProcesses_data();
    void findsRealProcesses();
    void findsProgramByShortNameOnly();
    void neverCountsItself();
    void skipsZombies();
    void ending_data();
    void ending();
    void anotherUsersProcesses_data();
    void anotherUsersProcesses();

private:
    // Holds the copied executables for the whole test case and is removed when the object is
    // destroyed.
    QTemporaryDir folder_;
};

void ProcessGuardTest::nameMatch_data()
{
    QTest::addColumn<QString>("processName");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("matches");

    QTest::addRow("same name") << "Foo.exe" << "Foo.exe" << true;
    QTest::addRow("lower-case process name") << "foo.exe" << "Foo.exe" << true;
    QTest::addRow("upper-case process name") << "FOO.EXE" << "Foo.exe" << true;
    QTest::addRow("mixed case") << "Foo.Exe" << "fOO.eXE" << true;
    // Case is folded only for ASCII: é and É count as different letters here, while the same é on
    // both sides still matches.
    QTest::addRow("non-ASCII letter in another case") << "Caf\u00e9.exe" << "CAF\u00c9.EXE" << false;
    QTest::addRow("non-ASCII letter in the same case") << "caf\u00e9.exe" << "CAF\u00e9.EXE" << true;
    // A path in the process name matches through its last part after the backslash, or through the
    // whole path compared without case.
    QTest::addRow("Windows path, through its file-name part") << "C:\\Apps\\Foo.exe" << "foo.exe" << true;
    QTest::addRow("Windows path, through the whole name") << "C:\\Apps\\Foo.exe" << "c:\\apps\\FOO.EXE" << true;
    QTest::addRow("Unix path, through its file-name part") << "/opt/x/Foo.exe" << "FOO.exe" << true;
    // A drive prefix with no backslash is cut off just as a folder is.
    QTest::addRow("drive and name") << "C:Foo.exe" << "foo.exe" << true;
    QTest::addRow("argument without extension") << "Foo.exe" << "Foo" << false;
    // A path given as the argument is compared only with the whole process name, never with its
    // file-name part.
    QTest::addRow("path as argument, bare process name") << "Foo.exe" << "C:\\Apps\\Foo.exe" << false;
    QTest::addRow("another folder in the whole name") << "C:\\Old\\Foo.exe" << "c:\\apps\\foo.exe" << false;
    QTest::addRow("no trimming of the argument") << "Foo.exe" << "Foo.exe " << false;
    QTest::addRow("no trimming of the name") << " Foo.exe" << "Foo.exe" << false;
    QTest::addRow("no wildcard") << "Foo.exe" << "*.exe" << false;
    QTest::addRow("empty argument") << "Foo.exe" << "" << false;
}

void ProcessGuardTest::nameMatch()
{
    QFETCH(QString, processName);
    QFETCH(QString, argument);
    QFETCH(bool, matches);
    QCOMPARE(processNameMatches(processName, argument), matches);
}

void ProcessGuardTest::instanceMatch_data()
{
    QTest::addColumn<platform::ProcessEntry>("process");
    QTest::addColumn<QString>("installedPath");
    QTest::addColumn<bool>("matches");

    const QString installed = QStringLiteral("/opt/Foo/Foo.exe");
    const auto process = [](std::uint32_t pid, const char* exe, std::vector<std::string> alternates, bool own) {
        return platform::ProcessEntry{pid, exe, exe, std::move(alternates), own, {}};
    };
    // The rows fix the rules. The installed file counts whoever runs it. The user's own process
    // counts by name in any folder or through an alternate name. Another user's process counts
    // only through the installed file. This process never counts.
    QTest::addRow("installed file, the user's own") << process(10, "/opt/Foo/Foo.exe", {}, true) << installed << true;
    QTest::addRow("installed file, another user's") << process(10, "/opt/Foo/Foo.exe", {}, false) << installed << true;
    // The installed path with its file name in another case still matches, while a folder in
    // another case, as in the row two below, does not.
    QTest::addRow("installed file, name in another case") << process(10, "/opt/Foo/FOO.EXE", {}, false) << installed << true;
    QTest::addRow("same name in another folder, the user's own")
        << process(10, "/srv/Foo.exe", {}, true) << installed << true;
    QTest::addRow("same name in another folder, another user's")
        << process(10, "/srv/Foo.exe", {}, false) << installed << false;
    QTest::addRow("folder in another case, another user's")
        << process(10, "/opt/foo/Foo.exe", {}, false) << installed << false;
    QTest::addRow("argv[0] of the user's own program") << process(10, "/usr/bin/wine", {"C:\\Foo.exe"}, true) << installed << true;
    QTest::addRow("argv[0] of another user's program")
        << process(10, "/usr/bin/sleep", {"C:\\Foo.exe", "Foo.exe"}, false) << installed << false;
    // With no installed file, another user's process has nothing it could match and never counts.
    QTest::addRow("not installed: the user's own by name") << process(10, "/srv/Foo.exe", {}, true) << QString() << true;
    QTest::addRow("not installed: another user's by name") << process(10, "/srv/Foo.exe", {}, false) << QString() << false;
    // Every other field matches, so only the process id keeps this entry out.
    QTest::addRow("this process") << process(platform::currentProcessId(), "/opt/Foo/Foo.exe", {"Foo.exe"}, true)
                                  << installed << false;
    // An empty executable leaves only the alternate name, which is enough for the user's own
    // process.
    QTest::addRow("executable not readable, the user's own by short name")
        << process(10, "", {"Foo.exe"}, true) << installed << true;
}

void ProcessGuardTest::instanceMatch()
{
    QFETCH(platform::ProcessEntry, process);
    QFETCH(QString, installedPath);
    QFETCH(bool, matches);
    // An empty installedPath becomes an empty list, not a list holding one empty path.
    QCOMPARE(isInstanceOf(process, {{QStringLiteral("Foo.exe")}, installedPath.isEmpty() ? QStringList() : QStringList{installedPath}}), matches);
}

void ProcessGuardTest::findsRealProcesses_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("argv0");
    QTest::addColumn<AfterStart>("afterStart");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("exists");

    // %1 stands for digits of this run. "LongName%1.exe" is longer than a short name holds,
    // and the argv[0] "x" hides it: those rows are found through the executable alone.
    QTest::addRow("started from its file") << "F%1.exe" << "" << AfterStart::Nothing << "f%1.EXE" << true;
    // The short name is cut from the long name and argv[0] is "x", so only the executable path can
    // match.
    QTest::addRow("found through its executable")
        << "LongName%1.exe" << "x" << AfterStart::Nothing << "longname%1.exe" << true;
    // The rename puts a new file at the path while the process keeps running the old one, and the
    // process must still be found under that name.
    QTest::addRow("executable replaced while running")
        << "LongName%1.exe" << "x" << AfterStart::Replaced << "LongName%1.exe" << true;
    QTest::addRow("executable removed while running")
        << "LongName%1.exe" << "x" << AfterStart::Removed << "LongName%1.exe" << true;
    // A loader whose executable is named loader… and whose program is named only through a Windows
    // argv[0].
    QTest::addRow("loader with a Windows argv[0]")
        << "loader%1" << "C:\\Apps\\LongName%1.exe" << AfterStart::Nothing << "LongName%1.exe" << true;
    QTest::addRow("loader with a Windows argv[0], whole path asked")
        << "loader%1" << "C:\\Apps\\LongName%1.exe" << AfterStart::Nothing << "c:\\apps\\LONGNAME%1.EXE" << true;
    QTest::addRow("loader with a Unix argv[0]")
        << "loader%1" << "/root/.wine/drive_c/Apps/LongName%1.exe" << AfterStart::Nothing << "LongName%1.exe" << true;
    QTest::addRow("argument without extension") << "F%1.exe" << "" << AfterStart::Nothing << "F%1" << false;
    QTest::addRow("another program") << "B%1.exe" << "" << AfterStart::Nothing << "F%1.exe" << false;
}

void ProcessGuardTest::findsRealProcesses()
{
    QFETCH(QString, fileName);
    QFETCH(QString, argv0);
    QFETCH(AfterStart, afterStart);
    QFETCH(QString, argument);
    QFETCH(bool, exists);

    // Fresh digits for each row keep names apart from other runs and from earlier rows.
    const QString digits = uniqueDigits();
    const QString executable = folder_.filePath(fileName.arg(digits));
    // Each row gets its own copy, so its file name is unique and the row may replace or remove it.
    QVERIFY(QFile::copy("/bin/sleep", executable));
    RunningProgram program(executable, argv0.arg(digits).toUtf8());
    QVERIFY(program.pid() > 0);

    if (afterStart == AfterStart::Replaced) {
        const QString update = executable + ".new";
        QVERIFY(QFile::copy("/bin/sleep", update));
        // rename swaps a new file into the existing path in one step, without writing into the
        // running file.
        QVERIFY(::rename(QFile::encodeName(update).constData(), QFile::encodeName(executable).constData()) == 0);
    } else if (afterStart == AfterStart::Removed) {
        QVERIFY(QFile::remove(executable));
    }

    // The argument is filled with the same digits as the file name before the search.
    QCOMPARE(processExists(byName(argument.arg(digits))), exists);
    program.end();
    // After program.end() the same search must find nothing.
    QVERIFY(!processExists(byName(argument.arg(digits))));
    // For Removed rows the file is already gone and this call just fails.
    QFile::remove(executable);
}

void ProcessGuardTest::findsProgramByShortNameOnly()
{
    // A loader names its process after the program, cut to 15 bytes, and keeps its own
    // executable and argv[0]: here the test's own.
    const QByteArray name = "F" + uniqueDigits().toLatin1() + ".exe";
    // The child keeps this test's executable and argv[0]; only its short name changes.
    RunningProgram program(startChild([&] {
        ::prctl(PR_SET_NAME, name.constData());
        for (;;)
            ::pause();
    }));
    QVERIFY(waitForShortName(program.pid(), name));
    // Searched in lower case. The name is 11 bytes long, within the 15 that a short name keeps.
    QVERIFY(processExists(byName(QString::fromLatin1(name).toLower())));
}

void ProcessGuardTest::neverCountsItself()
{
    // Whatever this process is called, and whatever file it runs.
    const QByteArray name = "S" + uniqueDigits().toLatin1() + ".exe";
    // PR_GET_NAME writes up to 16 bytes into this zeroed buffer.
    char previous[17] = {};
    ::prctl(PR_GET_NAME, previous);
    ::prctl(PR_SET_NAME, name.constData());
    QVERIFY(waitForShortName(::getpid(), name));
    // Both the short name and the installed path, read from /proc/self/exe, describe this very
    // process.
    const GuardedProgram self{{QString::fromLatin1(name)}, {QFileInfo("/proc/self/exe").symLinkTarget()}};
    const bool found = processExists(self);
    // Must return true without ending this process; otherwise the test run would stop here.
    const bool ended = endInstances(self);
    ::prctl(PR_SET_NAME, previous);
    // The name is restored just above, before these checks, because a failing QVERIFY returns at
    // once and would leave the name changed.
    QVERIFY(!found);
    QVERIFY(ended);
}

void ProcessGuardTest::skipsZombies()
{
    const QByteArray name = "F" + uniqueDigits().toLatin1() + ".exe";
    // The child sets its name and ends straight away.
    RunningProgram program(startChild([&] { ::prctl(PR_SET_NAME, name.constData()); }));
    siginfo_t info{};
    // WNOWAIT waits for the exit but leaves the child unreaped, so it stays a zombie that keeps
    // its name.
    QVERIFY(::waitid(P_PID, static_cast<id_t>(program.pid()), &info, WEXITED | WNOWAIT) == 0); // now a zombie
    QVERIFY(!processExists(byName(QString::fromLatin1(name))));
    // Nothing alive is left to end, so endInstances reports success.
    QVERIFY(endInstances(byName(QString::fromLatin1(name))));
    // A kernel thread has no executable.
    QVERIFY(!processExists(byName(QStringLiteral("kthreadd")))); // a kernel thread
}

void ProcessGuardTest::ending_data()
{
    QTest::addColumn<bool>("ignoresRequest");
    QTest::addColumn<int>("instances");
    QTest::addColumn<int>("endedBy");
    // endedBy is the signal the reaped child must report: SIGTERM when it honours the request,
    // SIGKILL after the grace period when it ignores it.
    QTest::addRow("one that ends when asked") << false << 1 << int(SIGTERM);
    QTest::addRow("two that end when asked") << false << 2 << int(SIGTERM);
    QTest::addRow("one that ignores the request is ended after the grace period") << true << 1 << int(SIGKILL);
}

void ProcessGuardTest::ending()
{
    QFETCH(bool, ignoresRequest);
    QFETCH(int, instances);
    QFETCH(int, endedBy);

    const QByteArray name = "F" + uniqueDigits().toLatin1() + ".exe";
    std::vector<std::unique_ptr<RunningProgram>> programs;
    for (int i = 0; i < instances; ++i) {
        // One child per instance, all under the same name.
        programs.push_back(std::make_unique<RunningProgram>(startChild([&] {
            // Not the test framework's handler, which the child inherits.
            ::signal(SIGTERM, ignoresRequest ? SIG_IGN : SIG_DFL);
            ::prctl(PR_SET_NAME, name.constData());
            for (;;)
                ::pause();
        })));
        // Each child must show its name before the next one starts, so the search sees every
        // instance.
        QVERIFY(waitForShortName(programs.back()->pid(), name));
    }
    // Upper case, to check that the search ignores case.
    const GuardedProgram program = byName(QString::fromLatin1(name).toUpper());
    QVERIFY(processExists(program));
    // In the two-instance row, a single call must end both.
    QVERIFY(endInstances(program, platform::systemProcessTable(), shortTimes()));
    // Ended, not reaped yet: zombies do not count.
    QVERIFY(!processExists(program));
    for (const auto& running : programs)
        QCOMPARE(running->reap(), endedBy);
}

void ProcessGuardTest::anotherUsersProcesses_data()
{
    QTest::addColumn<bool>("runsInstalledFile");
    QTest::addColumn<bool>("counts");
    // Root may end another user's process: only the installed file makes it the program.
    QTest::addRow("instance of the installed file") << true << true;
    // The pretender runs another copy under an argv[0] that names the program.
    QTest::addRow("pretender by argv[0]") << false << false;
}

void ProcessGuardTest::anotherUsersProcesses()
{
    QFETCH(bool, runsInstalledFile);
    QFETCH(bool, counts);

    const QString name = "F" + uniqueDigits() + ".exe";
    const QString installed = folder_.filePath(name);
    // A second copy under an unrelated name, run by the pretender row.
    const QString other = folder_.filePath("sleeper" + uniqueDigits());
    QVERIFY(QFile::copy("/bin/sleep", installed));
    QVERIFY(QFile::copy("/bin/sleep", other));
    // The installed file runs under argv[0] "x", so only its executable can match. The pretender's
    // argv[0] is a Windows path ending in the program's name.
    RunningProgram program(startAsNobody(runsInstalledFile ? installed : other,
                                         runsInstalledFile ? "x" : ("C:\\Apps\\" + name.toUtf8())));
    QVERIFY(program.pid() > 0);

    const GuardedProgram guarded{{name}, installed.isEmpty() ? QStringList() : QStringList{installed}};
    QCOMPARE(processExists(guarded), counts);
    // Without an installed file, another user's process is not counted in either row.
    QVERIFY(!processExists({{name}, {}})); // by name alone, never
    // True in both rows. The pretender is left running, yet the call still succeeds.
    QVERIFY(endInstances(guarded, platform::systemProcessTable(), shortTimes()));
    if (counts) {
        QCOMPARE(program.reap(), SIGTERM);
    } else {
        // WNOHANG returns 0 while the child is still running.
        QCOMPARE(::waitpid(program.pid(), nullptr, WNOHANG), 0); // left alone
    }
}

QTEST_GUILESS_MAIN(ProcessGuardTest)
#include "ProcessGuardTest.moc"
