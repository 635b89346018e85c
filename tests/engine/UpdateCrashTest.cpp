// An update cut short at every change it makes to the program's folder: the child process
// that applies it is killed there (a crash, a power cut) or the call fails, and after the
// recovery of the next start the folder is entirely old or entirely new, with nothing of
// ours left in it.
#include "engine/InterruptedUpdates.h"
#include "platform/ReplacementSet.h"
#include "store/RecordText.h"
#include "tests/support/Fixtures.h"
#include "tests/support/FolderSnapshot.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <memory>
#include <csignal>
#include <unistd.h>

namespace {

const Files Installed{{"Foo.exe", pattern(20000, 1)},
                      {"a.dll", pattern(9000, 2)},
                      {"b.dll", pattern(100, 3)},
                      {"settings.ini", "left alone"}};
const Files Published{{"Foo.exe", pattern(20001, 4)},
                      {"a.dll", pattern(8194, 5)},
                      {"b.dll", "new b.dll, shorter than the old"},
                      {"c.dll", pattern(5000, 6)}}; // no installed file of that name

// The names this program gives its temporary files and journals.
bool isOurs(const QString& name)
{
    static const QRegularExpression ours(QStringLiteral(
        R"(^(\..+\.[0-9a-f]{16}\.tmp(\.old)?|\.Updater\..*)$)"));
    return ours.match(name).hasMatch();
}

struct Look {
    enum Whole { AllOld, AllNew, Mixed } whole = Mixed;
    int ours = 0;
    Files outsideOurs;
};

struct Fixture {
    QTemporaryDir root;
    Files before, after; // the program's folder entirely old, entirely new

