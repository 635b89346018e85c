// A thousand clients on one share: each client has an SMB connection of its own and reads
// "update.conf" whole about once a second (the check's interval with its random spread, the
// first read at a random moment of the first second), while one administrator exports the
// list again and again through a mount of the same share, as the admin console does. Every
// record of one export carries the export's number as its version, so a read that mixes two
// exports, or stops inside a record, is told from a whole one.
//
// The clients are driven by a few dozen processes of one thread each (libsmbclient's calls
// block, and its contexts are not meant to be shared between threads): a real client is a
// machine of its own, but a thousand processes would measure this machine's scheduler rather
// than the server. Each read is timed from its open to its close; how late it began against
// its schedule is reported beside it, so that a client side that could not keep up shows.
//
//   scale_bench SMB_URL EXPORT_FOLDER SMBD_PID [clients] [seconds] [exports] [processes]
//
// SMB_URL names "update.conf" on the share (smb://127.0.0.1/updates/update.conf), EXPORT_FOLDER
// is the same share's folder under a mount, SMBD_PID the server's main process: its processes'
// CPU time is read from /proc.
#include "platform/BusyRetry.h"
#include "platform/IoError.h"
#include "platform/PassingErrors.h"
#include "store/RecordStores.h"
#include "store/RecordText.h"

#include <QDir>

#include <libsmbclient.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// What the program's check and export allow themselves.
constexpr std::chrono::milliseconds CheckInterval{1000};
constexpr double CheckSpread = 0.04;
constexpr std::chrono::milliseconds CheckRetryFor{1000};
constexpr std::chrono::milliseconds ExportRetryFor{3000};

constexpr int RecordsPerList = 100;

struct Options {
    std::string url;
    QString exportFolder;
    pid_t smbd = 0;
    int clients = 1000;
    int seconds = 30;
    int exports = 100;
    int processes = 32;
};

// The list as export `number` publishes it.
std::vector<UpdateRecord> exportedList(int number)
{
    std::vector<UpdateRecord> list(RecordsPerList, zeroRecord<UpdateRecord>());
    for (int i = 0; i < RecordsPerList; ++i) {
        UpdateRecord& record = list[static_cast<std::size_t>(i)];
        record.id = i + 1;
        storeText(record.name, QStringLiteral("Program %1.exe").arg(i + 1));
        storeText(record.path, QStringLiteral("C:\\Programs\\Program %1\\").arg(i + 1));
        storeText(record.version, QString::number(number));
        record.complete = i % 2;
    }
    return list;
}

// ---- the server's share of the machine -------------------------------------------------

struct ProcessUsage {
    long ticks = 0;           // user + system CPU time, in clock ticks
    long proportionalKiB = 0; // resident memory, shared pages split among their users
};

// The server's main process and every process below it, by pid.
std::map<pid_t, ProcessUsage> serverProcesses(pid_t root)
{
    std::map<pid_t, pid_t> parents;
    std::map<pid_t, long> ticks;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        std::ifstream stat("/proc/" + entry.toStdString() + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue; // ended meanwhile
        // The fields after the name, which may hold spaces, start with the state (field 3).
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        std::vector<std::string> values;
        while (fields >> field && values.size() < 13)
            values.push_back(field);
        if (values.size() < 13)
            continue;
        parents[pid] = static_cast<pid_t>(std::stol(values[1]));
        ticks[pid] = std::stol(values[11]) + std::stol(values[12]);
    }
    std::map<pid_t, ProcessUsage> found;
    for (const auto& [pid, parent] : parents) {
        for (pid_t up = pid; up > 1; up = parents.count(up) ? parents[up] : 0) {
            if (up != root)
                continue;
            ProcessUsage& usage = found[pid];
            usage.ticks = ticks[pid];
            std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
            std::string line;
            while (std::getline(rollup, line)) {
                if (line.rfind("Pss:", 0) == 0) {
                    usage.proportionalKiB = std::stol(line.substr(4));
                    break;
                }
            }
            break;
        }
    }
    return found;
}

