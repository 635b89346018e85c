/*
 * Checks how the guard waits for a guarded program to stop running. It first asks the user to
 * close the program. It then asks each matching process to end, terminates those that ignore the
 * request, and finally asks whether to skip the update. Table rows run against FakeProcessTable,
 * where each added process is told whether it ends when asked, whether termination is accepted and
 * whether it then ends. The two question callbacks count how often each is put. Two further tests
 * run a copy of /bin/sleep against the real process table, checking that a name match is ended and
 * another name is left running.
 */
#include "engine/RunningInstanceGuard.h"
#include "tests/support/FakeProcessTable.h"
#include "tests/support/RunningProgram.h"
#include "store/ProgramName.h"

#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <QtTest>

namespace {

// The guarded program: executable name "Foo.exe" and the installed path that the snapshot entries
// below carry.
const GuardedProgram foo{{QStringLiteral("Foo.exe")}, {QStringLiteral("/opt/Foo/Foo.exe")}};

// Who runs what, as a snapshot lists it.
enum class Running {
    Nothing,
    InstalledFileOwn,     // the user's own instance of the installed executable
    InstalledFileOther,   // another user's instance of it
    PretenderOther,       // another user's program whose argv[0] reads Foo.exe
    LoaderOwn,            // the user's program run through a loader: only argv[0] names it
    Ourselves,            // this very process, whatever it is called
};

// Each entry uses pid 42, except Ourselves, which takes the current pid so that the guard's
// exclusion of its own process is exercised. The boolean after the argument list is true for the
// user's own entries. Nothing yields a default entry that the test never adds.
platform::ProcessEntry entryFor(Running running)
{
    switch (running) {
    case Running::InstalledFileOwn: return {42, "/opt/Foo/Foo.exe", "/opt/Foo/Foo.exe", {"Foo.exe"}, true, {}};
    case Running::InstalledFileOther: return {42, "/opt/Foo/Foo.exe", "/opt/Foo/Foo.exe", {"Foo.exe"}, false, {}};
    case Running::PretenderOther: return {42, "/usr/bin/sleep", "/usr/bin/sleep", {"C:\\Foo.exe", "sleep"}, false, {}};
    case Running::LoaderOwn:
        return {42, "/usr/lib/wine/wine64-preloader", "/usr/lib/wine/wine64-preloader", {"C:\\Apps\\Foo.exe", "Foo.exe"}, true, {}};
    case Running::Ourselves:
        return {platform::currentProcessId(), "/opt/Foo/Foo.exe", "/opt/Foo/Foo.exe", {"Foo.exe"}, true, {}};
    case Running::Nothing: break;
    }
    return {};
}

} // namespace

// Needed so that QTest::addColumn<Running> and QFETCH can carry the enum.
Q_DECLARE_METATYPE(Running)

class RunningInstanceGuardTest : public QObject {
    Q_OBJECT

private slots:
    void theRunWaitsUntilTheProgramIsGoneOrGivenUp_data()
    {
        QTest::addColumn<Running>("running");
        QTest::addColumn<bool>("userClosesIt");      // when first asked
        QTest::addColumn<bool>("endsWhenAsked");     // heeds the request to end
        QTest::addColumn<bool>("terminationAccepted");
        QTest::addColumn<bool>("endsWhenTerminated");
        QTest::addColumn<QList<bool>>("skips");      // the user's answers to "skip its update?"
        QTest::addColumn<bool>("gone");
        QTest::addColumn<int>("askedToClose");
        QTest::addColumn<int>("askedToSkip");
        QTest::addColumn<int>("terminations");

        QTest::addRow("not running") << Running::Nothing << false << false << true << true << QList<bool>{} << true << 0 << 0 << 0;
        QTest::addRow("the user closes it")
            << Running::InstalledFileOwn << true << false << true << true << QList<bool>{} << true << 1 << 0 << 0;
        QTest::addRow("left running, it ends when asked")
            << Running::InstalledFileOwn << false << true << true << true << QList<bool>{} << true << 1 << 0 << 0;
        QTest::addRow("left running, it ignores the request and is ended")
            << Running::InstalledFileOwn << false << false << true << true << QList<bool>{} << true << 1 << 0 << 1;
        // Termination is refused, so nothing is ended and the skip question is put once. The
        // answer true gives the update up, so the run returns false.
        QTest::addRow("ending refused, the update given up")
            << Running::InstalledFileOwn << false << false << false << true << QList<bool>{true} << false << 1 << 1 << 0;
        // Termination is accepted and counted once, but the process stays in the table, so the
        // user is still asked to skip.
        QTest::addRow("ending accepted but the program lives on")
            << Running::InstalledFileOwn << false << false << true << false << QList<bool>{true} << false << 1 << 1 << 1;
        QTest::addRow("another user's instance of the installed file is ended")
            << Running::InstalledFileOther << false << false << true << true << QList<bool>{} << true << 1 << 0 << 1;
        QTest::addRow("a program run through a loader is ended")
            << Running::LoaderOwn << false << true << true << true << QList<bool>{} << true << 1 << 0 << 0;
        // Another user's process whose argv[0] names Foo.exe is not taken for the program, so no
        // question is put. The final check then proves it was neither asked nor ended.
        QTest::addRow("another user's pretender by argv[0] is left alone")
            << Running::PretenderOther << false << false << true << true << QList<bool>{} << true << 0 << 0 << 0;
        QTest::addRow("this program never counts itself")
            << Running::Ourselves << false << false << true << true << QList<bool>{} << true << 0 << 0 << 0;
    }

