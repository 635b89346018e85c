// The publication race: one administrator exports "update.conf" again and again (two lists
// in turn) while clients read it flat out, as their checks do. Rounds alternate between
// the check and export of now (a list missing, busy or stale where one was is looked for
// again for a moment; an export waits for readers to let go) and as they were (no second
// look, no wait). Counted: reads that are neither list whole (torn), checks that found no
// list, reads that failed, exports that failed.
//
//   publication_race_bench READ_FOLDER WRITE_FOLDER [exports] [readers] [rounds]
#include "engine/UpdateListCheck.h"
#include "platform/BusyRetry.h"
#include "platform/IoError.h"
#include "store/RecordStores.h"
#include "store/RecordText.h"

#include <QDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// All records of one list share one version, so the two lists built per round differ only in that
// field.
std::vector<UpdateRecord> listOf(int records, const char* version)
{
    std::vector<UpdateRecord> list(static_cast<std::size_t>(records), zeroRecord<UpdateRecord>());
    for (int i = 0; i < records; ++i) {
        list[static_cast<std::size_t>(i)].id = i;
        storeText(list[static_cast<std::size_t>(i)].name, QStringLiteral("Program %1").arg(i));
        storeText(list[static_cast<std::size_t>(i)].version, QString::fromLatin1(version));
    }
    return list;
}

// Compares the raw bytes of every record, so any difference counts, including bytes past the
// visible text.
bool same(const std::vector<UpdateRecord>& a, const std::vector<UpdateRecord>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(UpdateRecord)) == 0;
}

// The reader threads all increment the same counters, hence the atomics. exports, failedExports,
// seconds and firstFailure are written only by the exporting thread.
struct Tally {
    std::atomic<long> reads{0}, torn{0}, noList{0}, failedReads{0};
    long exports = 0, failedExports = 0;
    double seconds = 0;
    std::string firstFailure;
};

void round(bool now, const QString& readFolder, const QString& writeFolder, int exports, int readers, Tally& tally)
{
    const std::vector<UpdateRecord> first = listOf(200, "1"), second = listOf(200, "2");
    // The first list is in place before any reader starts, so from the first read there is always
    // a whole list that could be found.
    saveUpdateList(first, writeFolder);
    std::atomic<bool> done{false};
    std::vector<std::thread> clients;
    for (int r = 0; r < readers; ++r)
        clients.emplace_back([&] {
            // Each check follows one that found the list.
            const UpdateListRequest request{readFolder + QStringLiteral("update.conf"), {},
                                            now ? UpdateListCheck::RetryFor : std::chrono::milliseconds(0)};
            // Polled before each read. Once done is set, each reader finishes the read it is in
            // and exits.
            while (!done.load()) {
                const UpdateListReading reading = readUpdateList(request);
                ++tally.reads;
                // Order of classification: a failure counts first, then a missing file, and only a
                // read that got a file is checked for being torn.
                if (reading.failure)
                    ++tally.failedReads;
                else if (!reading.fileRead)
                    ++tally.noList;
                else if (!same(reading.updates, first) && !same(reading.updates, second))
                    ++tally.torn;
            }
        });
    const auto start = Clock::now();
    for (int i = 0; i < exports; ++i) {
        // Even exports write the second list and odd ones the first. With the default 200 exports,
        // export 199 leaves the first list in place.
        const std::vector<UpdateRecord>& list = i % 2 == 0 ? second : first;
        try {
            // In "now" rounds, a busy file is retried for up to 3000 ms. In "as it was" rounds
            // there is a single try.
            if (now)
                platform::retryWhileBusy([&] { saveUpdateList(list, writeFolder); }, std::chrono::milliseconds(3000));
            else
                saveUpdateList(list, writeFolder);
        } catch (const platform::IoError& error) {
            // A failed export still counts in exports, so exports minus failedExports gives the
            // ones that succeeded.
            ++tally.failedExports;
            if (tally.firstFailure.empty())
                tally.firstFailure = error.what();
        }
        ++tally.exports;
    }
    // Times only the export loop, not thread start or join.
    tally.seconds += std::chrono::duration<double>(Clock::now() - start).count();
    done = true;
    // Joined before returning because the reader lambdas hold references to locals and to tally.
    for (std::thread& client : clients)
        client.join();
}

void print(const char* what, const Tally& tally)
{
    std::printf("%-12s exports %5ld (failed %ld) in %6.1f s; reads %7ld: torn %ld, found no list %ld, failed %ld\n",
                what, tally.exports, tally.failedExports, tally.seconds, tally.reads.load(), tally.torn.load(),
                tally.noList.load(), tally.failedReads.load());
    if (!tally.firstFailure.empty())
        std::printf("             first failed export: %s\n", tally.firstFailure.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures as they come, also into a file
    if (argc < 3) {
        std::fprintf(stderr, "usage: publication_race_bench READ_FOLDER WRITE_FOLDER [exports] [readers] [rounds]\n");
        return 2;
    }
    const QString readFolder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + u'/';
    const QString writeFolder = QDir(QString::fromLocal8Bit(argv[2])).absolutePath() + u'/';
    // atoi gives 0 for text that is not a number; with 0 exports a round saves only the first
    // list.
    const int exports = argc > 3 ? std::atoi(argv[3]) : 200;
    const int readers = argc > 4 ? std::atoi(argv[4]) : 4;
    const int rounds = argc > 5 ? std::atoi(argv[5]) : 5;
    std::printf("publication race: %d exports a round, %d readers flat out, %d rounds each way, alternating\n",
                exports, readers, rounds);
    Tally now, before;
    for (int r = 0; r < rounds; ++r) {
        Tally roundNow, roundBefore;
        // Running both modes in every round puts them under similar conditions rather than one
        // after the other.
        round(true, readFolder, writeFolder, exports, readers, roundNow);
        round(false, readFolder, writeFolder, exports, readers, roundBefore);
        std::printf("round %d\n", r + 1);
        print("  now", roundNow);
        print("  as it was", roundBefore);
        // Folds each round's figures into the totals. The atomics are read with load and added
        // through their own +=.
        for (const std::pair<Tally*, Tally*>& pair : {std::pair{&now, &roundNow}, std::pair{&before, &roundBefore}}) {
            pair.first->reads += pair.second->reads.load();
            pair.first->torn += pair.second->torn.load();
            pair.first->noList += pair.second->noList.load();
            pair.first->failedReads += pair.second->failedReads.load();
            pair.first->exports += pair.second->exports;
            pair.first->failedExports += pair.second->failedExports;
            pair.first->seconds += pair.second->seconds;
            // Keeps the earliest failure message seen across all rounds.
            if (pair.first->firstFailure.empty())
                pair.first->firstFailure = pair.second->firstFailure;
        }
    }
    std::printf("total\n");
    print("  now", now);
    print("  as it was", before);
    std::printf("goal (now): 0 torn, 0 failed exports, 0 checks that found no list\n");
    // The exit status depends only on the "now" totals; the "as it was" figures are printed for
    // comparison.
    return now.torn == 0 && now.failedExports == 0 && now.noList == 0 ? 0 : 1;
}
