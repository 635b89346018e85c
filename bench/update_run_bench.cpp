// Update runs ("Update Selected") over a running program whose update is one large file
// (1 GiB unless the first argument gives another size in MiB; 5 rounds unless the second
// gives another number), measured from the outside, min / median / max over the rounds:
//  - the program's downtime: from the answer to the question about the running program
//    (the "user" closes it as the question is shown) to the finished message;
//  - the time from the worker's last block (the staged copy reaching its full length) to
//    the finished message;
//  - the UI thread's CPU time during the run, against the run's wall time;
//  - how often the per-file bar is painted, against the number of blocks copied.
// Offscreen; every file lives in a temporary folder that is removed afterwards.

#include "engine/UpdateWorker.h"
#include "store/RecordText.h"
#include "store/Records.h"
#include "ui/common/Prompts.h"
#include "ui/main/MainWindow.h"
#include "ui/main/TrayIcon.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <sys/wait.h>
#include <csignal>
#include <algorithm>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double threadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// Answers every prompt and notes when the last message was shown. Asked to close the
// running program, it ends it, as a user would, and notes when it had.
class TimedPrompts final : public Prompts {
public:
    Clock::time_point lastMessage;
    Clock::time_point answered;
    QString lastText;
    pid_t running = -1;

    void showMessage(const QString& text, MessageKind) override
    {
        if (text.contains(QStringLiteral("running instance")) && running > 0) {
            ::kill(running, SIGTERM);
            ::waitpid(running, nullptr, 0);
            running = -1;
            answered = Clock::now();
            return;
        }
        lastMessage = Clock::now();
        lastText = text;
    }
    bool confirm(const QString&) override { return true; }
    QString inputBox(const QString&, const QString&, const QString& initial) override { return initial; }
    QString passwordBox(const QString&, const QString&) override { return {}; }
    QString openExecutable(QWidget*) override { return {}; }
    std::optional<QString> browseForFolder(QWidget*, const QString&) override { return std::nullopt; }
    std::optional<QString> selectDirectory(QWidget*, const QString&) override { return std::nullopt; }
};

class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
        std::exit(1);
    }
}

