// The periodic check as the main window runs it, measured on the UI thread:
//   tick     a tick on an unchanged list of 100,000 published entries, against the check as
//            it was (reload, pair and rebuild the list at every tick), alternating rounds;
//            then a tick on a changed list (its reading goes to a thread of its own);
//   memory   resident memory over 500 ticks with 10,000 found entries, against 100 ticks of
//            the check as it was;
//   signed   a tick on an unchanged signed list of 100,000 entries, its publisher trusted.
// The update list is written into SERVER_FOLDER and read from READ_FOLDER (the same folder
// for a local run; the share's folder and its mount for a share).
//
//   check_tick_bench tick|memory|signed READ_FOLDER [SERVER_FOLDER] [rounds]
#include "engine/PublicationSigning.h"
#include "engine/UpdateCheck.h"
#include "store/RecordStores.h"
#include "store/RecordText.h"
#include "ui/common/Prompts.h"
#include "ui/main/FoundUpdatesListBox.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PeriodicTimer.h"
#include "ui/main/TrayIcon.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class SilentPrompts final : public Prompts {
public:
    void showMessage(const QString& text, MessageKind) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool confirm(const QString&) override { return false; }
    QString inputBox(const QString&, const QString&, const QString& initial) override { return initial; }
    QString passwordBox(const QString&, const QString&) override { return {}; }
    QString openExecutable(QWidget*) override { return {}; }
    std::optional<QString> browseForFolder(QWidget*, const QString&) override { return std::nullopt; }
    std::optional<QString> selectDirectory(QWidget*, const QString&) override { return std::nullopt; }
};

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

double threadCpuMilliseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double residentMiB()
{
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Figures {
    std::vector<double> values;
    double at(double fraction) const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1))];
    }
    void print(const char* what) const
    {
        std::printf("%-58s min %8.3f  median %8.3f  max %8.3f ms  (%zu)\n", what, at(0), at(0.5), at(1), values.size());
    }
};

// Sets the file's modification time `secondsAgo` back: old enough for its stamp to count.
void age(const QString& fileName, int secondsAgo)
{
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= secondsAgo;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, QFile::encodeName(fileName).constData(), times, 0);
}

// `published` updates, named "Program i" at version 4, and `registered` programs of the first
// names at version 3; every `everyFound`-th program's update is found.
std::vector<UpdateRecord> writeLists(const QString& appFolder, const QString& serverFolder, int published,
                                     int registered, int everyFound)
{
    std::vector<UpdateRecord> updates(static_cast<std::size_t>(published), zeroRecord<UpdateRecord>());
    for (int i = 0; i < published; ++i) {
        UpdateRecord& update = updates[static_cast<std::size_t>(i)];
        update.id = i;
        const bool found = i < registered && i % everyFound == 0;
        storeText(update.name, QStringLiteral("Program %1").arg(i));
        storeText(update.version, found ? QStringLiteral("4") : QStringLiteral("3"));
        storeText(update.path, QStringLiteral("C:\\Programs\\Program %1\\").arg(i));
    }
    std::vector<ProgramRecord> programs(static_cast<std::size_t>(registered), zeroRecord<ProgramRecord>());
    for (int i = 0; i < registered; ++i) {
        ProgramRecord& program = programs[static_cast<std::size_t>(i)];
        program.id = i;
        storeText(program.name, QStringLiteral("Program %1").arg(i));
        storeText(program.version, QStringLiteral("3"));
        storeText(program.path, QStringLiteral("/opt/program%1/").arg(i));
    }
    saveUpdateList(updates, serverFolder);
    age(serverFolder + QStringLiteral("update.conf"), 3600);
    savePrograms(programs, appFolder);
    return updates;
}

