#include "bench/DeltaUpdateBench.h"

#include "bench/CopyBench.h"
#include "engine/PublicationManifest.h"
#include "engine/Sha256.h"
#include "engine/WorkerWait.h"
#include "store/RecordText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct DeltaSet {
    const char* name;
    int files;
    qint64 fileSize;   // of each file but the one that changes
    qint64 changeSize; // of the file that changes between updates
};

struct Places {
    QString sourceRoot, writeRoot, destinationRoot;
};

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The data set as an export leaves it: the files, and the manifest beside the list.
class Publication {
public:
    Publication(const QString& updateFolder, const DeltaSet& set)
        : updateFolder_(updateFolder), folder_(updateFolder + set.name), set_(set)
    {
        writeFiles(folder_, set.files - 1, set.fileSize);
        files_ = &manifest_.addProgram(set.name);
        for (const QString& name : QDir(folder_).entryList(QDir::Files))
            add(name);
        change(0);
    }
    // The file that changes gets other bytes of its size, and the manifest is exported again.
    void change(int round)
    {
        QByteArray bytes(static_cast<qsizetype>(set_.changeSize), Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 31 + round * 17) >> 3);
        QFile file(folder_ + "/changing.dll");
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        file.close();
        files_->erase("changing.dll");
        add(QStringLiteral("changing.dll"));
        QFile manifest(updateFolder_ + publishedManifestName());
        manifest.open(QIODevice::WriteOnly | QIODevice::Truncate);
        manifest.write(manifest_.toText());
    }
    QString folder() const { return folder_; }

private:
    void add(const QString& name)
    {
        const QByteArray bytes = contentOf(folder_ + '/' + name);
        PublicationManifest::addFile(*files_, name.toUtf8(), {bytes.size(), Sha256::of(bytes)});
    }

    QString updateFolder_, folder_;
    DeltaSet set_;
    PublicationManifest manifest_;
    PublicationManifest::Files* files_ = nullptr;
};

struct Update {
    std::vector<ProgramRecord> programs;
    UpdateRecord update;
    std::atomic<bool> done{true};
    const QString updateFolder; // the context keeps a reference to it
    WorkerContext context;

    Update(const QString& name, const QString& updateFolder, const QString& programFolder, const QString& settings)
        : programs(1, zeroRecord<ProgramRecord>()), update(zeroRecord<UpdateRecord>()), updateFolder(updateFolder),
          context(programs, this->updateFolder, done)
    {
        storeText(programs[0].name, name);
        storeText(programs[0].path, programFolder + '/');
        storeText(programs[0].version, QStringLiteral("1"));
        storeText(update.name, name);
        storeText(update.version, QStringLiteral("2"));
        update.complete = 1;
        context.settingsFolder = settings;
    }
    // Seconds until the outcome; the bytes moved are in context.movedBytes.
    double apply()
    {
        const auto start = Clock::now();
        if (!runWorkerAndWait(update, context)) {
            std::fprintf(stderr, "worker failed: %s\n", qPrintable(context.failure));
            std::exit(1);
        }
        return std::chrono::duration<double>(context.handedBack - start).count();
    }
};

void cpOver(const QString& source, const QString& copy)
{
    const QByteArray command = "cp -r -T '" + QFile::encodeName(source) + "' '" + QFile::encodeName(copy) + "'";
    if (std::system(command.constData()) != 0) {
        std::fprintf(stderr, "cp failed\n");
        std::exit(1);
    }
}

