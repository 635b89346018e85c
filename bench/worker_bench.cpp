// The update worker against the commands that do the same copy, run alternately in the
// same process with the page cache warm. Local folders by default; from an SMB share when
// UPDATER_BENCH_SHARE (the shared folder, written directly) and UPDATER_BENCH_SHARE_MOUNT
// (the same folder seen through the mount) are set, as bench/worker_bench.sh does. With
// UPDATER_BENCH_WORKER_ONLY set only the worker runs (bench/worker_against_build.sh compares
// two builds of it). The MODE-delta benchmarks time a second update, with one file changed,
// against the same update copying every file (bench/DeltaUpdateBench.h).

#include "bench/CopyBench.h"
#include "bench/DeltaUpdateBench.h"
#include "engine/WorkerWait.h"
#include "store/RecordText.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

void run(std::vector<std::string> command)
{
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 || ::waitpid(pid, &status, 0) < 0 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "command failed: %s\n", command[0].c_str());
        std::exit(1);
    }
}

struct DataSet {
    const char* name;
    int files;
    qint64 fileSize;
};

// Where the sources lie and where copies go.
struct Places {
    QString sourceRoot; // as the worker and the commands read it (the mount for a share)
    QString writeRoot;  // where the data set is written (the shared folder itself)
    QString destinationRoot;
};

// Seconds spent by one way of copying: into an empty folder (a first installation) and
// over its own previous copy (an update), each followed by a flush that is timed apart.
struct Timing {
    double fresh = 0, freshFlush = 0, replace = 0, replaceFlush = 0;
    double uiCpu = 0; // the worker's waiting thread only
    // Per round: into the empty folder and over the previous copy, each with its flush.
    std::vector<double> freshRounds, replaceRounds;
};