std::unique_ptr<MainWindow> startWindow(const QString& appFolder, const QString& readFolder)
{
    QFile config(appFolder + QStringLiteral("updater.conf"));
    config.open(QIODevice::WriteOnly);
    config.write(readFolder.toUtf8() + "\r\n");
    config.close();
    auto form = std::make_unique<MainWindow>(appFolder + QStringLiteral("Updater"), appFolder);
    form->hideAfterStartTimer->stop();
    form->checkTimer->setEnabled(false);
    return form;
}

// One tick as the window has it; true when it ran wholly on the UI thread.
bool tick(MainWindow& form)
{
    emit form.checkTimer->timeout();
    const bool here = form.windowState().activity() == Activity::Idle;
    while (form.windowState().activity() != Activity::Idle)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return here;
}

// The check as it was: the whole list reloaded, paired and the found list rebuilt.
void formerTick(MainWindow& form, QListWidget& list)
{
    FoundUpdatesListBox box(list);
    box.show({}); // rebuilt from nothing each time
    findUpdates(true, true, form.state().programs, form.state().updates, form.state().updateFolder, box);
}

int tickBench(const QString& appFolder, const QString& readFolder, const QString& serverFolder, int rounds)
{
    writeLists(appFolder, serverFolder, 100'000, 50, 5);
    const auto form = startWindow(appFolder, readFolder);
    QListWidget formerList;
    std::printf("tick on an unchanged list: 100,000 published entries, 50 programs, %d found, in %s\n",
                form->foundUpdatesList->count(), qPrintable(readFolder));
    tick(*form); // warm
    Figures now, before;
    int away = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < 20; ++i) {
            const auto start = Clock::now();
            away += tick(*form) ? 0 : 1;
            now.values.push_back(milliseconds(Clock::now() - start));
        }
        for (int i = 0; i < 2; ++i) {
            const auto start = Clock::now();
            formerTick(*form, formerList);
            before.values.push_back(milliseconds(Clock::now() - start));
        }
    }
    now.print("UI-thread time of a tick, unchanged list (goal < 5 ms)");
    before.print("the same tick as it was (reload, pair, rebuild)");
    std::printf("ratio of medians: %.4f; ticks that left the UI thread: %d\n", now.at(0.5) / before.at(0.5), away);

    // A changed list: the reading goes away; the UI thread starts it and takes its outcome.
    Figures changedCpu, changedWall, startCpu;
    int changedAway = 0;
    for (int round = 0; round < rounds; ++round) {
        age(serverFolder + QStringLiteral("update.conf"), 3000 - round);
        const double cpu = threadCpuMilliseconds();
        const auto start = Clock::now();
        emit form->checkTimer->timeout();
        const bool here = form->windowState().activity() == Activity::Idle;
        startCpu.values.push_back(threadCpuMilliseconds() - cpu);
        while (form->windowState().activity() != Activity::Idle)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        changedCpu.values.push_back(threadCpuMilliseconds() - cpu);
        changedWall.values.push_back(milliseconds(Clock::now() - start));
        changedAway += here ? 0 : 1;
    }
    startCpu.print("  of which starting the reading");
    changedCpu.print("UI-thread CPU of a tick on a changed list");
    changedWall.print("the check's wall time meanwhile (UI free)");
    std::printf("changed-list ticks read away from the UI thread: %d of %d\n", changedAway, rounds);
    return 0;
}

