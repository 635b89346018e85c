/*
 * Measures the second update of a program after a first, with the record of what the first
 * installed at hand, against the same worker copying every file, against the worker reading a
 * mirror whose manifest has no block lists, and against `cp -r` plus one sync. Publication writes
 * a data set into the update folder and re-exports its manifest, block lists and hard-linked
 * mirror at each change. Update pairs a program record and an update record with a WorkerContext
 * and times one worker run. runDelta installs each target once, waits for file times to settle,
 * then changes the publication every round and applies all four in alternating order.
 * registerDeltaSets registers one benchmark per data set, timed manually by the delta run alone.
 */
#include "bench/DeltaUpdateBench.h"

#include "bench/CopyBench.h"
#include "engine/BlockListPublishing.h"
#include "engine/ManifestBuilder.h"
#include "engine/PublicationManifest.h"
#include "engine/PublicationSigning.h"
#include "engine/Sha256.h"
#include "engine/WorkerWait.h"
#include "store/RecordText.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How the published files change between two updates.
enum class Shape {
    Replaced,          // the changing file gets other bytes throughout
    ChangedInPlace,    // 1 MiB in the middle of the changing file gets other bytes
    InsertedNearStart, // 1 KiB is inserted 100 KiB into the changing file
    AllNew,            // every file gets other bytes throughout
};

// The set's total size is (files - 1) * fileSize + changeSize: for the first set, 40 files of 199
// MiB / 40 (about 4.98 MiB each) plus a 1 MiB changing file make 200 MiB.
struct DeltaSet {
    const char* name;
    int files;
    qint64 fileSize;   // of each file but the one that changes
    qint64 changeSize; // of the file that changes between updates
    Shape shape = Shape::Replaced;
};

// Bytes without repeats, as compiled programs and packed data are to a chunker.
QByteArray noise(qsizetype size, quint64 seed)
{
    // Each byte is the top 8 bits of a 64-bit state stepped by a fixed multiply-and-add, so the
    // same seed always yields the same bytes and rounds can be reproduced.
    QByteArray bytes(size, Qt::Uninitialized);
    quint64 state = seed * 0x9E3779B97F4A7C15ull + 1;
    auto* words = reinterpret_cast<unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        words[i] = static_cast<unsigned char>(state >> 56);
    }
    return bytes;
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

// sourceRoot is where the workers read the update folder and writeRoot where the bench writes it;
// in local mode both are the same path. destinationRoot holds the installed copies and the
// settings folders.
struct Places {
    QString sourceRoot, writeRoot, destinationRoot;
};

