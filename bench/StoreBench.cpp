// Load and save of a 100,000-record "programs.conf" against reading and writing the same
// bytes raw, in the same run.
#include "bench/RatioReporter.h"
#include "store/RecordStores.h"
#include "store/RecordText.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Sets both how many records the stored list holds and the size of the RawRead buffer (Records *
// RecordSize bytes).
constexpr int Records = 100000;

// A function-local static is created on first call and kept until the program exits, so every
// benchmark shares one directory and Load reads the file that programs() saved there.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Ends with a slash because callers append file names directly.
QString applicationFolder() { return folder().path() + u'/'; }

std::string fileName() { return (applicationFolder() + "programs.conf").toStdString(); }

const std::vector<ProgramRecord>& programs()
{
    // Runs once, on first use, and writes programs.conf before returning. For example, record 100
    // gets the name "Program 100" and the version "3" (100 % 97).
    static const std::vector<ProgramRecord> list = [] {
        std::vector<ProgramRecord> records(Records, zeroRecord<ProgramRecord>());
        for (int i = 0; i < Records; ++i) {
            records[static_cast<std::size_t>(i)].id = i;
            storeText(records[static_cast<std::size_t>(i)].name, QStringLiteral("Program %1").arg(i));
            storeText(records[static_cast<std::size_t>(i)].version, QString::number(i % 97));
        }
        savePrograms(records, applicationFolder());
        return records;
    }();
    return list;
}

void Load(benchmark::State& state)
{
    // Called only for its effect: the file is created before timing starts, outside the measured
    // loop.
    programs();
    std::vector<ProgramRecord> list;
    for (auto _ : state) {
        loadPrograms(list, applicationFolder());
        benchmark::DoNotOptimize(list.data());
    }
}

void RawRead(benchmark::State& state)
{
    programs();
    // Each iteration reads at most this many bytes and stops early at end of file or on a read
    // error.
    std::vector<char> buffer(static_cast<std::size_t>(Records) * RecordSize);
    for (auto _ : state) {
        const int fd = ::open(fileName().c_str(), O_RDONLY);
        std::size_t done = 0;
        // read may return fewer bytes than asked, so it is called until the buffer is full.
        while (done < buffer.size()) {
            const ssize_t got = ::read(fd, buffer.data() + done, buffer.size() - done);
            // A result of 0 means end of file and a negative one means an error; either ends this
            // iteration's reading.
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void Save(benchmark::State& state)
{
    // programs() already saved the list once in its initializer, and each iteration saves it
    // again.
    for (auto _ : state)
        savePrograms(programs(), applicationFolder());
}

void rawWrite(benchmark::State& state, bool sync)
{
    // Writes to its own file, so programs.conf keeps the bytes Load expects.
    const std::string raw = (applicationFolder() + "raw.bin").toStdString();
    for (auto _ : state) {
        const int fd = ::open(raw.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The in-memory records are written as raw bytes: Records * RecordSize in all.
        const std::size_t size = programs().size() * RecordSize;
        // A short or failed write reports this benchmark as errored.
        if (::write(fd, programs().data(), size) != static_cast<ssize_t>(size))
            state.SkipWithError("raw write failed");
        // The synced and unsynced variants differ only in this step.
        if (sync)
            ::fsync(fd);
        ::close(fd);
    }
}

void RawWriteSynced(benchmark::State& state) { rawWrite(state, true); }
void RawWriteUnsynced(benchmark::State& state) { rawWrite(state, false); }

BENCHMARK(Load)->Unit(benchmark::kMillisecond);
BENCHMARK(RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(Save)->Unit(benchmark::kMillisecond);
BENCHMARK(RawWriteSynced)->Unit(benchmark::kMillisecond);
BENCHMARK(RawWriteUnsynced)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // printRatio looks results up by benchmark name, so the names must match the BENCHMARK
    // registrations above.
    const RatioReporter& reporter = runBenchmarks(argc, argv);
    reporter.printRatio("load 100,000 records vs raw read", "Load", "RawRead", "within 2x");
    reporter.printRatio("save 100,000 records vs raw write + fsync", "Save", "RawWriteSynced", "within 2x");
    reporter.printRatio("save 100,000 records vs raw write, no fsync", "Save", "RawWriteUnsynced",
                        "information: the price of durability");
    return 0;
}