void copySet(benchmark::State& state, const DataSet& set, const Places& places)
{
    const bool workerOnly = qEnvironmentVariableIsSet("UPDATER_BENCH_WORKER_ONLY");
    const bool withDd = set.files == 1 && !workerOnly; // the cost of the block size itself
    const QString name = QString::fromLatin1(set.name);
    writeFiles(places.writeRoot + '/' + name, set.files, set.fileSize);
    const QString source = places.sourceRoot + '/' + name;
    const QString workerCopy = places.destinationRoot + "/worker/" + name;
    const QString ddCopy = places.destinationRoot + "/dd";
    const QString cpCopy = places.destinationRoot + "/cp";

    std::vector<ProgramRecord> programs(1, zeroRecord<ProgramRecord>());
    storeText(programs[0].name, name);
    storeText(programs[0].path, workerCopy + '/');
    storeText(programs[0].version, QStringLiteral("1"));
    UpdateRecord update = zeroRecord<UpdateRecord>();
    storeText(update.name, name);
    storeText(update.version, QStringLiteral("2"));
    update.complete = 1;
    const QString updateFolder = places.sourceRoot + '/';
    std::atomic<bool> workerDone{true};
    WorkerContext context(programs, updateFolder, workerDone);

    Timing warmUpTiming; // fills the page cache with the sources
    // Each copies once into an emptied folder, then once more over that copy.
    auto measure = [&](const QString& folder, Timing& timing, auto copy) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        flush(places.destinationRoot);
        for (double* spent : {&timing.fresh, &timing.replace}) {
            const auto start = Clock::now();
            const Clock::time_point end = copy(); // for the worker: its outcome, not the removal of the old files
            const double copied = std::chrono::duration<double>(end - start).count();
            const double flushed = flush(folder);
            *spent += copied;
            *(spent == &timing.fresh ? &timing.freshFlush : &timing.replaceFlush) += flushed;
            // The worker has flushed before its renames; a command's copy counts with its flush.
            const bool isWorker = folder == workerCopy;
            (spent == &timing.fresh ? timing.freshRounds : timing.replaceRounds)
                .push_back(isWorker ? copied : copied + flushed);
        }
    };
    auto worker = [&](Timing& timing) {
        measure(workerCopy, timing, [&] {
            const double cpu = threadCpuSeconds();
            if (!runWorkerAndWait(update, context, [](const CopyProgress& progress) { barValues(progress); })) {
                std::fprintf(stderr, "worker failed: %s\n", qPrintable(context.failure));
                std::exit(1);
            }
            timing.uiCpu += threadCpuSeconds() - cpu;
            return context.handedBack;
        });
    };
    auto dd = [&](Timing& timing) {
        measure(ddCopy, timing, [&] {
            run({"dd", "if=" + (source + "/Big.exe").toStdString(), "of=" + (ddCopy + "/Big.exe").toStdString(),
                 "bs=1M", "status=none"});
            return Clock::now();
        });
    };
    auto cp = [&](Timing& timing) {
        measure(cpCopy, timing, [&] {
            run({"cp", "-r", "-T", source.toStdString(), cpCopy.toStdString()}); // over the previous copy, not into it
            return Clock::now();
        });
    };

    worker(warmUpTiming);
    const double loadBefore = loadAverage();

    Timing byWorker, byCp, byDd;
    int rounds = 0;
    for (auto _ : state) {
        const double before = byWorker.fresh + byWorker.replace;
        if (workerOnly) {
            worker(byWorker);
        } else if (rounds % 2 == 0) {
            worker(byWorker);
            cp(byCp);
            if (withDd)
                dd(byDd);
        } else {
            if (withDd)
                dd(byDd);
            cp(byCp);
            worker(byWorker);
        }
        state.SetIterationTime(byWorker.fresh + byWorker.replace - before);
        ++rounds;
    }

    state.counters["worker_fresh_s"] = byWorker.fresh / rounds;
    state.counters["worker_replace_s"] = byWorker.replace / rounds;
    if (workerOnly) {
        QDir(places.writeRoot + '/' + name).removeRecursively();
        QDir(places.destinationRoot).removeRecursively();
        return;
    }
    state.counters["vs_cp"] = byWorker.replace / byCp.replace;
    state.counters["ui_cpu_ms"] = 1000 * byWorker.uiCpu / rounds;
    std::printf("%s, %d rounds alternating, load average %.2f before, %.2f after; mean of the rounds\n", set.name,
                rounds, loadBefore, loadAverage());
    const std::pair<const char*, Timing*> ways[] = {{"worker", &byWorker}, {"cp -r", &byCp}, {"dd bs=1M", &byDd}};
    for (const auto& [label, timing] : ways) {
        if (timing == &byDd && !withDd)
            continue;
        std::printf("  %-10s  into empty folder %8.3f s +flush %7.3f s | over previous copy %8.3f s +flush %7.3f s\n",
                    label, timing->fresh / rounds, timing->freshFlush / rounds, timing->replace / rounds,
                    timing->replaceFlush / rounds);
    }
    std::printf("  per round, worker / (command + one sync), min / median / max:\n");
    for (const auto& [label, timing] : ways) {
        if (timing == &byWorker || (timing == &byDd && !withDd))
            continue;
        std::printf("  worker / %-10s  into empty folder", label);
        printRatios(byWorker.freshRounds, timing->freshRounds);
        std::printf(" | over previous copy");
        printRatios(byWorker.replaceRounds, timing->replaceRounds);
        std::printf("\n");
    }
    const double waited = byWorker.fresh + byWorker.replace;
    std::printf("  UI thread CPU while waiting: %.1f ms per round, %.3f%% of the wait\n", 1000 * byWorker.uiCpu / rounds,
                100 * byWorker.uiCpu / waited);
    std::fflush(stdout);
    QDir(places.writeRoot + '/' + name).removeRecursively();
    QDir(places.destinationRoot).removeRecursively();
}

QString environmentPath(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

void registerSets(const QString& mode, const std::vector<DataSet>& sets, int rounds)
{
    for (const DataSet& set : sets) {
        benchmark::RegisterBenchmark((mode + "/" + set.name).toStdString().c_str(),
                                     [set, mode](benchmark::State& state) {
                                         QTemporaryDir destination(QDir::tempPath() + "/updater-bench-XXXXXX");
                                         Places places;
                                         places.destinationRoot = destination.path();
                                         if (mode == "share") {
                                             places.writeRoot = environmentPath("UPDATER_BENCH_SHARE");
                                             places.sourceRoot = environmentPath("UPDATER_BENCH_SHARE_MOUNT");
                                         } else {
                                             places.writeRoot = places.sourceRoot = destination.path() + "/updates";
                                             places.destinationRoot = destination.path() + "/copies";
                                         }
                                         copySet(state, set, places);
                                     })
            ->Iterations(rounds)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("Ratios are the worker's time over the command's; \"+flush\" adds one syncfs of the copy, as the "
                "worker makes before it renames.\n");
    if (qEnvironmentVariableIsSet("UPDATER_BENCH_SHARE_MOUNT")) {
        registerSets("share", {{"large-200MiB", 1, 200LL << 20}, {"2000-files-64KiB", 2000, 64 << 10},
                               {"20000-files-4KiB", 20000, 4 << 10}},
                     5);
        registerDeltaSets("share", 5);
    } else {
        registerSets("local", {{"large-1GiB", 1, 1LL << 30}, {"2000-files-64KiB", 2000, 64 << 10},
                               {"20000-files-4KiB", 20000, 4 << 10}},
                     5);
        registerDeltaSets("local", 5);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