// The data set as an export leaves it: the files, the manifest beside the list, and the
// block lists of the large files.
class Publication {
public:
    Publication(const QString& updateFolder, const DeltaSet& set)
        : updateFolder_(updateFolder), folder_(updateFolder + set.name), set_(set)
    {
        QDir().mkpath(folder_);
        // Only the Replaced shape uses writeFiles' repeating block pattern for the unchanging
        // files; the other shapes give each file its own noise, seeded 1, 2 and on, so no two
        // files share chunks.
        if (set.shape == Shape::Replaced)
            writeFiles(folder_, set.files - 1, set.fileSize);
        else
            for (int i = 0; i < set.files - 1; ++i)
                writeBytes(fileName(i), noise(set.fileSize, quint64(i) + 1));
        // Seed 99 gives the round-0 bytes of the changing file; for Replaced and AllNew, change(0)
        // overwrites them right away.
        changing_ = noise(set.changeSize, 99);
        change(0);
    }
    // The files change as the set says, and the list is exported again.
    void change(int round)
    {
        switch (set_.shape) {
        case Shape::Replaced:
            // The whole file is recomputed from the round number, so consecutive rounds differ
            // almost everywhere in the file.
            changing_.resize(static_cast<qsizetype>(set_.changeSize));
            for (qsizetype i = 0; i < changing_.size(); ++i)
                changing_[i] = static_cast<char>((i * 31 + round * 17) >> 3);
            break;
        case Shape::ChangedInPlace:
            if (round > 0)
                changing_.replace(changing_.size() / 2, 1 << 20, noise(1 << 20, quint64(round) + 1000));
            break;
        case Shape::InsertedNearStart:
            if (round > 0)
                changing_.insert(100 << 10, noise(1 << 10, quint64(round) + 1000));
            break;
        case Shape::AllNew:
            if (round > 0)
                for (int i = 0; i < set_.files - 1; ++i)
                    writeBytes(fileName(i), noise(set_.fileSize, quint64(round) * 1000 + quint64(i)));
            changing_ = noise(set_.changeSize, quint64(round) * 1000 + 999);
            break;
        }
        writeBytes(folder_ + "/changing.dll", changing_);
        const std::vector<UpdateRecord> updates{publishedUpdate()};
        BlockLists lists;
        // Only buildManifest with block lists is timed; exportSeconds_ and exports_ include round
        // 0, which the constructor's call runs.
        const auto start = Clock::now();
        const PublicationManifest manifest = buildManifest(updateFolder_, updates, &lists);
        exportSeconds_ += std::chrono::duration<double>(Clock::now() - start).count();
        ++exports_;
        // The block lists and the manifest are saved first, then removeStaleBlockLists is run
        // against the new manifest.
        saveBlockLists(lists, updateFolder_);
        savePublishedManifest(manifest, updateFolder_);
        removeStaleBlockLists(manifest, updateFolder_);
        manifestBytes_ = manifest.toText().size();
        // The mirror is rebuilt at every change, so the update without block lists reads the same
        // bytes as the delta update.
        mirrorWithoutBlockLists(manifest);
        changingListBytes_ = 0;
        // The changing file's block list is the one keyed by the SHA-256 of its current bytes;
        // when no list carries that digest, the size stays 0.
        for (const auto& [digest, text] : lists)
            if (digest == Sha256::of(changing_))
                changingListBytes_ = text.size();
    }
    QString folder() const { return folder_; }
    qint64 manifestBytes() const { return manifestBytes_; }
    qint64 changingListBytes() const { return changingListBytes_; }

    // Seconds per GiB an export takes to hash the set, without block lists and with them.
    std::pair<double, double> exportCost() const
    {
        // Only files directly in the set's folder count. For a 200 MiB set gib is about 0.195, so
        // 0.5 s of hashing reports about 2.56 s/GiB.
        qint64 bytes = 0;
        for (const QFileInfo& file : QDir(folder_).entryInfoList(QDir::Files))
            bytes += file.size();
        const double gib = double(bytes) / double(1 << 30);
        const auto start = Clock::now();
        // The plain figure is a single untimed-before, timed-now build without block lists; the
        // second figure averages every export that made block lists.
        buildManifest(updateFolder_, {publishedUpdate()});
        const double plain = std::chrono::duration<double>(Clock::now() - start).count();
        return {plain / gib, exportSeconds_ / exports_ / gib};
    }

    // The same publication as an export before block lists wrote it, its files linked: the
    // update with the record as it was.
    static QString mirrorName() { return QStringLiteral("whole/"); }

private:
    void mirrorWithoutBlockLists(const PublicationManifest& manifest) const
    {
        const QString mirror = updateFolder_ + mirrorName();
        // The mirror is emptied and rebuilt from hard links, so no file data is copied, and its
        // manifest keeps every program but the block lists entry.
        QDir(mirror).removeRecursively();
        QDir().mkpath(mirror + set_.name);
        for (const QString& name : QDir(folder_).entryList(QDir::Files))
            std::filesystem::create_hard_link(QFile::encodeName(folder_ + '/' + name).toStdString(),
                                              QFile::encodeName(mirror + set_.name + '/' + name).toStdString());
        PublicationManifest plain;
        for (const auto& [program, files] : manifest.programs())
            if (program != blockListsName())
                plain.addProgram(program) = files;
        savePublishedManifest(plain, mirror);
    }
    QString fileName(int index) const { return QStringLiteral("%1/file%2.dll").arg(folder_).arg(index, 5, 10, QLatin1Char('0')); }
    UpdateRecord publishedUpdate() const
    {
        UpdateRecord update = zeroRecord<UpdateRecord>();
        storeText(update.name, QString::fromLatin1(set_.name));
        storeText(update.version, QStringLiteral("2"));
        update.complete = 1;
        return update;
    }