// CPU seconds the server spent between two looks; a process that began in between counts
// whole.
double cpuSecondsBetween(const std::map<pid_t, ProcessUsage>& before, const std::map<pid_t, ProcessUsage>& after)
{
    long ticks = 0;
    for (const auto& [pid, usage] : after) {
        const auto earlier = before.find(pid);
        ticks += usage.ticks - (earlier == before.end() ? 0 : earlier->second.ticks);
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long proportionalMiB(const std::map<pid_t, ProcessUsage>& processes)
{
    long kib = 0;
    for (const auto& entry : processes)
        kib += entry.second.proportionalKiB;
    return kib / 1024;
}

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// ---- pipes between the driver and its client processes --------------------------------

void writeAll(int fd, const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            std::perror("scale_bench: write to pipe");
            std::_Exit(3);
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

bool readAll(int fd, void* data, std::size_t size)
{
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// One whole read: when it began (seconds from the start) and the export it found.
struct ReadSample {
    float began;
    std::int32_t version;
};

// What one client process counted; the latencies and read samples follow it on the pipe.
struct Tally {
    long checks = 0;         // checks begun
    long reads = 0;          // whole reads of the file
    long torn = 0;           // reads that are no whole export
    long missing = 0;        // reads that found no file
    long busyOrStale = 0;    // reads refused as busy or stale
    long checksWithout = 0;  // checks that found no list after looking again for a while
    long failedReads = 0;    // any other failure
    long connected = 0;      // clients whose first read succeeded
    int newestExport = 0;
    char firstFailure[160] = {};

    void failure(const char* what, int error)
    {
        if (firstFailure[0] == 0)
            std::snprintf(firstFailure, sizeof firstFailure, "%s: %s", what, std::strerror(error));
    }
    void add(const Tally& other)
    {
        checks += other.checks;
        reads += other.reads;
        torn += other.torn;
        missing += other.missing;
        busyOrStale += other.busyOrStale;
        checksWithout += other.checksWithout;
        failedReads += other.failedReads;
        connected += other.connected;
        newestExport = std::max(newestExport, other.newestExport);
        if (firstFailure[0] == 0)
            std::memcpy(firstFailure, other.firstFailure, sizeof firstFailure);
    }
};

// ---- one simulated client --------------------------------------------------------------

void guestLogin(SMBCCTX*, const char*, const char*, char* workgroup, int workgroupLength, char* user,
                int userLength, char* password, int passwordLength)
{
    std::snprintf(workgroup, static_cast<std::size_t>(workgroupLength), "WORKGROUP");
    std::snprintf(user, static_cast<std::size_t>(userLength), "guest");
    std::snprintf(password, static_cast<std::size_t>(passwordLength), "%s", "");
}

class SmbClient {
public:
    SmbClient()
        : context_(smbc_new_context())
    {
        if (!context_)
            return;
        smbc_setDebug(context_, 0);
        smbc_setFunctionAuthDataWithContext(context_, guestLogin);
        if (!smbc_init_context(context_)) {
            smbc_free_context(context_, 1);
            context_ = nullptr;
        }
    }
    ~SmbClient()
    {
        if (context_)
            smbc_free_context(context_, 1);
    }
    SmbClient(const SmbClient&) = delete;
    SmbClient& operator=(const SmbClient&) = delete;

    // The whole file into `contents`: 0, or the errno of the failure. The connection is opened
    // at the first read and kept.
    int readWhole(const std::string& url, std::string& contents)
    {
        if (!context_)
            return ENOMEM;
        contents.clear();
        SMBCFILE* file = smbc_getFunctionOpen(context_)(context_, url.c_str(), O_RDONLY, 0);
        if (!file)
            return errno;
        char block[64 * 1024];
        int result = 0;
        for (;;) {
            const ssize_t got = smbc_getFunctionRead(context_)(context_, file, block, sizeof block);
            if (got < 0) {
                result = errno;
                break;
            }
            if (got == 0)
                break;
            contents.append(block, static_cast<std::size_t>(got));
        }
        if (smbc_getFunctionClose(context_)(context_, file) < 0 && result == 0)
            result = errno;
        return result;
    }

private:
    SMBCCTX* context_;
};

// The export a read holds, or -1 when it holds no whole export.
int exportRead(const std::string& contents, const std::vector<std::string>& exports)
{
    if (contents.empty() || contents.size() % RecordSize != 0)
        return -1;
    UpdateRecord first;
    std::memcpy(&first, contents.data(), RecordSize);
    bool number = false;
    const int version = readText(first.version).toInt(&number);
    if (!number || version < 0 || version >= static_cast<int>(exports.size()))
        return -1;
    return contents == exports[static_cast<std::size_t>(version)] ? version : -1;
}

struct ClientState {
    SmbClient connection;
    Clock::time_point due;
    Clock::time_point checkBegan;
    Clock::time_point giveUp; // while a check looks again for a list that was there
    std::chrono::milliseconds pause{0};
    bool listWasThere = true;
};

// Runs `count` clients in this process: connects them, says so, waits for the start, checks
// until the end, and sends its tally and latencies.
[[noreturn]] void runClients(const Options& options, int count, unsigned seed, const std::vector<std::string>& exports,
                             int toDriver, int fromDriver)
{
    Tally tally;
    std::vector<ClientState> clients(static_cast<std::size_t>(count));
    std::string contents;
    for (ClientState& client : clients) {
        const int error = client.connection.readWhole(options.url, contents);
        if (error == 0)
            ++tally.connected;
        else
            tally.failure("first read", error);
    }
    writeAll(toDriver, &tally.connected, sizeof tally.connected);

    Clock::rep startTicks = 0;
    if (!readAll(fromDriver, &startTicks, sizeof startTicks))
        std::_Exit(0);
    const Clock::time_point start{Clock::duration(startTicks)};
    const Clock::time_point end = start + std::chrono::seconds(options.seconds);

    std::mt19937 random(seed);
    std::uniform_int_distribution<int> firstMoment(0, static_cast<int>(CheckInterval.count()) - 1);
    std::uniform_int_distribution<int> spread(0, static_cast<int>(CheckInterval.count() * CheckSpread) - 1);
    for (ClientState& client : clients)
        client.due = start + std::chrono::milliseconds(firstMoment(random));

    std::vector<float> latencies, lateness;
    std::vector<ReadSample> samples;
    latencies.reserve(static_cast<std::size_t>(count * (options.seconds + 1)));
    lateness.reserve(latencies.capacity());
    samples.reserve(latencies.capacity());
    for (;;) {
        ClientState* next = nullptr;
        for (ClientState& client : clients)
            if (!next || client.due < next->due)
                next = &client;
        if (!next || next->due >= end)
            break;
        std::this_thread::sleep_until(next->due);
        ClientState& client = *next;
        const bool retrying = client.pause.count() > 0;
        const Clock::time_point began = Clock::now();
        if (!retrying) {
            ++tally.checks;
            // The program's timer counts the next interval from the tick it fired at: a late
            // client does not make up for lost checks with a burst.
            client.checkBegan = began;
        }
        const int error = client.connection.readWhole(options.url, contents);
        const Clock::time_point ended = Clock::now();
        bool checkOver = true;
        if (error == 0) {
            ++tally.reads;
            latencies.push_back(static_cast<float>(Milliseconds(ended - began).count()));
            if (!retrying)
                lateness.push_back(static_cast<float>(Milliseconds(began - client.due).count()));
            const int version = exportRead(contents, exports);
            if (version < 0) {
                ++tally.torn;
            } else {
                tally.newestExport = std::max(tally.newestExport, version);
                samples.push_back({static_cast<float>(std::chrono::duration<double>(began - start).count()), version});
            }
            client.listWasThere = true;
        } else if (platform::isAbsentError(error) || platform::isBusyError(error) || platform::isStaleError(error)) {
            ++(platform::isAbsentError(error) ? tally.missing : tally.busyOrStale);
            // As the program's check does: a list that was there is looked for again for a
            // while, at growing pauses, before the check concludes there is none.
            if (!retrying) {
                client.giveUp = began + CheckRetryFor;
                client.pause = std::chrono::milliseconds(50);
            }
            if (client.listWasThere && ended < client.giveUp) {
                client.due = std::min(ended + client.pause, client.giveUp);
                client.pause = std::min(client.pause * 2, std::chrono::milliseconds(300));
                checkOver = false;
            } else {
                ++tally.checksWithout;
                client.listWasThere = false;
            }
        } else {
            ++tally.failedReads;
            tally.failure("read", error);
        }
        if (checkOver) {
            client.pause = std::chrono::milliseconds(0);
            client.due = client.checkBegan + CheckInterval + std::chrono::milliseconds(spread(random));
        }
    }

    writeAll(toDriver, &tally, sizeof tally);
    const std::uint64_t sizes[3] = {latencies.size(), lateness.size(), samples.size()};
    writeAll(toDriver, sizes, sizeof sizes);
    writeAll(toDriver, latencies.data(), latencies.size() * sizeof(float));
    writeAll(toDriver, lateness.data(), lateness.size() * sizeof(float));
    writeAll(toDriver, samples.data(), samples.size() * sizeof(ReadSample));
    // Connected until the driver has looked at the server once more.
    char quit = 0;
    readAll(fromDriver, &quit, 1);
    clients.clear();
    std::_Exit(0);
}

// ---- the driver ------------------------------------------------------------------------

struct ClientProcess {
    pid_t pid = 0;
    int toProcess = -1;
    int fromProcess = -1;
};

struct ExportTally {
    int done = 0;
    int failed = 0;
    std::vector<double> milliseconds;
    std::vector<std::pair<double, int>> finished; // seconds from the start, export number
    std::string firstFailure;
};

// Export number i (1, 2, …) at the middle of the i-th of `exports` equal slices of the run.
ExportTally exportRepeatedly(const Options& options, Clock::time_point start)
{
    ExportTally tally;
    const auto slice = std::chrono::duration<double>(options.seconds) / options.exports;
    for (int i = 1; i <= options.exports; ++i) {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(slice * (i - 0.5)));
        const std::vector<UpdateRecord> list = exportedList(i);
        const Clock::time_point began = Clock::now();
        try {
            platform::retryWhileBusy([&] { saveUpdateList(list, options.exportFolder); }, ExportRetryFor);
            ++tally.done;
            tally.finished.emplace_back(std::chrono::duration<double>(Clock::now() - start).count(), i);
        } catch (const platform::IoError& error) {
            ++tally.failed;
            if (tally.firstFailure.empty())
                tally.firstFailure = error.what();
        }
        tally.milliseconds.push_back(Milliseconds(Clock::now() - began).count());
    }
    return tally;
}

// The export "update.conf" holds now, read through the mount; -1 when it holds none whole.
int exportedLast(const Options& options)
{
    std::vector<UpdateRecord> list;
    try {
        if (!loadUpdateList(list, options.exportFolder) || list.empty())
            return -1;
    } catch (const platform::IoError&) {
        return -1;
    }
    bool number = false;
    const int version = readText(list.front().version).toInt(&number);
    const std::vector<UpdateRecord> expected = exportedList(version);
    const bool whole = number && list.size() == expected.size() &&
                       std::memcmp(list.data(), expected.data(), expected.size() * RecordSize) == 0;
    return whole ? version : -1;
}

// Reads that found an older export than the newest one finished before they began: what a
// reader of the share should never see. The most exports a read was behind comes second.
std::pair<long, int> staleReads(const std::vector<ReadSample>& samples, const ExportTally& exported)
{
    long stale = 0;
    int behind = 0;
    for (const ReadSample& sample : samples) {
        const auto after = std::upper_bound(exported.finished.begin(), exported.finished.end(),
                                            std::pair<double, int>(sample.began, -1));
        if (after == exported.finished.begin())
            continue;
        const int newest = std::prev(after)->second;
        if (sample.version < newest) {
            ++stale;
            behind = std::max(behind, newest - sample.version);
        }
    }
    return {stale, behind};
}

template <typename Number>
Number at(std::vector<Number> sorted, double fraction)
{
    if (sorted.empty())
        return 0;
    std::sort(sorted.begin(), sorted.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::min(sorted.size() - 1, rank > 0 ? rank - 1 : 0)];
}

template <typename Number>
void printSpread(const char* what, const std::vector<Number>& values)
{
    std::printf("%-28s p50 %7.2f ms   p99 %7.2f ms   max %7.2f ms   (%zu)\n", what, double(at(values, 0.5)),
                double(at(values, 0.99)), double(at(values, 1.0)), values.size());
}

int parse(int argc, char** argv, Options& options)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: scale_bench SMB_URL EXPORT_FOLDER SMBD_PID [clients] [seconds] [exports] "
                             "[processes]\n");
        return 2;
    }
    options.url = argv[1];
    options.exportFolder = QDir(QString::fromLocal8Bit(argv[2])).absolutePath() + u'/';
    options.smbd = static_cast<pid_t>(std::atoi(argv[3]));
    if (argc > 4)
        options.clients = std::atoi(argv[4]);
    if (argc > 5)
        options.seconds = std::atoi(argv[5]);
    if (argc > 6)
        options.exports = std::atoi(argv[6]);
    if (argc > 7)
        options.processes = std::atoi(argv[7]);
    options.processes = std::clamp(options.processes, 1, std::max(1, options.clients));
    if (options.clients < 1 || options.seconds < 1 || options.exports < 1 || options.smbd <= 1) {
        std::fprintf(stderr, "scale_bench: clients, seconds and exports must be positive, SMBD_PID a process\n");
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures as they come, also into a file
    Options options;
    if (const int usage = parse(argc, argv, options))
        return usage;

    std::vector<std::string> exports;
    for (int i = 0; i <= options.exports; ++i) {
        const std::vector<UpdateRecord> list = exportedList(i);
        exports.emplace_back(reinterpret_cast<const char*>(list.data()), list.size() * RecordSize);
    }
    try {
        saveUpdateList(exportedList(0), options.exportFolder);
    } catch (const platform::IoError& error) {
        std::fprintf(stderr, "scale_bench: the first export failed: %s\n", error.what());
        return 1;
    }

    std::printf("scale: %d clients (%d processes) reading a %d-record list (%zu bytes) over SMB every %lld ms "
                "(+ up to %.0f%%) for %d s, %d exports through the mount\n",
                options.clients, options.processes, RecordsPerList, exports[0].size(),
                static_cast<long long>(CheckInterval.count()), CheckSpread * 100, options.seconds, options.exports);
    std::printf("load before: %s on %ld cores\n", loadAverage().c_str(), sysconf(_SC_NPROCESSORS_ONLN));

    const auto serverAtStart = serverProcesses(options.smbd);
    const Clock::time_point connecting = Clock::now();
    std::vector<ClientProcess> processes;
    for (int p = 0; p < options.processes; ++p) {
        const int count = options.clients / options.processes + (p < options.clients % options.processes ? 1 : 0);
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0) {
            std::perror("scale_bench: pipe");
            return 1;
        }
        const pid_t pid = fork();
        if (pid < 0) {
            std::perror("scale_bench: fork");
            return 1;
        }
        if (pid == 0) {
            ::close(down[1]);
            ::close(up[0]);
            for (const ClientProcess& earlier : processes) {
                ::close(earlier.toProcess);
                ::close(earlier.fromProcess);
            }
            runClients(options, count, 7919u * static_cast<unsigned>(p + 1), exports, up[1], down[0]);
        }
        ::close(down[0]);
        ::close(up[1]);
        processes.push_back({pid, down[1], up[0]});
    }

    long connected = 0;
    for (const ClientProcess& process : processes) {
        long some = 0;
        if (!readAll(process.fromProcess, &some, sizeof some)) {
            std::fprintf(stderr, "scale_bench: a client process ended while connecting\n");
            return 1;
        }
        connected += some;
    }
    const double connectSeconds = std::chrono::duration<double>(Clock::now() - connecting).count();
    const auto serverConnected = serverProcesses(options.smbd);
    std::printf("connected: %ld of %d clients in %.1f s; server: %zu processes, %ld MiB proportional resident, "
                "%.1f s CPU to connect them\n",
                connected, options.clients, connectSeconds, serverConnected.size(), proportionalMiB(serverConnected),
                cpuSecondsBetween(serverAtStart, serverConnected));

    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(200);
    const Clock::rep startTicks = start.time_since_epoch().count();
    const auto serverBefore = serverProcesses(options.smbd);
    for (const ClientProcess& process : processes)
        writeAll(process.toProcess, &startTicks, sizeof startTicks);

    const ExportTally exported = exportRepeatedly(options, start);

    Tally tally;
    std::vector<float> latencies, lateness;
    std::vector<ReadSample> samples;
    bool complete = true;
    for (const ClientProcess& process : processes) {
        Tally some;
        std::uint64_t sizes[3] = {0, 0, 0};
        if (!readAll(process.fromProcess, &some, sizeof some) || !readAll(process.fromProcess, sizes, sizeof sizes)) {
            complete = false;
            continue;
        }
        std::vector<float> read(sizes[0]), late(sizes[1]);
        std::vector<ReadSample> found(sizes[2]);
        if (!readAll(process.fromProcess, read.data(), read.size() * sizeof(float)) ||
            !readAll(process.fromProcess, late.data(), late.size() * sizeof(float)) ||
            !readAll(process.fromProcess, found.data(), found.size() * sizeof(ReadSample))) {
            complete = false;
            continue;
        }
        tally.add(some);
        latencies.insert(latencies.end(), read.begin(), read.end());
        lateness.insert(lateness.end(), late.begin(), late.end());
        samples.insert(samples.end(), found.begin(), found.end());
    }
    const double wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const int lastExport = exportedLast(options);
    const auto serverAfter = serverProcesses(options.smbd);
    const double serverCpu = cpuSecondsBetween(serverBefore, serverAfter);

    for (const ClientProcess& process : processes) {
        ::close(process.toProcess); // the process lets go of its connections and ends
        ::close(process.fromProcess);
    }
    for (const ClientProcess& process : processes) {
        int status = 0;
        waitpid(process.pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            complete = false;
    }

    std::printf("checks: %ld begun, %ld whole reads in %.1f s (%.0f reads/s); newest export seen %d of %d\n",
                tally.checks, tally.reads, wallSeconds, static_cast<double>(tally.reads) / wallSeconds,
                tally.newestExport, options.exports);
    printSpread("read latency (open..close):", latencies);
    printSpread("start of a check, late by:", lateness);
    const auto [stale, behind] = staleReads(samples, exported);
    std::printf("torn reads: %ld; stale reads (older than an export finished before they began): %ld, by up to "
                "%d exports\n",
                tally.torn, stale, behind);
    std::printf("reads that found no list: %ld; refused busy or stale: %ld; checks that found no list after "
                "looking again: %ld\n",
                tally.missing, tally.busyOrStale, tally.checksWithout);
    std::printf("failed reads: %ld%s%s\n", tally.failedReads, tally.firstFailure[0] ? "; first: " : "",
                tally.firstFailure);
    std::printf("exports: %d done, %d failed, the share holds export %d at the end", exported.done, exported.failed,
                lastExport);
    if (!exported.firstFailure.empty())
        std::printf(" (first: %s)", exported.firstFailure.c_str());
    std::printf("\n");
    printSpread("export time (with retries):", exported.milliseconds);
    std::printf("server: %.1f s CPU over %.1f s = %.0f%% of one core; %zu processes, %ld MiB proportional resident\n",
                serverCpu, wallSeconds, 100 * serverCpu / wallSeconds, serverAfter.size(),
                proportionalMiB(serverAfter));
    std::printf("load after: %s\n", loadAverage().c_str());
    if (!complete)
        std::printf("a client process did not report or end cleanly: the figures above are incomplete\n");
    std::printf("goal: 0 torn or stale reads, 0 failed exports, 0 checks that found no list\n");
    const bool met = complete && connected == options.clients && tally.torn == 0 && stale == 0 && exported.failed == 0 &&
                     tally.checksWithout == 0 && tally.failedReads == 0;
    return met ? 0 : 1;
}
