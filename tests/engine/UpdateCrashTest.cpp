// An update cut short at every change it makes to the program's folder: the child process
// that applies it is killed there (a crash, a power cut) or the call fails, and after the
// recovery of the next start the folder is entirely old or entirely new, with nothing of
// ours left in it.
#include "engine/InterruptedUpdates.h"
#include "engine/ManifestBuilder.h"
#include "engine/PublicationManifest.h"
#include "engine/PublicationSigning.h"
#include "platform/FileStamp.h"
#include "platform/ReplacementSet.h"
#include "store/InstalledFiles.h"
#include "store/RecordStores.h"
#include "store/RecordText.h"
#include "tests/support/EngineRecords.h"
#include "tests/support/Fixtures.h"
#include "tests/support/FolderSnapshot.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>
#include <csignal>
#include <sys/stat.h>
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
    // A file installed and published alike, which the update keeps: the update reads the
    // record of what the last one installed, and the manifest of what is published.
    bool reusing = false;
    // A large file changed in its middle, built from the installed one and the parts of the
    // published one it lacks.
    bool chunked = false;

    explicit Fixture(bool reusing = false, bool chunked = false) : reusing(reusing), chunked(chunked)
    {
        create(root.filePath("inst/Foo"), Installed);
        create(root.filePath("updates/Foo"), Published);
        if (reusing) {
            create(root.filePath("inst/Foo"), {{"same.dll", pattern(7000, 8)}});
            create(root.filePath("updates/Foo"), {{"same.dll", pattern(7000, 8)}});
        }
        QByteArray large = noise(qsizetype(4200) << 10, 3);
        if (chunked) {
            create(root.filePath("inst/Foo"), {{"large.dat", large}});
            create(root.filePath("updates/Foo"), {{"large.dat", large.replace(2 << 20, 300000, noise(300000, 4))}});
        }
        // Published long before the update, as on a real share: a rewrite in place shows
        // in the times even where the clock is coarse.
        for (const QString& name : Published.keys()) {
            QFile file(root.filePath("updates/Foo/" + name));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        QDir().mkpath(root.filePath("app"));
        if (reusing)
            recordReuse();
        if (chunked) {
            BlockLists lists;
            const QString updates = root.filePath("updates") + '/';
            const PublicationManifest manifest = buildManifest(updates, {publishedUpdate("Foo", "2", true)}, &lists);
            saveBlockLists(lists, updates);
            savePublishedManifest(manifest, updates);
        }
        before = contentsOf(programFolder());
        Files published;
        for (auto file = Published.begin(); file != Published.end(); ++file)
            published.insert(file.key(), file.value() + " mode 644");
        if (chunked)
            published.insert("large.dat", large + " mode 644");
        after = before;
        after.insert(published);
    }
    QString programFolder() const { return root.filePath("inst/Foo"); }

    // The manifest an export writes, and the record of the installed files as an update
    // that installed them would have left it.
    void recordReuse() const
    {
        const auto digestOf = [](const QString& path) {
            return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256);
        };
        PublicationManifest manifest;
        PublicationManifest::Files& published = manifest.addProgram("Foo");
        for (const QString& name : QDir(root.filePath("updates/Foo")).entryList(QDir::Files)) {
            const QString path = root.filePath("updates/Foo/" + name);
            PublicationManifest::addFile(published, name.toUtf8(), {QFileInfo(path).size(), digestOf(path)});
        }
        writeFile(root.filePath("updates/") + publishedManifestName(), manifest.toText());
        InstalledFiles installed;
        for (const QString& name : QDir(programFolder()).entryList(QDir::Files)) {
            const QString path = programFolder() + '/' + name;
            installed[name.toUtf8()] = {*platform::fileStamp(QFile::encodeName(path).toStdString()), digestOf(path)};
        }
        saveInstalledFiles(root.filePath("app") + '/', programRecord(), installed);
    }
    ProgramRecord programRecord() const
    {
        ProgramRecord program = zeroRecord<ProgramRecord>();
        storeText(program.name, QStringLiteral("Foo"));
        storeText(program.path, programFolder() + '/');
        return program;
    }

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

    // Runs the child that applies the update; with `at`, the shim acts on that call (on every
    // one when `at` is EveryCall).
    static constexpr int EveryCall = -1;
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
        if (at > 0 || at == EveryCall) {
            environment.insert("UPDATER_FAULT_AT", at == EveryCall ? QStringLiteral("every") : QString::number(at));
            environment.insert("UPDATER_FAULT_ACTION", action);
        }
        if (!trace.isEmpty())
            environment.insert("UPDATER_FAULT_TRACE", trace);
        if (!rewritten.isEmpty())
            environment.insert("UPDATER_FAULT_REWRITE", rewritten);
        child->setProcessEnvironment(environment);
        QStringList arguments{root.filePath("updates") + '/', programFolder() + '/', "Foo"};
        if (reusing || chunked)
            arguments << root.filePath("app") + '/';
        child->start(UPDATE_WORKER_CHILD, arguments);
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