template <typename Record>
QByteArray recordOf(const QString& name, const QString& path)
{
    Record record = zeroRecord<Record>();
    record.id = 1;
    storeText(record.name, name);
    storeText(record.path, path);
    storeText(record.version, QString::fromLatin1(std::is_same_v<Record, ProgramRecord> ? "1" : "2"));
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

// The large update: written through the page cache, then flushed, so the run copies from a
// warm cache as it would on a second look at a share.
void writeLargeFile(const QString& name, std::int64_t size)
{
    const int descriptor = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::vector<char> block(1 << 20, 'x');
    for (std::int64_t left = size; left > 0;) {
        const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
        if (::write(descriptor, block.data(), chunk) != static_cast<ssize_t>(chunk)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            std::exit(1);
        }
        left -= static_cast<std::int64_t>(chunk);
    }
    ::fsync(descriptor);
    ::close(descriptor);
}

struct Round {
    double wall = 0;     // seconds
    double cpu = 0;      // UI-thread seconds
    double downtime = 0; // ms, answer to finished message
    double afterLastBlock = -1; // ms
    int paints = 0;
};

Round runOnce(TimedPrompts& prompts, std::int64_t size)
{
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/updater-run-bench-XXXXXX"));
    const QString app = root.path() + QStringLiteral("/app/");
    const QString program = app + QStringLiteral("Big/");
    const QString updates = root.path() + QStringLiteral("/updates/");
    QDir().mkpath(program);
    QDir().mkpath(updates + QStringLiteral("Big"));
    // The installed program, running: a copy of sleep under the program's name.
    QFile::copy(QStringLiteral("/bin/sleep"), program + QStringLiteral("Big.exe"));
    const QByteArray executable = QFile::encodeName(program + QStringLiteral("Big.exe"));
    prompts.running = ::fork();
    if (prompts.running == 0) {
        ::execl(executable.constData(), "Big.exe", "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    writeLargeFile(updates + QStringLiteral("Big/Big.exe"), size);
    writeFile(app + QStringLiteral("updater.conf"), updates.toUtf8() + "\r\n");
    writeFile(app + QStringLiteral("programs.conf"), recordOf<ProgramRecord>(QStringLiteral("Big"), program));
    writeFile(updates + QStringLiteral("update.conf"), recordOf<UpdateRecord>(QStringLiteral("Big"), QStringLiteral("Big.exe")));

    MainWindow form(app + QStringLiteral("Updater"));
    form.hideAfterStartTimer->stop();
    form.show();
    form.foundUpdatesList->item(0)->setCheckState(Qt::Checked);
    PaintCounter counter;
    form.fileProgress->installEventFilter(&counter);
    QCoreApplication::processEvents();
    const int paintsBefore = counter.paints;

    // Watches, beside the run, for the staged copy reaching its full length.
    std::atomic<bool> watching{true};
    Clock::time_point lastBlock{};
    std::thread watcher([&] {
        while (watching.load()) {
            if (lastBlock == Clock::time_point{}) {
                std::error_code error;
                for (const auto& entry : std::filesystem::directory_iterator(program.toStdString(), error))
                    if (entry.path().filename() != "Big.exe" && entry.file_size(error) == static_cast<std::uintmax_t>(size))
                        lastBlock = Clock::now();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });

    const double cpuBefore = threadCpuSeconds();
    const auto start = Clock::now();
    form.updateSelectedButton->click();
    while (form.runInProgress()) // the run goes on in the event loop, to its closing message
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto end = Clock::now();
    Round round;
    round.cpu = threadCpuSeconds() - cpuBefore;
    watching = false;
    watcher.join();
    if (prompts.running > 0) {
        ::kill(prompts.running, SIGKILL);
        ::waitpid(prompts.running, nullptr, 0);
        std::fprintf(stderr, "the run did not ask about the running program\n");
        std::exit(1);
    }
    if (prompts.lastText != QStringLiteral("Update Process Finished Succesfully")) {
        std::fprintf(stderr, "the run failed: %s\n", qPrintable(prompts.lastText));
        std::exit(1);
    }
    round.wall = std::chrono::duration<double>(end - start).count();
    round.downtime = milliseconds(prompts.lastMessage - prompts.answered);
    if (lastBlock != Clock::time_point{})
        round.afterLastBlock = milliseconds(prompts.lastMessage - lastBlock);
    round.paints = counter.paints - paintsBefore;
    // The worker removes the old file after the finished message: the folder goes after it.
    while (QDir(program).entryList(QDir::Files | QDir::Hidden).size() > 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return round;
}

// "min / median / max" of one figure over the rounds.
template <typename Figure>
QString spread(const std::vector<Round>& rounds, Figure figure, int decimals)
{
    std::vector<double> values;
    for (const Round& round : rounds)
        values.push_back(figure(round));
    std::sort(values.begin(), values.end());
    return QStringLiteral("%1 / %2 / %3")
        .arg(values.front(), 0, 'f', decimals)
        .arg(values[values.size() / 2], 0, 'f', decimals)
        .arg(values.back(), 0, 'f', decimals);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::int64_t mebibytes = argc > 1 ? std::atoll(argv[1]) : 1024;
    const int roundCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::int64_t size = mebibytes << 20;

    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/updater-run-bench-XXXXXX"));
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Updater"));
    TrayIcon::assumeAvailable(true);
    TimedPrompts prompts;
    setPrompts(&prompts);

    std::vector<Round> rounds;
    for (int i = 0; i < roundCount; ++i)
        rounds.push_back(runOnce(prompts, size));
    setPrompts(nullptr);

    const double blocks = static_cast<double>((size + static_cast<std::int64_t>(KernelCopyChunk) - 1) /
                                              static_cast<std::int64_t>(KernelCopyChunk));
    std::printf("update run of %lld MiB over a running program, %d rounds, min / median / max:\n",
                static_cast<long long>(mebibytes), roundCount);
    std::printf("  wall: %s s\n", qPrintable(spread(rounds, [](const Round& r) { return r.wall; }, 2)));
    std::printf("  downtime, answer to finished message: %s ms (goal < 100 ms)\n",
                qPrintable(spread(rounds, [](const Round& r) { return r.downtime; }, 1)));
    std::printf("  last block to finished message (the question in between): %s ms\n",
                qPrintable(spread(rounds, [](const Round& r) { return r.afterLastBlock; }, 1)));
    std::printf("  UI-thread CPU / wall: %s (goal near 0)\n",
                qPrintable(spread(rounds, [](const Round& r) { return r.cpu / r.wall; }, 4)));
    std::printf("  per-file bar paints per block: %s (a human rate: tens per second at most)\n",
                qPrintable(spread(rounds, [blocks](const Round& r) { return r.paints / blocks; }, 3)));
    return 0;
}