    Fixture()
    {
        create(root.filePath("inst/Foo"), Installed);
        create(root.filePath("updates/Foo"), Published);
        // Published long before the update, as on a real share: a rewrite in place shows
        // in the times even where the clock is coarse.
        for (const QString& name : Published.keys()) {
            QFile file(root.filePath("updates/Foo/" + name));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        QDir().mkpath(root.filePath("app"));
        before = contentsOf(programFolder());
        Files published;
        for (auto file = Published.begin(); file != Published.end(); ++file)
            published.insert(file.key(), file.value() + " mode 644");
        after = before;
        after.insert(published);
    }
    QString programFolder() const { return root.filePath("inst/Foo"); }

    Look look() const { return lookAt(programFolder()); }
    Look lookAt(const QString& folder) const
    {
        Look result;
        const Files now = contentsOf(folder);
        for (auto file = now.begin(); file != now.end(); ++file) {
            if (isOurs(file.key()))
                ++result.ours;
            else
                result.outsideOurs.insert(file.key(), file.value());
        }
        result.whole = result.outsideOurs == before ? Look::AllOld
                       : result.outsideOurs == after ? Look::AllNew
                                                     : Look::Mixed;
        return result;
    }

    // Runs the child that applies the update; with `at`, the shim acts on that call.
    QProcess* apply(int at, const QString& action, const QString& trace = {}, const QString& rewritten = {}) const
    {
        QProcess* child = start(at, action, trace, rewritten);
        child->waitForFinished(60000);
        return child;
    }
    QProcess* start(int at, const QString& action, const QString& trace = {}, const QString& rewritten = {}) const
    {
        auto* child = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_PRELOAD", UPDATER_FAULT_SHIM);
        environment.insert("UPDATER_FAULT_SCOPE", programFolder());
        if (at > 0) {
            environment.insert("UPDATER_FAULT_AT", QString::number(at));
            environment.insert("UPDATER_FAULT_ACTION", action);
        }
        if (!trace.isEmpty())
            environment.insert("UPDATER_FAULT_TRACE", trace);
        if (!rewritten.isEmpty())
            environment.insert("UPDATER_FAULT_REWRITE", rewritten);
        child->setProcessEnvironment(environment);
        child->start(UPDATE_WORKER_CHILD, {root.filePath("updates") + '/', programFolder() + '/', "Foo"});
        return child;
    }

    // What the next start does.
    QStringList recover() const { return recoverAt(programFolder()); }
    QStringList recoverAt(const QString& folder) const
    {
        std::vector<ProgramRecord> programs(1, zeroRecord<ProgramRecord>());
        storeText(programs[0].name, QStringLiteral("Foo"));
        storeText(programs[0].path, folder + '/');
        return recoverInterruptedUpdates(programs, root.filePath("app") + '/');
    }
};

// The counted calls of one whole update, as the shim traced them: "open …/.a.dll.….tmp".
QStringList tracedSteps()
{
    Fixture fixture;
    const QString trace = fixture.root.filePath("trace");
    std::unique_ptr<QProcess> child(fixture.apply(0, {}, trace));
    if (child->exitStatus() != QProcess::NormalExit || !child->readAllStandardOutput().startsWith("applied"))
        return {};
    QStringList steps;
    for (const QByteArray& line : readFile(trace).split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() >= 3)
            steps << QString::fromUtf8(words[1] + ' ' + QFileInfo(QString::fromUtf8(words[2])).fileName().toUtf8());
    }
    return steps;
}

// Where a step lies: before the first target changes, while they change, after.
QString phaseOf(const QStringList& steps, int index)
{
    auto placesTarget = [](const QString& step) {
        return (step.startsWith("exchange ") || step.startsWith("rename ")) && !isOurs(step.section(' ', 1));
    };
    int first = -1, last = -1;
    for (int i = 0; i < steps.size(); ++i) {
        if (placesTarget(steps[i])) {
            first = first < 0 ? i : first;
            last = i;
        }
    }
    return index < first ? QStringLiteral("copy and staging") : index <= last ? QStringLiteral("swap") : QStringLiteral("cleanup");
}

struct Tally {
    int runs = 0, allOld = 0, allNew = 0, mixed = 0, oursLeftBeforeRecovery = 0, oursLeftAfterRecovery = 0;
};
std::map<QString, Tally> tallies; // "kill, swap" → counts

void addRows()
{
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("phase");
    const QStringList steps = tracedSteps();
    QVERIFY2(steps.size() > 20, qPrintable(steps.join('\n')));
    for (int i = 0; i < steps.size(); ++i)
        QTest::addRow("%d %s (%s)", i + 1, qPrintable(steps[i]), qPrintable(phaseOf(steps, i))) << i + 1
                                                                                                << phaseOf(steps, i);
}

void count(const QString& key, const Look& before, const Look& after)
{
    Tally& tally = tallies[key];
    ++tally.runs;
    tally.allOld += after.whole == Look::AllOld;
    tally.allNew += after.whole == Look::AllNew;
    tally.mixed += after.whole == Look::Mixed;
    tally.oursLeftBeforeRecovery += before.ours > 0;
    tally.oursLeftAfterRecovery += after.ours > 0;
}

// An installation of the real program with one update waiting (Tool 1 -> 2), whose
// --update-all runs under the fault shim, which counts the changes to the user's private
// runtime folder: the instance lock and channel.
struct LockFixture {
    QTemporaryDir root;

    LockFixture()
    {
        create(root.path(), {{"app/programs.conf", recordBytes(1, "Tool", QFile::encodeName(root.filePath("Tool/")), "1")},
                             {"app/updater.conf", QFile::encodeName(root.filePath("updates/")) + "\r\n"},
                             {"updates/update.conf", recordBytes(7, "Tool", "", "2")},
                             {"updates/Tool/Tool.exe", "new build"},
                             {"Tool/Tool.exe", "old build"},
                             {"home/", ""}});
        QVERIFY(QFile::copy(UPDATER_EXECUTABLE, root.filePath("app/updater")));
    }

    QString runtimeFolder() const
    {
        const QFileInfo system(QStringLiteral("/run/user/%1").arg(::getuid()));
        return system.isDir() ? system.filePath() : root.filePath("home/.cache/Updater");
    }

    // Runs --update-all; with `at`, the shim kills it at that call.
    std::unique_ptr<QProcess> updateAll(int at, const QString& trace = {}) const
    {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* unset : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
            environment.remove(unset);
        environment.insert("HOME", root.filePath("home"));
        environment.insert("XDG_CONFIG_HOME", root.filePath("home/.config"));
        environment.insert("XDG_CONFIG_DIRS", root.filePath("xdg"));
        environment.insert("LD_PRELOAD", UPDATER_FAULT_SHIM);
        environment.insert("UPDATER_FAULT_SCOPE", runtimeFolder());
        if (at > 0)
            environment.insert("UPDATER_FAULT_AT", QString::number(at));
        if (!trace.isEmpty())
            environment.insert("UPDATER_FAULT_TRACE", trace);
        child->setProcessEnvironment(environment);
        child->start(root.filePath("app/updater"), {"--update-all"});
        child->waitForFinished(60000);
        return child;
    }
};

} // namespace