    void theRunWaitsUntilTheProgramIsGoneOrGivenUp()
    {
        QFETCH(Running, running);
        QFETCH(bool, userClosesIt);
        QFETCH(bool, endsWhenAsked);
        QFETCH(bool, terminationAccepted);
        QFETCH(bool, endsWhenTerminated);
        QFETCH(QList<bool>, skips);
        QFETCH(bool, gone);
        QFETCH(int, askedToClose);
        QFETCH(int, askedToSkip);
        QFETCH(int, terminations);
        FakeProcessTable table;
        if (running != Running::Nothing)
            table.add(entryFor(running), endsWhenAsked, terminationAccepted, endsWhenTerminated);
        int closeQuestions = 0;
        int skipQuestions = 0;
        const RunningInstanceQuestions questions{[&] {
                                                     // Only the first call, and only when userClosesIt,
                                                     // empties the table to stand for the user closing
                                                     // the program. Later calls just count.
                                                     if (++closeQuestions == 1 && userClosesIt)
                                                         table.processes.clear();
                                                 },
                                                 [&] {
                                                     ++skipQuestions;
                                                     // Answers are consumed in order; once the list runs
                                                     // out, every further answer is true.
                                                     return skips.isEmpty() || skips.takeFirst();
                                                 }};

        QCOMPARE(waitUntilNotRunning(foo, questions, table), gone);
        QCOMPARE(closeQuestions, askedToClose);
        QCOMPARE(skipQuestions, askedToSkip);
        QCOMPARE(table.terminated.size(), terminations);
        // Whatever was not taken for the program was neither asked nor ended.
        if (askedToClose == 0)
            QVERIFY(table.asked.isEmpty() && table.terminated.isEmpty());
    }

    void everyInstanceIsAskedBeforeAnyIsEnded()
    {
        FakeProcessTable table;
        // Process 10 is the user's own and ignores the request to end; 11 is an unrelated bash; 12
        // belongs to another user, is spelled FOO.EXE and ends when asked.
        table.add({10, "/opt/Foo/Foo.exe", "/opt/Foo/Foo.exe", {}, true, {}}, false);
        table.add({11, "/usr/bin/bash", "/usr/bin/bash", {}, true, {}}, false);
        table.add({12, "/opt/Foo/FOO.EXE", "/opt/Foo/FOO.EXE", {}, false, {}}, true);
        QVERIFY(endInstances(foo, table));
        // Both matches are asked before any termination, the uppercase path still counts as the
        // program, and only 10, which stayed running, is terminated.
        QCOMPARE(table.asked, (QList<std::uint32_t>{10, 12}));
        QCOMPARE(table.terminated, QList<std::uint32_t>{10});
        QVERIFY(table.running(11));
    }
    // A program of the user's own, found by name: with or without ".exe" it is the program.
    void aRunningProgramIsEndedUnderEitherName_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addRow("without extension") << "mytool";
        QTest::addRow("with .exe") << "mytool.exe";
        QTest::addRow("with .EXE") << "mytool.EXE";
    }
    // The copy carries no installed path, so only executableNamesOf("mytool") can match it,
    // whatever the suffix or its case. The close callback does not stop the program, so the guard
    // itself must end it.
    void aRunningProgramIsEndedUnderEitherName()
    {
        QFETCH(QString, fileName);
        QTemporaryDir folder;
        const QString executable = folder.filePath(fileName);
        QVERIFY(QFile::copy("/bin/sleep", executable));
        RunningProgram program(executable, {});
        QVERIFY(program.pid() > 0);
        int closeQuestions = 0;
        const RunningInstanceQuestions questions{[&] { ++closeQuestions; }, [] { return true; }};

        const GuardedProgram mytool{executableNamesOf(QStringLiteral("mytool")), {}};
        QVERIFY(waitUntilNotRunning(mytool, questions));
        QCOMPARE(closeQuestions, 1);
        // Reaping reports death by SIGTERM, the signal of the request to end rather than a later
        // termination.
        QCOMPARE(program.reap(), SIGTERM); // asked to end, and it did
    }

    // "mytool2" is not among the names derived from "mytool", so no question is put, and kill with
    // signal 0 confirms the process is still alive.
    void anotherProgramIsLeftAlone()
    {
        QTemporaryDir folder;
        const QString executable = folder.filePath("mytool2");
        QVERIFY(QFile::copy("/bin/sleep", executable));
        RunningProgram program(executable, {});
        int closeQuestions = 0;
        const RunningInstanceQuestions questions{[&] { ++closeQuestions; }, [] { return true; }};

        QVERIFY(waitUntilNotRunning(GuardedProgram{executableNamesOf(QStringLiteral("mytool")), {}}, questions));
        QCOMPARE(closeQuestions, 0);
        QCOMPARE(::kill(program.pid(), 0), 0);
    }
};

QTEST_GUILESS_MAIN(RunningInstanceGuardTest)
#include "RunningInstanceGuardTest.moc"