// How a child ended, for a failure message: its output alone does not tell a crash.
QString outcomeOf(const QProcess& child)
{
    return child.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed: ")
                                                      : QStringLiteral("exit %1: ").arg(child.exitCode());
}

// The counted calls of one whole update, as the shim traced them: "open …/.a.dll.….tmp".
QStringList tracedSteps(bool reusing = false, bool chunked = false)
{
    Fixture fixture(reusing, chunked);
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
    QTest::addColumn<bool>("reusing");
    QTest::addColumn<bool>("chunked");
    for (const auto& [reusing, chunked] : {std::pair{false, false}, {true, false}, {false, true}}) {
        const QStringList steps = tracedSteps(reusing, chunked);
        QVERIFY2(steps.size() > 20, qPrintable(steps.join('\n')));
        const char* variant = reusing ? "one file kept: " : chunked ? "one file built from chunks: " : "";
        for (int i = 0; i < steps.size(); ++i)
            QTest::addRow("%s%d %s (%s)", variant, i + 1, qPrintable(steps[i]), qPrintable(phaseOf(steps, i)))
                << i + 1 << phaseOf(steps, i) << reusing << chunked;
    }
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

bool isStopped(qint64 pid)
{
    const QList<QByteArray> fields = readFile(QStringLiteral("/proc/%1/stat").arg(pid)).split(' ');
    return fields.size() > 2 && fields[2] == "T";
}

// An installation of the real program with one update waiting (Tool 1 -> 2, the files of
// Installed replaced by those of Published), whose --update-all runs under the fault shim.
struct Installation {
    QTemporaryDir root;
    QTemporaryDir scratch; // out of every scope: traces
    Files before, after; // the program's folder entirely old, entirely new

    Installation() { addInstallation("app"); }

    // Another copy of the program, with its own settings, that keeps the same program up to date.
    void addInstallation(const QString& app)
    {
        create(root.path(), {{app + "/programs.conf", recordBytes(1, "Tool", QFile::encodeName(programFolder() + '/'), "1")},
                             {app + "/updater.conf", QFile::encodeName(root.filePath("updates/")) + "\r\n"},
                             {"updates/update.conf", recordBytes(7, "Tool", "", "2", 1)}, // the whole folder
                             {"home/", ""}});
        if (!QFileInfo::exists(programFolder())) {
            create(programFolder(), Installed);
            create(root.filePath("updates/Tool"), Published);
            before = contentsOf(programFolder());
            after = before;
            for (auto file = Published.begin(); file != Published.end(); ++file)
                after.insert(file.key(), file.value() + " mode 644");
        }
        QVERIFY(QFile::copy(UPDATER_EXECUTABLE, root.filePath(app + "/updater")));
    }

    QString programFolder() const { return root.filePath("Tool"); }

    QString runtimeFolder() const
    {
        const QFileInfo system(QStringLiteral("/run/user/%1").arg(::getuid()));
        return system.isDir() ? system.filePath() : root.filePath("home/.cache/Updater");
    }

    struct Shim {
        QString scope; // none: the run goes without the shim
        QString at; // a call's number, or "every"
        QString action = QStringLiteral("kill");
        QString trace;
    };

    // Starts --update-all of the installation in `app` under the shim.
    std::unique_ptr<QProcess> startUpdateAll(const Shim& shim, const QString& app = QStringLiteral("app")) const
    {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* unset : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
            environment.remove(unset);
        environment.insert("HOME", root.filePath("home"));
        environment.insert("XDG_CONFIG_HOME", root.filePath("home/.config"));
        environment.insert("XDG_CONFIG_DIRS", root.filePath("xdg"));
        if (!shim.scope.isEmpty()) {
            environment.insert("LD_PRELOAD", UPDATER_FAULT_SHIM);
            environment.insert("UPDATER_FAULT_SCOPE", shim.scope);
        }
        if (!shim.at.isEmpty()) {
            environment.insert("UPDATER_FAULT_AT", shim.at);
            environment.insert("UPDATER_FAULT_ACTION", shim.action);
        }
        if (!shim.trace.isEmpty())
            environment.insert("UPDATER_FAULT_TRACE", shim.trace);
        child->setProcessEnvironment(environment);
        child->start(root.filePath(app + "/updater"), {"--update-all"});
        return child;
    }

    // Runs --update-all; with `at`, the shim kills it at that call of the runtime folder.
    std::unique_ptr<QProcess> updateAll(int at, const QString& trace = {}) const
    {
        std::unique_ptr<QProcess> child =
            startUpdateAll({runtimeFolder(), at > 0 ? QString::number(at) : QString(), QStringLiteral("kill"), trace});
        child->waitForFinished(60000);
        return child;
    }

    // The calls a trace holds, as "call path".
    static QStringList stepsIn(const QString& trace)
    {
        QStringList steps;
        for (const QByteArray& line : readFile(trace).split('\n'))
            if (const qsizetype space = line.indexOf(' '); space > 0)
                steps << QString::fromUtf8(line.mid(space + 1));
        return steps;
    }

    QString versionIn(const QString& app, const QString& program = QStringLiteral("Tool")) const
    {
        std::vector<ProgramRecord> programs;
        loadPrograms(programs, root.filePath(app) + '/');
        for (const ProgramRecord& record : programs)
            if (readText(record.name) == program)
                return readText(record.version);
        return {};
    }
};

// The history's line of the applied update.
bool historyTellsUpdated(const QString& settingsFolder)
{
    return readFile(settingsFolder + "/history.log").contains("\tTool\t1 -> 2\tupdated\t");
}

// Steps a child that the shim stops before each call it counts (UPDATER_FAULT_AT "every"):
// `atStop` is shown the calls traced so far, the last not made yet, and says whether to
// leave the child stopped there. `resume`: the child is stopped now, past what was shown.
// False when the child ended first.
bool stepThrough(QProcess& child, const QString& trace, const std::function<bool(const QStringList&)>& atStop,
                 bool resume = false)
{
    qsizetype shown = Installation::stepsIn(trace).size();
    if (resume)
        ::kill(pid_t(child.processId()), SIGCONT);
    for (;;) {
        // The shim traces a call before it stops there, and goes no further until continued.
        QStringList steps;
        const QDeadlineTimer patience(120000);
        while (child.state() != QProcess::NotRunning && !patience.hasExpired() &&
               !((steps = Installation::stepsIn(trace)).size() > shown && isStopped(child.processId())))
            child.waitForFinished(5);
        if (child.state() == QProcess::NotRunning || patience.hasExpired())
            return false;
        shown = steps.size();
        if (atStop(steps))
            return true;
        ::kill(pid_t(child.processId()), SIGCONT);
    }
}

// How many of `steps` it takes to record the applied update in the settings folder of
// `root`: the history's line flushed, then the name of the history, new in these runs.
// 0: not that many.
int recordedAfter(const QStringList& steps, const QString& root)
{
    const qsizetype flushed = steps.indexOf("fdatasync " + root + "/app/history.log");
    const qsizetype named = flushed < 0 ? -1 : steps.indexOf("fsync " + root + "/app", flushed);
    return int(named + 1);
}

// A power cut keeps a folder's names as its last flush left them: a name made, renamed,
// linked or removed since is as it was then, or, as the disk wrote them in any order, one
// removal since may have reached it alone. Files themselves are flushed before their
// names are relied on, so each name that is kept shows its file as the cut found it when
// that file is still there under that name, else as it was at the flush.
struct FileState {
    ino_t inode = 0;
    QByteArray content;
    mode_t mode = 0;
    bool operator==(const FileState&) const = default;
};
using FolderState = std::map<QString, FileState>;
using InstallationState = std::map<QString, FolderState>; // "app", "Tool"

const QStringList ModelledFolders{QStringLiteral("app"), QStringLiteral("Tool")};

FolderState stateOf(const QString& folder)
{
    FolderState state;
    for (const QString& name : entriesOf(folder)) {
        const QString path = folder + '/' + name;
        struct stat info {};
        // The program itself is never written; it would only weigh down every look.
        if (name == "updater" || ::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        state[name] = {info.st_ino, readFile(path), info.st_mode & 07777};
    }
    return state;
}

// One whole --update-all, its installation seen before each call that changes it: of a
// ready installation, or of one whose previous run was killed halfway through its swaps,
// which this run's recovery makes whole before it updates again.
enum class Before { Ready, KilledInTheSwap };

struct PowerLossRecording {
    QStringList steps;                 // "call path", as the shim traced them
    std::vector<InstallationState> seen; // seen[j]: after the first j steps; the last: after the run
    QString root;
    Files before, after; // the program's folder entirely old, entirely new
    int recordedAfter = -1; // the steps after which the update's record is on disk
    QString problem;        // why there is no recording
};

const PowerLossRecording& powerLossRecording(Before before)
{
    static std::map<Before, PowerLossRecording> recordings;
    static std::map<Before, Installation> fixtures;
    PowerLossRecording& recording = recordings[before];
    Installation& fixture = fixtures[before];
    if (!recording.steps.isEmpty() || !recording.problem.isEmpty())
        return recording;
    recording.root = QFileInfo(fixture.root.path()).canonicalFilePath();
    recording.before = fixture.before;
    recording.after = fixture.after;
    if (before == Before::KilledInTheSwap) {
        const QString trace = fixture.scratch.filePath("killed");
        std::unique_ptr<QProcess> killed =
            fixture.startUpdateAll({recording.root, QStringLiteral("every"), QStringLiteral("stop"), trace});
        if (!stepThrough(*killed, trace, [&](const QStringList& steps) {
                return steps.last() == "rename " + recording.root + "/Tool/b.dll";
            })) {
            recording.problem = QStringLiteral("the first run never came to the swap of b.dll");
            return recording;
        }
        ::kill(pid_t(killed->processId()), SIGKILL);
        killed->waitForFinished(60000);
    }
    const QString trace = fixture.scratch.filePath("stepped");
    std::unique_ptr<QProcess> child = fixture.startUpdateAll({recording.root, QStringLiteral("every"), QStringLiteral("stop"), trace});
    child->waitForStarted(60000);
    const auto look = [&] {
        InstallationState state;
        for (const QString& folder : ModelledFolders)
            state[folder] = stateOf(recording.root + '/' + folder);
        recording.seen.push_back(std::move(state));
    };
    stepThrough(*child, trace, [&](const QStringList&) {
        look();
        return false;
    });
    child->waitForFinished(60000);
    look();
    const QStringList steps = Installation::stepsIn(trace);
    if (child->exitStatus() != QProcess::NormalExit || child->exitCode() != 0 ||
        recording.seen.size() != std::size_t(steps.size() + 1)) {
        recording.problem = QStringLiteral("exit %1, %2 looks at %3 steps: %4 %5")
                                .arg(child->exitCode())
                                .arg(recording.seen.size())
                                .arg(steps.size())
                                .arg(QString::fromLocal8Bit(child->readAllStandardOutput() + child->readAllStandardError()),
                                     steps.join('\n'));
        return recording;
    }
    recording.steps = steps;
    recording.recordedAfter = recordedAfter(steps, recording.root);
    return recording;
}

// The installation as a power cut right after the first `done` steps leaves it; with
// `removal`, the step of that number (an unlink since its folder's last flush) reached
// the disk, alone of those since; with AsACrash, every step did (the process died, the
// system went on).
constexpr int AsACrash = -1;

InstallationState afterPowerLoss(const PowerLossRecording& recording, int done, int removal = 0)
{
    if (removal == AsACrash)
        return recording.seen[std::size_t(done)];
    InstallationState state;
    for (const QString& folder : ModelledFolders) {
        const QString path = recording.root + '/' + folder;
        int flushed = 0;
        for (int i = 0; i < done; ++i) {
            const QString& step = recording.steps[i];
            if (step.startsWith("syncfs ") || step == "fsync " + path || step == "fdatasync " + path)
                flushed = i + 1;
        }
        const FolderState& now = recording.seen[std::size_t(done)].at(folder);
        for (const auto& [name, file] : recording.seen[std::size_t(flushed)].at(folder)) {
            if (removal > flushed && recording.steps[removal - 1] == "unlink " + path + '/' + name)
                continue;
            const auto there = now.find(name);
            state[folder][name] = there != now.end() && there->second.inode == file.inode ? there->second : file;
        }
    }
    return state;
}

// The removals among the first `done` steps.
QList<int> removalsIn(const PowerLossRecording& recording, int done)
{
    QList<int> removals;
    for (int i = 0; i < done; ++i)
        if (recording.steps[i].startsWith("unlink "))
            removals << i + 1;
    return removals;
}

} // namespace

Q_DECLARE_METATYPE(Before)

class UpdateCrashTest : public QObject {
    Q_OBJECT

private slots:
    void crashLeavesAWholeFolderAfterRecovery_data() { addRows(); }
    void crashLeavesAWholeFolderAfterRecovery();
    void failureIsReportedAsWhatHappened_data() { addRows(); }
    void failureIsReportedAsWhatHappened();
    void sourceRewrittenInPlaceIsCopiedAgain_data();
    void sourceRewrittenInPlaceIsCopiedAgain();
    void aSourceThatKeepsChangingFailsTheUpdate();
    void startUpRemovesOnlyOurTemporaries();
    void oldContentsLeftAfterTheCommitGoAtTheNextStart();
    void recoveryOfACopiedFolderEndsWhole_data();
    void recoveryOfACopiedFolderEndsWhole();
    void aSecondProcessLeavesALiveUpdateAlone_data();
    void aSecondProcessLeavesALiveUpdateAlone();
    void anUnreadableJournalIsSetAside_data();
    void anUnreadableJournalIsSetAside();
    void powerLossLeavesAWholeFolderAfterRecovery_data();
    void powerLossLeavesAWholeFolderAfterRecovery();
    void anEndRightAfterTheRecordLosesNothing_data();
    void anEndRightAfterTheRecordLosesNothing();
    void aSecondInstallationWaitsItsTurnThenSaysSo();
    void aKillAtTheInstanceLockKeepsNoLaterStartOut_data();
    void aKillAtTheInstanceLockKeepsNoLaterStartOut();
    void cleanupTestCase();
};

void UpdateCrashTest::crashLeavesAWholeFolderAfterRecovery()
{
    QFETCH(int, at);
    QFETCH(QString, phase);
    QFETCH(bool, reusing);
    QFETCH(bool, chunked);

    Fixture fixture(reusing, chunked);
    std::unique_ptr<QProcess> child(fixture.apply(at, "kill"));
    QCOMPARE(child->exitStatus(), QProcess::CrashExit);
    const Look crashed = fixture.look();
    if (reusing) {
        // The next update comes first, with no start in between: it makes the folder whole
        // before it looks at what it may keep, so that a file a dead update had placed is
        // not kept while the recovery puts the old one back.
        std::unique_ptr<QProcess> again(fixture.apply(0, {}));
        const QByteArray said = again->readAllStandardOutput() + again->readAllStandardError();
        QVERIFY2(said.startsWith("applied"), qPrintable(outcomeOf(*again) + said));
        const Look updated = fixture.look();
        count("killed, then updated, " + phase, crashed, updated);
        QCOMPARE(updated.ours, 0);
        QCOMPARE(contentsOf(fixture.programFolder()), fixture.after);
        return;
    }

    QCOMPARE(fixture.recover(), QStringList());
    const Look recovered = fixture.look();
    count(QString(chunked ? "built from chunks, killed, " : "killed, ") + phase, crashed, recovered);
    QCOMPARE(recovered.ours, 0);
    QVERIFY2(recovered.whole != Look::Mixed, qPrintable(QStringList(recovered.outsideOurs.keys()).join(' ')));
    QCOMPARE(contentsOf(fixture.programFolder()), recovered.whole == Look::AllOld ? fixture.before : fixture.after);

    // The update is offered again, and applies.
    if (recovered.whole == Look::AllOld) {
        std::unique_ptr<QProcess> again(fixture.apply(0, {}));
        const QByteArray said = again->readAllStandardOutput() + again->readAllStandardError();
        QVERIFY2(said.startsWith("applied"), qPrintable(outcomeOf(*again) + said));
        QCOMPARE(contentsOf(fixture.programFolder()), fixture.after);
    }
}

void UpdateCrashTest::failureIsReportedAsWhatHappened()
{
    QFETCH(int, at);
    QFETCH(QString, phase);
    QFETCH(bool, reusing);
    QFETCH(bool, chunked);

    Fixture fixture(reusing, chunked);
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
    count((reusing ? "one file kept, failed, " : chunked ? "one file built from chunks, failed, " : "failed, ") + phase,
          failed, recovered);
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

// Rewritten at every step of every copy, whatever the clock's granularity and however busy
// the machine: no try can see the file whole.
void UpdateCrashTest::aSourceThatKeepsChangingFailsTheUpdate()
{
    Fixture fixture;
    const QString source = fixture.root.filePath("updates/Foo/Foo.exe");
    std::unique_ptr<QProcess> child(fixture.apply(Fixture::EveryCall, "rewrite", {}, source));
    QVERIFY(readFile(source).startsWith("rewritten in place"));

    const QList<QByteArray> report = child->readAllStandardOutput().split('\n');
    QCOMPARE(report.value(0), QByteArray("failed"));
    QCOMPARE(QString::fromUtf8(report.value(1)),
             "The published file \"" + source + "\" changed while it was being copied; try again.");
    QCOMPARE(fixture.look().outsideOurs, fixture.before);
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
    Installation fixture;
    const QString trace = fixture.scratch.filePath("trace");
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
    Installation fixture;
    const std::unique_ptr<QProcess> killed = fixture.updateAll(at);
    QCOMPARE(killed->exitStatus(), QProcess::CrashExit);

    const std::unique_ptr<QProcess> next = fixture.updateAll(0);
    const QByteArray said = next->readAllStandardOutput() + next->readAllStandardError();
    QVERIFY2(next->exitStatus() == QProcess::NormalExit && next->exitCode() == 0, said.constData());
    QVERIFY2(said.isEmpty() || said == "Tool\tupdated\t1 -> 2\tmoved 32.4 KiB of 32.4 KiB\n", said.constData());
    QCOMPARE(contentsOf(fixture.programFolder()), fixture.after);
}

// A power cut (or a crash) after each step of a whole --update-all (see afterPowerLoss), of
// a ready installation and of one it recovers first: the next start's recovery leaves the program's folder entirely old or entirely new with nothing of ours in
// it, and no temporary in the settings; the version and the history's line, once recorded,
// are kept, and they are never there for a folder that is old.
void UpdateCrashTest::powerLossLeavesAWholeFolderAfterRecovery_data()
{
    QTest::addColumn<Before>("before");
    QTest::addColumn<int>("done");
    for (const auto& [before, name] : {std::pair{Before::Ready, "ready"}, {Before::KilledInTheSwap, "recovering"}}) {
        const PowerLossRecording& recording = powerLossRecording(before);
        QVERIFY2(!recording.steps.isEmpty(), qPrintable(recording.problem));
        QVERIFY2(recording.recordedAfter > 0, qPrintable(recording.steps.join('\n')));
        for (int done = before == Before::Ready ? 1 : 0; done <= recording.steps.size(); ++done)
            QTest::addRow("%s, %d %s", name, done,
                          done == 0 ? "before the run" : qPrintable(QString(recording.steps[done - 1]).remove(recording.root + '/')))
                << before << done;
    }
}

void UpdateCrashTest::powerLossLeavesAWholeFolderAfterRecovery()
{
    QFETCH(Before, before);
    QFETCH(int, done);
    const PowerLossRecording& recording = powerLossRecording(before);
    for (const int removal : QList<int>{0, AsACrash} + removalsIn(recording, done)) {
        const InstallationState cut = afterPowerLoss(recording, done, removal);
        if (removal != 0 && cut == afterPowerLoss(recording, done))
            continue; // on disk already before the cut, or nothing that was there
        const QString state = removal == AsACrash ? QStringLiteral("as a crash left it")
                              : removal > 0       ? QStringLiteral("with step %1 alone on disk").arg(removal)
                                                  : QString();
        QTemporaryDir rebuilt;
        for (const auto& [folder, files] : cut) {
            QVERIFY(QDir().mkpath(rebuilt.filePath(folder)));
            for (const auto& [name, file] : files) {
                const QString path = rebuilt.filePath(folder + '/' + name);
                writeFile(path, file.content);
                QCOMPARE(::chmod(QFile::encodeName(path).constData(), file.mode), 0);
            }
        }

        std::vector<ProgramRecord> programs(1, zeroRecord<ProgramRecord>());
        storeText(programs[0].name, QStringLiteral("Tool"));
        storeText(programs[0].path, rebuilt.filePath("Tool") + '/');
        QCOMPARE(recoverInterruptedUpdates(programs, rebuilt.filePath("app") + '/'), QStringList());

        const Files program = contentsOf(rebuilt.filePath("Tool"));
        QVERIFY2(program == recording.before || program == recording.after,
                 qPrintable(state + ": " + QStringList(program.keys()).join(' ')));
        const QStringList settings = entriesOf(rebuilt.filePath("app"));
        QVERIFY2(!settings.join(' ').contains(QRegularExpression("(^| )\\.")), qPrintable(state + ": " + settings.join(' ')));
        std::vector<ProgramRecord> recorded;
        loadPrograms(recorded, rebuilt.filePath("app") + '/');
        QCOMPARE(recorded.size(), std::size_t(1));
        const QString version = readText(recorded[0].version);
        const bool told = historyTellsUpdated(rebuilt.filePath("app"));
        if (done >= recording.recordedAfter) {
            QVERIFY2(version == "2", qPrintable(state));
            QVERIFY2(told, qPrintable(state));
        }
        if (version == "2" || told)
            QVERIFY2(program == recording.after, qPrintable(state));
    }
}

// Ended (a log-off's SIGTERM, a SIGKILL) right after the first program's update is recorded,
// before the second program's update has changed anything: the first's version and history
// line are on disk, and the next run updates only the second, with nothing of ours left.
void UpdateCrashTest::anEndRightAfterTheRecordLosesNothing_data()
{
    QTest::addColumn<int>("signal");
    QTest::addRow("SIGTERM") << int(SIGTERM);
    QTest::addRow("SIGKILL") << int(SIGKILL);
}

void UpdateCrashTest::anEndRightAfterTheRecordLosesNothing()
{
    QFETCH(int, signal);
    Installation fixture;
    create(fixture.root.path(),
           {{"app/programs.conf", readFile(fixture.root.filePath("app/programs.conf")) +
                                      recordBytes(2, "Other", QFile::encodeName(fixture.root.filePath("Other/")), "1")},
            {"updates/update.conf",
             readFile(fixture.root.filePath("updates/update.conf")) + recordBytes(8, "Other", "", "5", 1)},
            {"Other/other.dat", "old"},
            {"updates/Other/other.dat", "new"}});
    const QString root = QFileInfo(fixture.root.path()).canonicalFilePath();
    const QString trace = fixture.scratch.filePath("trace");
    std::unique_ptr<QProcess> child = fixture.startUpdateAll({root, QStringLiteral("every"), QStringLiteral("stop"), trace});
    QVERIFY(stepThrough(*child, trace, [&](const QStringList& steps) {
        const int recorded = recordedAfter(steps, root);
        return recorded > 0 && recorded < steps.size();
    }));
    QCOMPARE(readFile(fixture.root.filePath("Other/other.dat")), QByteArray("old"));
    ::kill(pid_t(child->processId()), signal);
    ::kill(pid_t(child->processId()), SIGCONT);
    QVERIFY(child->waitForFinished(60000));
    QCOMPARE(child->exitStatus(), QProcess::CrashExit);

    QCOMPARE(fixture.versionIn("app"), QStringLiteral("2"));
    QCOMPARE(fixture.versionIn("app", "Other"), QStringLiteral("1"));
    QVERIFY(historyTellsUpdated(fixture.root.filePath("app")));
    const std::unique_ptr<QProcess> next = fixture.updateAll(0);
    QCOMPARE(next->exitCode(), 0);
    QCOMPARE(next->readAllStandardOutput(), QByteArray("Other\tupdated\t1 -> 5\tmoved 3 bytes of 3 bytes\n"));
    QCOMPARE(contentsOf(fixture.programFolder()), fixture.after);
    QCOMPARE(entriesOf(fixture.root.filePath("Other")), QStringList{"other.dat"});
}

// Two installations keep one program up to date (two users', or a packaged one and a copy):
// while one's --update-all holds the program's folder at its first swap, the other's waits
// its turn, then gives up with exit 3 and says why; the first then completes.
void UpdateCrashTest::aSecondInstallationWaitsItsTurnThenSaysSo()
{
    Installation fixture;
    fixture.addInstallation("other");
    const QString root = QFileInfo(fixture.root.path()).canonicalFilePath();
    const QString trace = fixture.scratch.filePath("trace");
    std::unique_ptr<QProcess> first = fixture.startUpdateAll({root, QStringLiteral("every"), QStringLiteral("stop"), trace});
    QVERIFY(stepThrough(*first, trace, [](const QStringList& steps) {
        return steps.last().startsWith("link ") && steps.last().endsWith(".tmp.old");
    }));

    std::unique_ptr<QProcess> second = fixture.startUpdateAll({}, "other");
    QVERIFY(second->waitForFinished(60000));
    const QByteArray said = second->readAllStandardOutput() + second->readAllStandardError();
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QVERIFY2(second->exitCode() == 3, said.constData());
    QVERIFY2(said.contains("Another update of this program is in progress"), said.constData());
    QCOMPARE(fixture.versionIn("other"), QStringLiteral("1"));

    QVERIFY(!stepThrough(*first, trace, [](const QStringList&) { return false; }, true));
    QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(first->exitCode(), 0);
    QCOMPARE(fixture.versionIn("app"), QStringLiteral("2"));
    QCOMPARE(contentsOf(fixture.programFolder()), fixture.after);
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