class UpdateCrashTest : public QObject {
    Q_OBJECT

private slots:
    void crashLeavesAWholeFolderAfterRecovery_data() { addRows(); }
    void crashLeavesAWholeFolderAfterRecovery();
    void failureIsReportedAsWhatHappened_data() { addRows(); }
    void failureIsReportedAsWhatHappened();
    void sourceRewrittenInPlaceIsCopiedAgain_data();
    void sourceRewrittenInPlaceIsCopiedAgain();
    void startUpRemovesOnlyOurTemporaries();
    void oldContentsLeftAfterTheCommitGoAtTheNextStart();
    void recoveryOfACopiedFolderEndsWhole_data();
    void recoveryOfACopiedFolderEndsWhole();
    void aSecondProcessLeavesALiveUpdateAlone_data();
    void aSecondProcessLeavesALiveUpdateAlone();
    void anUnreadableJournalIsSetAside_data();
    void anUnreadableJournalIsSetAside();
    void aKillAtTheInstanceLockKeepsNoLaterStartOut_data();
    void aKillAtTheInstanceLockKeepsNoLaterStartOut();
    void cleanupTestCase();
};

void UpdateCrashTest::crashLeavesAWholeFolderAfterRecovery()
{
    QFETCH(int, at);
    QFETCH(QString, phase);

    Fixture fixture;
    std::unique_ptr<QProcess> child(fixture.apply(at, "kill"));
    QCOMPARE(child->exitStatus(), QProcess::CrashExit);
    const Look crashed = fixture.look();

    QCOMPARE(fixture.recover(), QStringList());
    const Look recovered = fixture.look();
    count("killed, " + phase, crashed, recovered);
    QCOMPARE(recovered.ours, 0);
    QVERIFY2(recovered.whole != Look::Mixed, qPrintable(QStringList(recovered.outsideOurs.keys()).join(' ')));
    QCOMPARE(contentsOf(fixture.programFolder()), recovered.whole == Look::AllOld ? fixture.before : fixture.after);

    // The update is offered again, and applies.
    if (recovered.whole == Look::AllOld) {
        std::unique_ptr<QProcess> again(fixture.apply(0, {}));
        QVERIFY(again->readAllStandardOutput().startsWith("applied"));
        QCOMPARE(contentsOf(fixture.programFolder()), fixture.after);
    }
}

void UpdateCrashTest::failureIsReportedAsWhatHappened()
{
    QFETCH(int, at);
    QFETCH(QString, phase);

    Fixture fixture;
    std::unique_ptr<QProcess> child(fixture.apply(at, "fail"));
    QCOMPARE(child->exitStatus(), QProcess::NormalExit);
    QCOMPARE(child->exitCode(), 0); // the version is stamped exactly when the update is reported applied
    const QList<QByteArray> report = child->readAllStandardOutput().split('\n');
    const bool applied = report.value(0) == "applied";
    const Look failed = fixture.look();
    // What the run reports is what the folder holds.
    QCOMPARE(failed.whole, applied ? Look::AllNew : Look::AllOld);
    if (!applied)
        QVERIFY2(report.value(1).contains("Input/output error"), report.value(1).constData());

    QCOMPARE(fixture.recover(), QStringList());
    const Look recovered = fixture.look();
    count("failed, " + phase, failed, recovered);
    QCOMPARE(recovered.ours, 0);
    QCOMPARE(contentsOf(fixture.programFolder()), applied ? fixture.after : fixture.before);
}

