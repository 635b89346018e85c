// A whole-folder update of 200 MiB (one 160 MiB file and forty of 1 MiB) downloaded from a
// web server by the update worker, against curl fetching the same files over one connection
// followed by one sync: side by side in one run, alternating, several rounds.
//
//   web_download_bench SERVED_FOLDER LOCATION WORK_FOLDER [ROUNDS, 5]
//
// SERVED_FOLDER is what the server at LOCATION serves (bench/web_bench.sh starts nginx on
// it); the data set is written there and into WORK_FOLDER, and removed afterwards.
#include "engine/ManifestBuilder.h"
#include "engine/PublicationSigning.h"
#include "engine/UnattendedUpdateRun.h"
#include "engine/UpdateCheck.h"
#include "store/RecordStores.h"
#include "store/RecordText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// The unit of the data set and also the buffer size of writeRandomFile: the big file is 160 of
// these and each part file one.
constexpr qint64 MiB = 1024 * 1024;

// Each pass refills a 1 MiB buffer with 64-bit words from the shared generator and writes it,
// cutting the last write to what is left; a 160 MiB file takes 160 full passes. With the generator
// seeded in main, every run writes the same bytes.
void writeRandomFile(const QString& path, qint64 size, std::mt19937_64& random)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    std::vector<quint64> block(MiB / sizeof(quint64));
    for (qint64 written = 0; written < size; written += MiB) {
        for (quint64& word : block)
            word = random();
        file.write(reinterpret_cast<const char*>(block.data()), std::min<qint64>(MiB, size - written));
    }
}

// The update every round applies: named "Big" like the installed program, version "2" against its
// "1", and marked complete, so it covers the whole folder.
UpdateRecord wholeFolderUpdate()
{
    UpdateRecord record = zeroRecord<UpdateRecord>();
    record.id = 1;
    storeText(record.name, QStringLiteral("Big"));
    storeText(record.version, QStringLiteral("2"));
    record.complete = 1;
    return record;
}

ProgramRecord installedAt(const QString& folder)
{
    ProgramRecord program = zeroRecord<ProgramRecord>();
    program.id = 1;
    storeText(program.name, QStringLiteral("Big"));
    storeText(program.path, folder);
    storeText(program.version, QStringLiteral("1"));
    return program;
}

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

// The folder is emptied first, so every round is a first installation. Only applyUnattended is
// timed, not the pairing before it, and any failed item ends the benchmark with the first item's
// reason.
double workerRound(const QString& location, const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    std::vector<ProgramRecord> programs{installedAt(folder)};
    const std::vector<UpdateRecord> updates{wholeFolderUpdate()};
    FoundUpdates found;
    pairUpdates(programs, updates, found);
    QElapsedTimer timer;
    timer.start();
    const UnattendedRun run = applyUnattended(programs, updates, found, location, {}, false);
    const double taken = seconds(timer);
    if (run.report.anyFailed())
        qFatal("the worker's update failed: %s", qPrintable(run.report.items().front().reason));
    return taken;
}

// One curl process gets every file as an "-o target URL" pair, so it can keep one connection open,
// and "--fail" turns an HTTP error into a nonzero exit. The sync is timed with curl, so the
// written data is counted as reaching the disk. The URL is LOCATION followed by "Big/", so
// LOCATION needs its own trailing slash.
double curlRound(const QString& location, const QStringList& files, const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QStringList arguments{"--silent", "--fail"};
    for (const QString& file : files)
        arguments << "-o" << folder + "/" + file << location + "Big/" + file;
    QElapsedTimer timer;
    timer.start();
    if (QProcess::execute("curl", arguments) != 0 || QProcess::execute("sync", {}) != 0)
        qFatal("curl failed");
    return seconds(timer);
}

struct Spread {
    double min, median, max;
};

// Sorts its own copy; the median is the element at size / 2, the upper of the two middle values
// when the count is even, so with 4 rounds it is index 2.
Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: web_download_bench SERVED_FOLDER LOCATION WORK_FOLDER [ROUNDS]\n");
        return 2;
    }
    // Only the served folder gets a slash added here; LOCATION is used exactly as given.
    const QString served = arguments[1] + "/";
    const QString location = arguments[2];
    const QString work = arguments[3];
    const int rounds = arguments.size() > 4 ? arguments[4].toInt() : 5;

    std::mt19937_64 random(42);
    QDir().mkpath(served + "Big");
    QStringList files{"big.bin"};
    writeRandomFile(served + "Big/big.bin", 160 * MiB, random);
    for (int i = 0; i < 40; ++i) {
        // The names are padded to two digits, part00.bin to part39.bin.
        files << QStringLiteral("part%1.bin").arg(i, 2, 10, QLatin1Char('0'));
        writeRandomFile(served + "Big/" + files.back(), MiB, random);
    }
    const std::vector<UpdateRecord> updates{wholeFolderUpdate()};
    // The manifest and the update list go into the served folder beside the data, so the worker
    // finds them through the server.
    savePublishedManifest(buildManifest(served, updates), served);
    saveUpdateList(updates, served);

    std::vector<double> worker, curl, ratios;
    for (int round = 0; round < rounds; ++round) {
        double w, c;
        // Even rounds run the worker first and odd rounds run curl first, so neither side always
        // gets the cache state left by the other.
        if (round % 2 == 0) {
            w = workerRound(location, work + "/worker/Big");
            c = curlRound(location, files, work + "/curl");
        } else {
            c = curlRound(location, files, work + "/curl");
            w = workerRound(location, work + "/worker/Big");
        }
        worker.push_back(w);
        curl.push_back(c);
        // The ratio is taken within each round, so its spread is not the ratio of the two medians.
        ratios.push_back(w / c);
        std::printf("round %d: worker %.3f s, curl + sync %.3f s, ratio %.3f\n", round + 1, w, c, w / c);
    }
    const Spread w = spread(worker), c = spread(curl), r = spread(ratios);
    std::printf("200 MiB whole-folder update from nginx on loopback, %d rounds alternating\n", rounds);
    std::printf("  worker:      min %.3f  median %.3f  max %.3f s\n", w.min, w.median, w.max);
    std::printf("  curl + sync: min %.3f  median %.3f  max %.3f s\n", c.min, c.median, c.max);
    std::printf("  worker / (curl + sync): min %.3f  median %.3f  max %.3f (goal <= 1.1)\n", r.min, r.median, r.max);
    QDir(work + "/worker").removeRecursively();
    QDir(work + "/curl").removeRecursively();
    return 0;
}