// A tick on an unchanged signed list, the client trusting its publisher: what a check costs
// once signatures are asked for (the list and its signature looked at, nothing read).
int signedBench(const QString& appFolder, const QString& readFolder, const QString& serverFolder, int rounds)
{
    const std::vector<UpdateRecord> updates = writeLists(appFolder, serverFolder, 100'000, 50, 5);
    const ed25519::KeyPair key = ed25519::generateKeyPair();
    saveListSignature(listSignatureFor(updates, serverFolder, key), serverFolder);
    age(listSignatureFileName(serverFolder), 3600);
    QFile keys(appFolder + QStringLiteral("trusted-keys"));
    keys.open(QIODevice::WriteOnly);
    keys.write(trustedKeysFileText(key.publicKey));
    keys.close();
    const auto form = startWindow(appFolder, readFolder);
    std::printf("tick on an unchanged signed list: 100,000 published entries, 50 programs, %d found, in %s\n",
                form->foundUpdatesList->count(), qPrintable(readFolder));
    tick(*form); // warm
    Figures ticks;
    int away = 0;
    for (int i = 0; i < 20 * rounds; ++i) {
        const auto start = Clock::now();
        away += tick(*form) ? 0 : 1;
        ticks.values.push_back(milliseconds(Clock::now() - start));
    }
    ticks.print("UI-thread time of a tick, unchanged signed list");
    // Found entries show that the list was accepted, not refused at every tick.
    std::printf("ticks that left the UI thread: %d of %d; %d found\n", away, 20 * rounds,
                form->foundUpdatesList->count());
    return 0;
}

int memoryBench(const QString& appFolder, const QString& readFolder, const QString& serverFolder)
{
    writeLists(appFolder, serverFolder, 10'000, 10'000, 1);
    const auto form = startWindow(appFolder, readFolder);
    std::printf("memory over ticks: 10,000 published, 10,000 programs, %d found, in %s\n",
                form->foundUpdatesList->count(), qPrintable(readFolder));
    for (int i = 0; i < 20; ++i)
        tick(*form);
    const double start = residentMiB();
    double most = start;
    Figures ticks;
    for (int i = 1; i <= 500; ++i) {
        const auto begun = Clock::now();
        tick(*form);
        ticks.values.push_back(milliseconds(Clock::now() - begun));
        most = std::max(most, residentMiB());
        if (i % 100 == 0)
            std::printf("  after %3d ticks: %8.2f MiB resident (%+.3f MiB)\n", i, residentMiB(), residentMiB() - start);
    }
    ticks.print("UI-thread time of a tick, 10,000 found");
    std::printf("resident memory over 500 ticks: %+.3f MiB at the end, %+.3f MiB at most (goal within 1 MiB)\n",
                residentMiB() - start, most - start);

    // The check as it was, on the window's own list, for comparison.
    QListWidget& list = *form->foundUpdatesList;
    for (int i = 0; i < 5; ++i)
        formerTick(*form, list);
    const double formerStart = residentMiB();
    Figures former;
    for (int i = 1; i <= 100; ++i) {
        const auto begun = Clock::now();
        formerTick(*form, list);
        former.values.push_back(milliseconds(Clock::now() - begun));
    }
    former.print("the tick as it was, 10,000 found");
    std::printf("resident memory over 100 ticks as it was: %+.3f MiB\n", residentMiB() - formerStart);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    qputenv("XDG_CONFIG_HOME", (root.path() + QStringLiteral("/config")).toUtf8());
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Updater"));
    TrayIcon::assumeAvailable(true);
    SilentPrompts prompts;
    setPrompts(&prompts);
    if (argc < 3) {
        std::fprintf(stderr, "usage: check_tick_bench tick|memory|signed READ_FOLDER [SERVER_FOLDER] [rounds]\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString readFolder = QDir(QString::fromLocal8Bit(argv[2])).absolutePath() + u'/';
    const QString serverFolder = argc > 3 ? QDir(QString::fromLocal8Bit(argv[3])).absolutePath() + u'/' : readFolder;
    const int rounds = argc > 4 ? std::max(5, std::atoi(argv[4])) : 5;
    const QString appFolder = root.path() + QStringLiteral("/app/");
    QDir().mkpath(appFolder);
    const int result = mode == QStringLiteral("memory")   ? memoryBench(appFolder, readFolder, serverFolder)
                       : mode == QStringLiteral("signed") ? signedBench(appFolder, readFolder, serverFolder, rounds)
                                                          : tickBench(appFolder, readFolder, serverFolder, rounds);
    setPrompts(nullptr);
    return result;
}