void UpdateCrashTest::sourceRewrittenInPlaceIsCopiedAgain_data()
{
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("rewritten");
    const QStringList steps = tracedSteps();
    QVERIFY(!steps.isEmpty());
    for (const QString& name : Published.keys()) {
        const QRegularExpression firstBlock(QStringLiteral("^write \\.%1\\.[0-9a-f]{16}\\.tmp$").arg(QRegularExpression::escape(name)));
        const qsizetype at = steps.indexOf(firstBlock);
        QVERIFY(at >= 0);
        QTest::addRow("%s rewritten while its first block is written", qPrintable(name)) << int(at + 1) << name;
    }
}

void UpdateCrashTest::sourceRewrittenInPlaceIsCopiedAgain()
{
    QFETCH(int, at);
    QFETCH(QString, rewritten);

    Fixture fixture;
    const QString source = fixture.root.filePath("updates/Foo/" + rewritten);
    const qint64 length = QFileInfo(source).size();
    std::unique_ptr<QProcess> child(fixture.apply(at, "rewrite", {}, source));
    QCOMPARE(QFileInfo(source).size(), length);
    QVERIFY(readFile(source).startsWith("rewritten in place"));

    // The copy that saw it change is discarded; the next, after a pause, takes the file as
    // it now is, whole.
    const QList<QByteArray> report = child->readAllStandardOutput().split('\n');
    QCOMPARE(report.value(0), QByteArray("applied"));
    Files expected = fixture.after;
    const QByteArray published = expected[rewritten]; // its content, then its " mode NNN"
    expected[rewritten] = readFile(source) + published.mid(published.lastIndexOf(" mode "));
    QCOMPARE(contentsOf(fixture.programFolder()), expected);
}

void UpdateCrashTest::startUpRemovesOnlyOurTemporaries()
{
    QTemporaryDir root;
    const Files left{{"app/.programs.conf.0123456789abcdef.tmp", "half a list"},
                     {"app/.updater.conf.fedcba9876543210.tmp", "half a line"},
                     {"inst/Foo/.version.info.00000000deadbeef.tmp", "1"},
                     {"inst/Foo/..Updater.0123456789abcdef.journal.0123456789abcdef.tmp", "a journal never put in place"}};
    const Files kept{{"app/programs.conf", "list"},
                     {"app/.programs.conf.0123456789ABCDEF.tmp", "not our digits"},
                     {"app/.programs.conf.0123.tmp", "too short a tag"},
                     {"app/.other.conf.0123456789abcdef.tmp", "not a file of ours"},
                     {"inst/Foo/.a.dll.0123456789abcdef.tmp", "no journal names it"},
                     {"inst/Foo/version.info", "1"}};
    create(root.path(), left);
    create(root.path(), kept);
    const Files expected = contentsOf(root.path());

    std::vector<ProgramRecord> programs(2, zeroRecord<ProgramRecord>());
    storeText(programs[0].path, root.filePath("inst/Foo") + '/');
    storeText(programs[1].path, root.filePath("not/there") + '/');
    QCOMPARE(recoverInterruptedUpdates(programs, root.filePath("app") + '/'), QStringList());

    Files remaining = expected;
    for (const QString& name : left.keys())
        remaining.remove(name);
    QCOMPARE(contentsOf(root.path()), remaining);
}

// The old contents are removed after the update is reported. While the set that placed them
// lives, a start's recovery leaves its journal and old contents alone (its lock is held);
// once its process has ended, the next start removes them without touching the new files.
void UpdateCrashTest::oldContentsLeftAfterTheCommitGoAtTheNextStart()
{
    Fixture fixture;
    const std::string folder = QFile::encodeName(fixture.programFolder()).toStdString();
    platform::ReplacementSet set(folder);
    for (auto file = Published.begin(); file != Published.end(); ++file) {
        const std::string target = folder + '/' + file.key().toStdString();
        platform::ReplacingFile staged(target, 0644u, set.stagingPathFor(target));
        staged.write(file.value().constData(), static_cast<std::size_t>(file.value().size()));
        set.add(staged);
    }
    set.commit();
    const Look committed = fixture.look();
    QCOMPARE(committed.whole, Look::AllNew);
    QVERIFY(committed.ours > 0);

    QCOMPARE(fixture.recover(), QStringList());
    QCOMPARE(fixture.look().ours, committed.ours);
    QCOMPARE(fixture.look().whole, Look::AllNew);
    QCOMPARE(set.removeOldContents(), std::vector<std::string>());
    QCOMPARE(fixture.look().ours, 0);
    QCOMPARE(contentsOf(fixture.programFolder()), fixture.after);
}

