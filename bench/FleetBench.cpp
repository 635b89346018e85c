// The fleet of 10,000 machines read back as --fleet reads it, against reading the same files
// raw; and the price of one report beside the check it follows, in the same run. The folder
// may be a web location (FLEET_BENCH_FOLDER=http://...), read through the server's index.
#include "bench/RatioReporter.h"
#include "engine/FleetLocation.h"
#include "engine/FleetTable.h"
#include "engine/StatusReporting.h"
#include "engine/UpdateListCheck.h"
#include "store/RecordStores.h"
#include "store/RecordText.h"
#include "store/UpdateLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr int Machines = 10000;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

bool onWeb()
{
    return isWebLocation(qEnvironmentVariable("FLEET_BENCH_FOLDER"));
}

// A share's mount (FLEET_BENCH_FOLDER) is read where the files were written straight into the
// folder its server serves (FLEET_BENCH_SERVED): ten thousand writes through the mount would
// measure the share's writes, not the fleet's reading.
QString updateFolder()
{
    const QString share = qEnvironmentVariable("FLEET_BENCH_FOLDER");
    return (share.isEmpty() ? folder().path() : share) + u'/';
}

QString servedFolder()
{
    const QString served = qEnvironmentVariable("FLEET_BENCH_SERVED");
    return served.isEmpty() ? updateFolder() : served + u'/';
}

std::vector<ProgramRecord> registered()
{
    std::vector<ProgramRecord> programs(3, zeroRecord<ProgramRecord>());
    for (std::size_t i = 0; i < programs.size(); ++i) {
        programs[i].id = static_cast<std::int32_t>(i);
        storeText(programs[i].name, QStringLiteral("Program%1").arg(i));
        storeText(programs[i].version, QStringLiteral("4"));
    }
    return programs;
}

// update.conf publishing the programs at 5, and 10,000 reports of three programs each.
void prepare()
{
    static const bool done = [] {
        std::vector<UpdateRecord> updates(3, zeroRecord<UpdateRecord>());
        for (std::size_t i = 0; i < updates.size(); ++i) {
            storeText(updates[i].name, QStringLiteral("Program%1").arg(i));
            storeText(updates[i].version, QStringLiteral("5"));
        }
        saveUpdateList(updates, servedFolder());
        QDir().mkpath(servedFolder() + "reports");
        QDir().mkpath(servedFolder() + "settings");
        const QDateTime now = QDateTime::currentDateTime();
        for (int machine = 0; machine < Machines; ++machine) {
            MachineStatus status{QStringLiteral("pc%1").arg(machine), QStringLiteral("user"),
                                 QStringLiteral("0.1.0"), now, {}};
            for (int program = 0; program < 3; ++program)
                status.programs.push_back({QStringLiteral("Program%1").arg(program), QStringLiteral("4"),
                                           ProgramResult::NotUpdated, QStringLiteral("it is running"), now});
            writeStatusFile(servedFolder() + "reports/" + statusFileName(status.machine, status.user), status);
        }
        return true;
    }();
    (void)done;
}

void ReadFleet(benchmark::State& state)
{
    prepare();
    for (auto _ : state) {
        const Fleet fleet = readFleetAt(updateFolder(), {});
        if (fleet.machines != Machines)
            state.SkipWithError("not every machine was read");
        benchmark::DoNotOptimize(fleetLines(fleet, QDateTime::currentDateTime().addDays(-7)));
    }
}

// What any HTTP client pays: the index and every file, one after the other over one
// connection (curl given them all at once).
void RawFetchReports(benchmark::State& state)
{
    const QString reports = updateFolder() + "reports/";
    QFile config(folder().filePath("curl.conf"));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        state.SkipWithError("cannot write curl's configuration");
        return;
    }
    config.write(QStringLiteral("url = \"%1\"\noutput = \"/dev/null\"\n").arg(reports).toUtf8());
    for (int machine = 0; machine < Machines; ++machine)
        config.write(QStringLiteral("url = \"%1pc%2-user.status\"\noutput = \"/dev/null\"\n")
                         .arg(reports)
                         .arg(machine)
                         .toUtf8());
    config.close();
    for (auto _ : state) {
        QProcess curl;
        curl.start(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("-K"), config.fileName()});
        if (!curl.waitForFinished(-1) || curl.exitCode() != 0)
            state.SkipWithError("curl failed");
    }
}

void RawReadReports(benchmark::State& state)
{
    prepare();
    if (onWeb()) {
        RawFetchReports(state);
        return;
    }
    const std::string reports = (updateFolder() + "reports/").toStdString();
    char buffer[64 * 1024];
    for (auto _ : state) {
        DIR* dir = ::opendir(reports.c_str());
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            const int fd = ::open((reports + entry->d_name).c_str(), O_RDONLY);
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
            ::close(fd);
        }
        ::closedir(dir);
    }
}

void CheckSmallList(benchmark::State& state)
{
    prepare();
    const std::vector<ProgramRecord> programs = registered();
    if (onWeb()) {
        // The list of a web location is fetched whole at each check, then read as a file's.
        web::WebClient client;
        for (auto _ : state)
            benchmark::DoNotOptimize(client.fetch(QUrl(updateFolder() + "update.conf"), {}, 1 << 20));
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(readUpdateList({updateFolder() + "update.conf", programs}));
}

void Report(benchmark::State& state)
{
    prepare();
    StatusReportRequest request{updateFolder(), updateFolder() + "settings/", registered(), true, {}, {}};
    // A status that changed is written at every report; one that did not, at most hourly.
    const bool changing = state.range(0) != 0;
    std::int64_t reports = 0;
    for (auto _ : state) {
        if (changing)
            storeText(request.programs[0].version, QString::number(++reports));
        reportStatus(request);
    }
    // A report refused, or not written, is no report: it never says so itself.
    const MachineStatus mine = statusOf({}, {}, {});
    if (!QFile::exists(servedFolder() + "reports/" + statusFileName(mine.machine, mine.user)))
        state.SkipWithError("the report was not written");
}

BENCHMARK(ReadFleet)->Unit(benchmark::kMillisecond);
BENCHMARK(RawReadReports)->Unit(benchmark::kMillisecond);
BENCHMARK(CheckSmallList)->Unit(benchmark::kMicrosecond);
BENCHMARK(Report)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Report)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // A web location is read through Qt's network stack, which wants an application.
    QCoreApplication application(argc, argv);
    const RatioReporter& reporter = runBenchmarks(argc, argv);
    reporter.printRatio("the fleet of 10,000 status files vs reading them raw", "ReadFleet", "RawReadReports",
                        "information: parsing, checking and sorting; under 2 s on a share is the aim");
    reporter.printRatio("a report that changed vs the check it follows (3-entry list)", "Report/1", "CheckSmallList",
                        "information: what reporting adds to a check");
    reporter.printRatio("a report unchanged vs the check it follows", "Report/0", "CheckSmallList",
                        "information: what reporting adds to most periodic checks");
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %ld MiB\n", usage.ru_maxrss / 1024);
    return 0;
}
