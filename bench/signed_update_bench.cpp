// Hashing while copying: the update worker applying an update signed by a trusted key (every
// file hashed on a second thread, a block behind the copy, and held against the signed
// manifest before the swap) against the same update unsigned, run alternately in the same
// process with the page cache warm. Local folders by default; from an SMB share when
// UPDATER_BENCH_SHARE (the shared folder, written directly) and UPDATER_BENCH_SHARE_MOUNT
// (the same folder through the mount) are set, as bench/signed_update_bench.sh does.
// UPDATER_BENCH_ROUNDS sets the number of rounds (5).

#include "bench/CopyBench.h"
#include "engine/Ed25519.h"
#include "engine/PublicationSigning.h"
#include "engine/WorkerWait.h"
#include "store/RecordStores.h"
#include "store/RecordText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct DataSet {
    const char* name;
    qint64 size; // one file
};

struct Places {
    QString sourceRoot; // the update folder as the worker reads it (the mount for a share)
    QString writeRoot;  // the same folder, where the data set is written
    QString destinationRoot;
};

// One way of applying the update: its program folder, its list and what it took per round.
struct Way {
    Way(const QString& name, const QString& folder, const QString& updateFolder)
        : programs(1, zeroRecord<ProgramRecord>()), context(programs, updateFolder, done)
    {
        storeText(programs[0].name, name);
        storeText(programs[0].path, folder + '/');
        QDir().mkpath(folder);
    }

    double apply(const UpdateRecord& update)
    {
        storeText(programs[0].version, QStringLiteral("1"));
        const auto start = Clock::now();
        const double cpu = processCpuSeconds();
        if (!runWorkerAndWait(update, context)) {
            std::fprintf(stderr, "the update failed: %s\n", qPrintable(context.failure));
            std::exit(1);
        }
        // Up to the outcome: the old files are removed after it, while the program already runs.
        const double spent = std::chrono::duration<double>(context.handedBack - start).count();
        cpuSeconds += processCpuSeconds() - cpu;
        rounds.push_back(spent);
        return spent;
    }

    std::vector<ProgramRecord> programs;
    std::atomic<bool> done{true};
    WorkerContext context;
    std::vector<double> rounds;
    double cpuSeconds = 0;
};

double mean(const std::vector<double>& values)
{
    double sum = 0;
    for (double value : values)
        sum += value;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

void compare(benchmark::State& state, const DataSet& set, const Places& places, const char* goal)
{
    const QString name = QString::fromLatin1(set.name);
    writeFiles(places.writeRoot + '/' + name, 1, set.size);
    UpdateRecord update = zeroRecord<UpdateRecord>();
    update.id = 1;
    storeText(update.name, name);
    storeText(update.version, QStringLiteral("2"));
    update.complete = 1;
    const std::vector<UpdateRecord> updates{update};
    const ed25519::KeyPair key = ed25519::generateKeyPair();
    const QString written = places.writeRoot + '/';
    saveUpdateList(updates, written);
    saveListSignature(listSignatureFor(updates, written, key), written);

    const QString updateFolder = places.sourceRoot + '/';
    Way unsigned_(name, places.destinationRoot + "/unsigned", updateFolder);
    Way signed_(name, places.destinationRoot + "/signed", updateFolder);
    signed_.context.trusted.keys = {key.publicKey};
    signed_.context.trusted.required = true;

    // Fills the page cache with the source and gives each way a previous copy to replace.
    for (Way* way : {&unsigned_, &signed_}) {
        way->apply(update);
        way->rounds.clear();
        way->cpuSeconds = 0;
    }
    const double loadBefore = loadAverage();
    int round = 0;
    for (auto _ : state) {
        Way* order[2] = {&unsigned_, &signed_};
        if (round++ % 2 == 1)
            std::swap(order[0], order[1]);
        for (Way* way : order) {
            flush(places.destinationRoot);
            way->apply(update);
        }
        state.SetIterationTime(signed_.rounds.back());
    }

    const double mebibytes = static_cast<double>(set.size) / (1 << 20);
    std::printf("%s, %d rounds alternating, load average %.2f before, %.2f after\n", set.name, round, loadBefore,
                loadAverage());
    const std::pair<const char*, Way*> ways[] = {{"unsigned", &unsigned_}, {"signed", &signed_}};
    for (const auto& [label, way] : ways) {
        const auto [fastest, slowest] = std::minmax_element(way->rounds.begin(), way->rounds.end());
        std::printf("  %-8s  mean %7.3f s (%6.0f MiB/s), fastest %7.3f s, slowest %7.3f s; process CPU %6.3f s a round\n",
                    label, mean(way->rounds), mebibytes / mean(way->rounds), *fastest, *slowest,
                    way->cpuSeconds / round);
    }
    std::printf("  signed / unsigned per round, min / median / max:");
    printRatios(signed_.rounds, unsigned_.rounds);
    std::printf("  (%s)\n", goal);
    std::fflush(stdout);
    state.counters["signed_s"] = mean(signed_.rounds);
    state.counters["unsigned_s"] = mean(unsigned_.rounds);
    QDir(places.writeRoot + '/' + name).removeRecursively();
    for (const char* file : {"update.conf", "update.sig"})
        QFile::remove(places.writeRoot + '/' + file);
}

QString environmentPath(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    const bool share = qEnvironmentVariableIsSet("UPDATER_BENCH_SHARE_MOUNT");
    const DataSet set = share ? DataSet{"large-200MiB", 200LL << 20} : DataSet{"large-1GiB", 1LL << 30};
    bool given = false;
    const int asked = qEnvironmentVariableIntValue("UPDATER_BENCH_ROUNDS", &given);
    const int rounds = given && asked > 0 ? asked : 5;
    const char* goal = share ? "goal: at most 1.05x" : "bounded by hashing on one core; reported";
    benchmark::RegisterBenchmark((QString::fromLatin1(share ? "share/" : "local/") + set.name).toStdString().c_str(),
                                 [set, share, goal](benchmark::State& state) {
                                     QTemporaryDir scratch(QDir::tempPath() + "/updater-bench-XXXXXX");
                                     Places places;
                                     places.destinationRoot = scratch.path() + "/copies";
                                     if (share) {
                                         places.writeRoot = environmentPath("UPDATER_BENCH_SHARE");
                                         places.sourceRoot = environmentPath("UPDATER_BENCH_SHARE_MOUNT");
                                     } else {
                                         places.writeRoot = places.sourceRoot = scratch.path() + "/updates";
                                     }
                                     compare(state, set, places, goal);
                                 })
        ->Iterations(rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