// A folder copied or restored (or on a file system without stable file numbers) after an
// update was cut short while its targets changed: recovery of the copy, whose every file has
// a new number, ends entirely old or entirely new all the same.
void UpdateCrashTest::recoveryOfACopiedFolderEndsWhole_data()
{
    QTest::addColumn<int>("at");
    const QStringList steps = tracedSteps();
    QVERIFY(!steps.isEmpty());
    for (int i = 0; i < steps.size(); ++i)
        if (phaseOf(steps, i) == QStringLiteral("swap"))
            QTest::addRow("%d %s", i + 1, qPrintable(steps[i])) << i + 1;
}

void UpdateCrashTest::recoveryOfACopiedFolderEndsWhole()
{
    QFETCH(int, at);
    Fixture fixture;
    std::unique_ptr<QProcess> child(fixture.apply(at, "kill"));
    QCOMPARE(child->exitStatus(), QProcess::CrashExit);
    const QString copy = fixture.root.filePath("inst/Copy");
    QCOMPARE(QProcess::execute("cp", {"-a", fixture.programFolder(), copy}), 0);

    QCOMPARE(fixture.recoverAt(copy), QStringList());
    const Look recovered = fixture.lookAt(copy);
    QCOMPARE(recovered.ours, 0);
    QVERIFY2(recovered.whole != Look::Mixed, qPrintable(QStringList(recovered.outsideOurs.keys()).join(' ')));
}

namespace {

bool isStopped(qint64 pid)
{
    const QList<QByteArray> fields = readFile(QStringLiteral("/proc/%1/stat").arg(pid)).split(' ');
    return fields.size() > 2 && fields[2] == "T";
}

} // namespace

// One update is held at its first change of a target (a window's update, say) while a
// second process (a cron --update-all, another user's Updater, a start) comes to the same
// folder: the second waits its turn and gives up, or recovers nothing, and the first then
// completes. The folder ends entirely new and every report says so.
void UpdateCrashTest::aSecondProcessLeavesALiveUpdateAlone_data()
{
    QTest::addColumn<bool>("secondUpdates");
    QTest::addRow("a second update") << true;
    QTest::addRow("a start's recovery") << false;
}

void UpdateCrashTest::aSecondProcessLeavesALiveUpdateAlone()
{
    QFETCH(bool, secondUpdates);
    Fixture fixture;
    const QStringList steps = tracedSteps();
    const qsizetype firstChange = steps.indexOf(QRegularExpression(QStringLiteral("^link .*\\.tmp\\.old$")));
    QVERIFY2(firstChange >= 0, qPrintable(steps.join('\n')));
    std::unique_ptr<QProcess> first(fixture.start(int(firstChange + 1), "stop"));
    QVERIFY(first->waitForStarted(60000));
    QTRY_VERIFY_WITH_TIMEOUT(first->state() != QProcess::Running || isStopped(first->processId()), 60000);
    QCOMPARE(first->state(), QProcess::Running);

    if (secondUpdates) {
        std::unique_ptr<QProcess> second(fixture.apply(0, {}));
        const QList<QByteArray> report = second->readAllStandardOutput().split('\n');
        QCOMPARE(report.value(0), QByteArray("failed"));
        QVERIFY2(report.value(1).contains("Another update of this program is in progress"), report.value(1).constData());
    } else {
        QCOMPARE(fixture.recover(), QStringList());
    }

    ::kill(pid_t(first->processId()), SIGCONT);
    QVERIFY(first->waitForFinished(60000));
    QCOMPARE(first->readAllStandardOutput().split('\n').value(0), QByteArray("applied"));
    const Look after = fixture.look();
    QCOMPARE(after.ours, 0);
    QCOMPARE(contentsOf(fixture.programFolder()), fixture.after);
}

