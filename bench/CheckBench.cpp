// The update check over growing lists: half programs, half updates, 10% of the names shared.
// Linear growth shows as a steady time per (programs + updates).
#include "bench/RatioReporter.h"
#include "engine/UpdateCheck.h"
#include "store/RecordStores.h"
#include "store/RecordText.h"

#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// Keeps only the size of the last set passed to show, which Check reports as its "found" counter.
struct CountingList final : FoundUpdatesList {
    int entries = 0;
    bool shows(const FoundUpdates&) const override { return false; }
    void show(const FoundUpdates& found) override { entries = static_cast<int>(found.size()); }
    int count() const override { return entries; }
    void uncheckAll() override {}
};

// The QTemporaryDir holds the saved update list, and the programs stay in memory; both live as
// long as the static map holding them.
struct Lists {
    QTemporaryDir folder;
    std::vector<ProgramRecord> programs;
};

// `total` records: total/2 programs, total/2 updates; every tenth update names a program.
Lists& lists(int total)
{
    // Built once per total and kept, since the library may call Check several times for one
    // argument; the unique_ptr keeps each folder alive until exit.
    static std::map<int, std::unique_ptr<Lists>> made;
    auto& slot = made[total];
    if (!slot) {
        slot = std::make_unique<Lists>();
        // A total of 10000 gives 5000 programs and 5000 updates; an odd total drops one record.
        const int half = total / 2;
        slot->programs.assign(static_cast<std::size_t>(half), zeroRecord<ProgramRecord>());
        std::vector<UpdateRecord> updates(static_cast<std::size_t>(half), zeroRecord<UpdateRecord>());
        for (int i = 0; i < half; ++i) {
            ProgramRecord& program = slot->programs[static_cast<std::size_t>(i)];
            program.id = i;
            storeText(program.name, QStringLiteral("Program %1").arg(i));
            storeText(program.version, QStringLiteral("3"));
            UpdateRecord& update = updates[static_cast<std::size_t>(i)];
            update.id = i;
            // With half = 5000, names 0, 10, up to 4990 are shared, 500 in all, and each is at
            // version 4 against the program's 3.
            storeText(update.name, i % 10 == 0 ? QStringLiteral("Program %1").arg(i) : QStringLiteral("Other %1").arg(i));
            storeText(update.version, QStringLiteral("4"));
        }
        // Only the updates are saved; the check receives the folder's path while the updates
        // vector passed to it starts empty.
        saveUpdateList(updates, slot->folder.path() + u'/');
    }
    return *slot;
}

void Check(benchmark::State& state)
{
    const int total = static_cast<int>(state.range(0));
    Lists& data = lists(total);
    const QString updateFolder = data.folder.path() + u'/';
    std::vector<UpdateRecord> updates;
    CountingList found;
    for (auto _ : state)
        findUpdates(true, true, data.programs, updates, updateFolder, found);
    // An iteration-invariant rate of total, inverted, gives the time per record rather than
    // records per second.
    state.counters["per_entry_ns"] = benchmark::Counter(static_cast<double>(total),
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
    state.counters["found"] = found.entries;
}

BENCHMARK(Check)->Arg(1000)->Arg(10000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const RatioReporter& reporter = runBenchmarks(argc, argv);
    double first = 0;
    for (const int total : {1000, 10000, 20000, 100000}) {
        // Time per iteration over total: 20 ms at 10000 gives 2000 ns per entry.
        const double perEntry = reporter.nanoseconds("Check/" + std::to_string(total)) / total;
        // The figure at 1000 becomes the baseline; a zero baseline prints 0.0 instead of dividing.
        if (first == 0)
            first = perEntry;
        std::printf("check, %6d programs + updates: %8.1f ns per entry, %5.2fx the figure at 1,000   (goal: ~1x, linear)\n",
                    total, perEntry, first > 0 ? perEntry / first : 0.0);
    }
    return 0;
}