void runDelta(benchmark::State& state, const DeltaSet& set, const Places& places)
{
    Publication publication(places.writeRoot + '/', set);
    const QString source = places.sourceRoot + '/' + set.name;
    const QString settings = places.destinationRoot + "/settings/";
    QDir().mkpath(settings);
    Update delta(set.name, places.sourceRoot + '/', places.destinationRoot + "/delta", settings);
    Update full(set.name, places.sourceRoot + '/', places.destinationRoot + "/full", QString());
    const QString cpCopy = places.destinationRoot + "/cp";
    QDir().mkpath(places.destinationRoot + "/delta");
    QDir().mkpath(places.destinationRoot + "/full");
    // The first installation of each, untimed. Updates come days apart: a file written
    // within the two seconds before it was recorded is hashed at the next update instead of
    // being taken by its time, so once those have passed one more update, untimed, hashes
    // them and records their times.
    delta.apply();
    full.apply();
    cpOver(source, cpCopy);
    flush(places.destinationRoot);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    delta.apply();

    std::vector<double> deltaTimes, fullTimes, cpTimes;
    qint64 moved = 0, total = 0, fullMoved = 0;
    int round = 0;
    for (auto _ : state) {
        publication.change(++round);
        flush(places.writeRoot);
        double deltaTime = 0, fullTime = 0, cpTime = 0;
        const auto timeCp = [&] {
            const auto start = Clock::now();
            cpOver(source, cpCopy);
            const double copied = std::chrono::duration<double>(Clock::now() - start).count();
            cpTime = copied + flush(cpCopy);
        };
        // Alternating, so that neither profits from the other's warm cache more often.
        if (round % 2 == 1) {
            deltaTime = delta.apply();
            fullTime = full.apply();
            timeCp();
        } else {
            timeCp();
            fullTime = full.apply();
            deltaTime = delta.apply();
        }
        deltaTimes.push_back(deltaTime);
        fullTimes.push_back(fullTime);
        cpTimes.push_back(cpTime);
        moved += delta.context.movedBytes;
        total += delta.context.updateBytes;
        fullMoved += full.context.movedBytes;
        state.SetIterationTime(deltaTime);
    }
    double deltaSum = 0, fullSum = 0, cpSum = 0;
    for (std::size_t i = 0; i < deltaTimes.size(); ++i) {
        deltaSum += deltaTimes[i];
        fullSum += fullTimes[i];
        cpSum += cpTimes[i];
    }
    state.counters["delta_s"] = deltaSum / round;
    state.counters["full_s"] = fullSum / round;
    state.counters["vs_full"] = deltaSum / fullSum;
    state.counters["vs_cp"] = deltaSum / cpSum;
    std::printf("%s, %d rounds alternating, load average %.2f; one %lld-byte file changed per round\n", set.name,
                round, loadAverage(), static_cast<long long>(set.changeSize));
    std::printf("  second update with the record  %8.3f s, read from the update folder %.1f MiB of %.1f MiB\n",
                deltaSum / round, double(moved) / round / (1 << 20), double(total) / round / (1 << 20));
    std::printf("  the same update copying all    %8.3f s, read %.1f MiB\n", fullSum / round,
                double(fullMoved) / round / (1 << 20));
    std::printf("  cp -r over the copy + sync     %8.3f s\n", cpSum / round);
    std::printf("  per round, with the record / copying all:");
    printRatios(deltaTimes, fullTimes);
    std::printf("\n  per round, with the record / cp -r + sync:");
    printRatios(deltaTimes, cpTimes);
    std::printf("\n");
    std::fflush(stdout);
    QDir(publication.folder()).removeRecursively();
    QFile::remove(places.writeRoot + '/' + publishedManifestName());
}

} // namespace

void registerDeltaSets(const QString& mode, int rounds)
{
    const std::vector<DeltaSet> sets{{"41-files-200MiB", 41, (199LL << 20) / 40, 1LL << 20},
                                     {"20000-files-4KiB", 20000, 4 << 10, 4 << 10}};
    for (const DeltaSet& set : sets) {
        benchmark::RegisterBenchmark((mode + "-delta/" + set.name).toStdString().c_str(),
                                     [set, mode](benchmark::State& state) {
                                         QTemporaryDir work(QDir::tempPath() + "/updater-bench-XXXXXX");
                                         Places places;
                                         if (mode == "share") {
                                             places.writeRoot = qEnvironmentVariable("UPDATER_BENCH_SHARE");
                                             places.sourceRoot = qEnvironmentVariable("UPDATER_BENCH_SHARE_MOUNT");
                                         } else {
                                             places.writeRoot = places.sourceRoot = work.path() + "/updates";
                                         }
                                         places.destinationRoot = work.path() + "/copies";
                                         runDelta(state, set, places);
                                     })
            ->Iterations(rounds)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}