// A journal this program cannot read (damaged, cut short, of another version) is set aside
// under a name that says so, with a message naming it, and no later start or update trips
// over it again.
void UpdateCrashTest::anUnreadableJournalIsSetAside_data()
{
    QTest::addColumn<QByteArray>("journal");
    QTest::addRow("empty") << QByteArray();
    QTest::addRow("not a journal") << QByteArray("#!/bin/sh\necho hello\n");
    QTest::addRow("cut short") << QByteArray("Updater replacement journal 2\n\x01\0\0\0\x0a\0\0\0.a.dl", 44);
    QTest::addRow("an older format") << QByteArray("Updater replacement journal 1\n\0\0\0\0end\n", 38);
}

void UpdateCrashTest::anUnreadableJournalIsSetAside()
{
    QFETCH(QByteArray, journal);
    Fixture fixture;
    const QString name = QStringLiteral(".Updater.0123456789abcdef.journal");
    create(fixture.programFolder(), {{name, journal}, {".a.dll.0123456789abcdef.tmp", "staged by it"}});

    const QStringList problems = fixture.recover();
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems[0].contains(name + ".unreadable") && problems[0].contains(fixture.programFolder()),
             qPrintable(problems[0]));
    QVERIFY(!QFileInfo::exists(fixture.programFolder() + '/' + name));
    QCOMPARE(readFile(fixture.programFolder() + '/' + name + ".unreadable"), journal);
    QCOMPARE(fixture.recover(), QStringList());

    std::unique_ptr<QProcess> update(fixture.apply(0, {}));
    QCOMPARE(update->readAllStandardOutput().split('\n').value(0), QByteArray("applied"));
    QCOMPARE(fixture.look().whole, Look::AllNew);
}

// Killed at each call that makes or takes the instance lock or channel (the folder, the lock
// file, its lock, the socket, the socket's removal at the end): the next start takes the
// installation at once and applies what is left to apply.
void UpdateCrashTest::aKillAtTheInstanceLockKeepsNoLaterStartOut_data()
{
    QTest::addColumn<int>("at");
    LockFixture fixture;
    const QString trace = fixture.root.filePath("trace");
    const std::unique_ptr<QProcess> whole = fixture.updateAll(0, trace);
    QCOMPARE(whole->exitCode(), 0);
    // "open lock": the call, and the file by its kind (the key in its name differs from run to run).
    QStringList steps;
    for (const QByteArray& line : readFile(trace).split('\n'))
        if (const QList<QByteArray> words = line.split(' '); words.size() >= 3)
            steps << QString::fromUtf8(words[1]) + u' ' +
                         QFileInfo(QString::fromUtf8(words[2])).fileName().section(u'.', -1);
    for (const char* made : {"open lock", "flock lock", "bind socket"})
        QVERIFY2(steps.contains(made), qPrintable(steps.join('\n')));
    for (int i = 0; i < steps.size(); ++i)
        QTest::addRow("%d %s", i + 1, qPrintable(steps[i])) << i + 1;
}

void UpdateCrashTest::aKillAtTheInstanceLockKeepsNoLaterStartOut()
{
    QFETCH(int, at);
    LockFixture fixture;
    const std::unique_ptr<QProcess> killed = fixture.updateAll(at);
    QCOMPARE(killed->exitStatus(), QProcess::CrashExit);

    const std::unique_ptr<QProcess> next = fixture.updateAll(0);
    const QByteArray said = next->readAllStandardOutput() + next->readAllStandardError();
    QVERIFY2(next->exitStatus() == QProcess::NormalExit && next->exitCode() == 0, said.constData());
    QVERIFY2(said.isEmpty() || said == "Tool\tupdated\t1 -> 2\n", said.constData());
    QCOMPARE(readFile(fixture.root.filePath("Tool/Tool.exe")), QByteArray("new build"));
}

void UpdateCrashTest::cleanupTestCase()
{
    qInfo("%-28s %5s %8s %8s %6s %22s %21s", "cut short at", "runs", "all old", "all new", "mixed",
          "ours left before rec.", "ours left after rec.");
    for (const auto& [key, tally] : tallies)
        qInfo("%-28s %5d %8d %8d %6d %22d %21d", qPrintable(key), tally.runs, tally.allOld, tally.allNew, tally.mixed,
              tally.oursLeftBeforeRecovery, tally.oursLeftAfterRecovery);
}

QTEST_GUILESS_MAIN(UpdateCrashTest)
#include "UpdateCrashTest.moc"