    QString updateFolder_, folder_;
    DeltaSet set_;
    QByteArray changing_;
    double exportSeconds_ = 0;
    int exports_ = 0;
    qint64 manifestBytes_ = 0, changingListBytes_ = 0;
};

// Members are initialised in declaration order, so programs, done and updateFolder exist before
// the context is built from them.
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
        // Version 1 registered against version 2 published, so every run of the worker treats the
        // program as one to update into this destination folder.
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
        // Timed up to context.handedBack rather than the return of runWorkerAndWait, so whatever
        // follows the hand-back is not counted.
        return std::chrono::duration<double>(context.handedBack - start).count();
    }
};

void cpOver(const QString& source, const QString& copy)
{
    // -T copies the source's contents onto the copy folder itself instead of into a subfolder of
    // it; the paths are quoted for the shell.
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
    // The full update gets an empty settings folder, so it has no record of the first installation
    // and copies every file.
    Update full(set.name, places.sourceRoot + '/', places.destinationRoot + "/full", QString());
    const QString wholeSettings = places.destinationRoot + "/whole-settings/";
    QDir().mkpath(wholeSettings);
    // The whole update reads the mirror under sourceRoot, which in share mode is the mount path
    // with the mirror's name appended.
    Update whole(set.name, places.sourceRoot + '/' + Publication::mirrorName(), places.destinationRoot + "/whole",
                 wholeSettings);
    QDir().mkpath(places.destinationRoot + "/whole");
    const QString cpCopy = places.destinationRoot + "/cp";
    QDir().mkpath(places.destinationRoot + "/delta");
    QDir().mkpath(places.destinationRoot + "/full");
    // The first installation of each, untimed. Updates come days apart: a file written
    // within the two seconds before it was recorded is hashed at the next update instead of
    // being taken by its time, so once those have passed one more update, untimed, hashes
    // them and records their times.
    delta.apply();
    whole.apply();
    full.apply();
    cpOver(source, cpCopy);
    // Flushed so that the first copies are on disk before the wait; 2.1 s clears the two-second
    // window.
    flush(places.destinationRoot);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    delta.apply();
    whole.apply();

    std::vector<double> deltaTimes, fullTimes, cpTimes, wholeTimes;
    qint64 moved = 0, total = 0, fullMoved = 0;
    int round = 0;
    for (auto _ : state) {
        publication.change(++round);
        // The publication's writes are flushed before timing, so they do not count against
        // whichever run comes first.
        flush(places.writeRoot);
        double deltaTime = 0, fullTime = 0, cpTime = 0, wholeTime = 0;
        const auto timeCp = [&] {
            const auto start = Clock::now();
            cpOver(source, cpCopy);
            const double copied = std::chrono::duration<double>(Clock::now() - start).count();
            // The cp time includes one syncfs of its copy, matching the flush the worker makes
            // before its renames.
            cpTime = copied + flush(cpCopy);
        };
        // Alternating, so that neither profits from the other's warm cache more often.
        if (round % 2 == 1) {
            deltaTime = delta.apply();
            wholeTime = whole.apply();
            fullTime = full.apply();
            timeCp();
        } else {
            timeCp();
            fullTime = full.apply();
            wholeTime = whole.apply();
            deltaTime = delta.apply();
        }
        deltaTimes.push_back(deltaTime);
        fullTimes.push_back(fullTime);
        wholeTimes.push_back(wholeTime);
        cpTimes.push_back(cpTime);
        moved += delta.context.movedBytes;
        total += delta.context.updateBytes;
        fullMoved += full.context.movedBytes;
        // Only the delta time goes to the library; the other three go to the counters and the
        // printout.
        state.SetIterationTime(deltaTime);
    }
    double deltaSum = 0, fullSum = 0, cpSum = 0, wholeSum = 0;
    for (std::size_t i = 0; i < deltaTimes.size(); ++i) {
        deltaSum += deltaTimes[i];
        fullSum += fullTimes[i];
        wholeSum += wholeTimes[i];
        cpSum += cpTimes[i];
    }
    // The vs_ counters divide sums, so long rounds weigh more than in the per-round min/median/max
    // printed below: delta 1 s and 3 s against full 2 s and 2 s give vs_full 1.0, but per-round
    // ratios of 0.5 and 1.5.
    state.counters["delta_s"] = deltaSum / round;
    state.counters["full_s"] = fullSum / round;
    state.counters["vs_full"] = deltaSum / fullSum;
    state.counters["vs_whole"] = deltaSum / wholeSum;
    state.counters["vs_cp"] = deltaSum / cpSum;
    // Indexed by the Shape value, so these lines must stay in the enum's order.
    static const char* const shapes[] = {"one %lld-byte file replaced", "1 MiB changed in the middle of a %lld-byte file",
                                         "1 KiB inserted near the start of a %lld-byte file",
                                         "every file replaced (the changing one %lld bytes)"};
    std::printf("%s, %d rounds alternating, load average %.2f; per round ", set.name, round, loadAverage());
    std::printf(shapes[int(set.shape)], static_cast<long long>(set.changeSize));
    std::printf("\n  manifest %lld bytes, block list of the changing file %lld bytes\n",
                static_cast<long long>(publication.manifestBytes()),
                static_cast<long long>(publication.changingListBytes()));
    std::printf("  second update with the record  %8.3f s, read from the update folder %.1f MiB of %.1f MiB\n",
                deltaSum / round, double(moved) / round / (1 << 20), double(total) / round / (1 << 20));
    std::printf("  the same without block lists   %8.3f s\n", wholeSum / round);
    std::printf("  the same update copying all    %8.3f s, read %.1f MiB\n", fullSum / round,
                double(fullMoved) / round / (1 << 20));
    std::printf("  cp -r over the copy + sync     %8.3f s\n", cpSum / round);
    const auto [plainCost, listCost] = publication.exportCost();
    std::printf("  export: hashing %.2f s/GiB, hashing and block lists %.2f s/GiB\n", plainCost, listCost);
    std::printf("  per round, with the record / copying all:");
    printRatios(deltaTimes, fullTimes);
    std::printf("\n  per round, with the record / without block lists:");
    printRatios(deltaTimes, wholeTimes);
    std::printf("\n  per round, with the record / cp -r + sync:");
    printRatios(deltaTimes, cpTimes);
    std::printf("\n");
    std::fflush(stdout);
    // In share mode writeRoot outlives the run, so the set's files, manifest, block lists and
    // mirror are removed for the next set.
    QDir(publication.folder()).removeRecursively();
    QFile::remove(places.writeRoot + '/' + publishedManifestName());
    QDir(places.writeRoot + '/' + QString::fromLatin1(blockListsName())).removeRecursively();
    QDir(places.writeRoot + '/' + Publication::mirrorName()).removeRecursively();
}

} // namespace

void registerDeltaSets(const QString& mode, int rounds)
{
    // The single-file set has files 1 and fileSize 0, so no other files are written and only the
    // 100 MiB changing file exists.
    const std::vector<DeltaSet> sets{
        {"41-files-200MiB", 41, (199LL << 20) / 40, 1LL << 20},
        {"20000-files-4KiB", 20000, 4 << 10, 4 << 10},
        {"41-files-200MiB-1MiB-in-20MiB", 41, (180LL << 20) / 40, 20LL << 20, Shape::ChangedInPlace},
        {"100MiB-1KiB-inserted", 1, 0, 100LL << 20, Shape::InsertedNearStart},
        {"41-files-200MiB-all-new", 41, (199LL << 20) / 40, 1LL << 20, Shape::AllNew},
    };
    for (const DeltaSet& set : sets) {
        benchmark::RegisterBenchmark((mode + "-delta/" + set.name).toStdString().c_str(),
                                     [set, mode](benchmark::State& state) {
                                         // Each run gets its own temporary folder, removed when
                                         // the lambda returns.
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
