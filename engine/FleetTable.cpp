/*
 * Builds the fleet table from per-machine status files. gatherFleet fetches files on up to eight
 * threads, while the calling thread takes the results strictly in name order and feeds them to a
 * FleetReader. The reader compares each program's installed version with the highest integer
 * version published and names skipped files up to a limit; take then sorts the rows. fleetLines
 * turns the table into tab-separated text with a silent mark.
 */
#include "engine/FleetTable.h"

#include "platform/IoError.h"
#include "store/RecordText.h"
#include "store/VisibleText.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QHash>

#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <variant>
#include <cerrno>
#include <tuple>
#include <exception>

namespace {

// A few names tell what is wrong; ten thousand hostile files must not flood the terminal.
constexpr int NamedSkippedFiles = 20;

// Files read at once from a share.
constexpr std::size_t ParallelReads = 8;

// The highest integer version published for each name; a version that is no integer offers
// no update, as at a check.
QHash<QString, qlonglong> publishedVersions(const std::vector<UpdateRecord>& updates)
{
    // Example: versions "7", " 9 " and "beta" under one name give 9; the text is trimmed before
    // parsing, and the non-integer is passed over.
    QHash<QString, qlonglong> versions;
    for (const UpdateRecord& update : updates) {
        bool integer = false;
        const qlonglong version = readText(update.version).trimmed().toLongLong(&integer);
        if (!integer)
            continue;
        const QString name = readText(update.name);
        if (!versions.contains(name) || versions[name] < version)
            versions[name] = version;
    }
    return versions;
}

QString resultText(const ProgramStatus& program)
{
    const QString word = resultWord(program.result);
    // A result word without a reason, or a reason without a word, shows only the word, which may
    // be empty.
    return program.reason.isEmpty() || word.isEmpty() ? word : word + QStringLiteral(": ") + program.reason;
}

QString timeText(const QDateTime& time)
{
    // The time is fixed at its own offset so the ISO text carries that offset; an invalid time
    // gives empty text, which isSilent later reads as silent.
    return time.isValid() ? time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate) : QString();
}

} // namespace

bool Fleet::everyMachineUpToDate() const
{
    return std::all_of(rows.begin(), rows.end(), [](const FleetRow& row) { return row.upToDate; });
}

FleetReader::FleetReader(const std::vector<UpdateRecord>& published) : published_(publishedVersions(published)) {}

void FleetReader::skip(const QString& fileName, const QString& why)
{
    // The first twenty skips are named; each later one is only counted, and take adds a single "N
    // more" line for them.
    if (fleet_.skippedFiles.size() < NamedSkippedFiles)
        fleet_.skippedFiles << fileName + QStringLiteral(": ") + why;
    else
        ++unnamed_;
}

void FleetReader::add(const QString& fileName, const StatusReading& reading)
{
    fleet_.skippedLines += reading.skippedLines;
    if (!reading.status) {
        skip(fileName, reading.refusal);
        return;
    }
    const MachineStatus& status = *reading.status;
    // A file must be named for the machine and user written inside it, so one file cannot fill the
    // rows of another machine.
    if (statusFileName(status.machine, status.user) != fileName) {
        skip(fileName, QStringLiteral("it speaks for another machine or user"));
        return;
    }
    ++fleet_.machines;
    const QString lastCheck = timeText(status.lastCheck);
    // A machine with no programs still gets one empty row, counted as up to date, so that it
    // appears in the table.
    if (status.programs.empty())
        fleet_.rows.push_back({status.machine, status.user, {}, {}, {}, {}, lastCheck, true});
    for (const ProgramStatus& program : status.programs) {
        FleetRow row{status.machine, status.user, program.name, program.installedVersion, {}, resultText(program),
                     lastCheck, true};
        // With nothing published, upToDate stays true and the published column empty; with 9
        // published, installed "8" or a non-integer gives false, while "9" or "10" gives true.
        if (const auto found = published_.constFind(program.name); found != published_.cend()) {
            row.publishedVersion = QString::number(*found);
            bool integer = false;
            const qlonglong installed = program.installedVersion.trimmed().toLongLong(&integer);
            row.upToDate = integer && installed >= *found;
        }
        fleet_.rows.push_back(std::move(row));
    }
}

Fleet FleetReader::take()
{
    if (unnamed_ > 0)
        fleet_.skippedFiles << QStringLiteral("%1 more").arg(unnamed_);
    // The stable sort keeps file order among rows with equal machine, user and program.
    std::stable_sort(fleet_.rows.begin(), fleet_.rows.end(), [](const FleetRow& a, const FleetRow& b) {
        return std::tie(a.machine, a.user, a.program) < std::tie(b.machine, b.user, b.program);
    });
    return std::move(fleet_);
}

Fleet gatherFleet(const QStringList& names, const std::vector<UpdateRecord>& published,
                  const std::function<StatusFetch()>& newFetch, const FleetProgress& progress)
{
    // A share or a server costs a round trip or more for each file: several are asked for at
    // once, and taken in the order of their names.
    std::vector<std::optional<StatusOutcome>> outcomes(static_cast<std::size_t>(names.size()));
    std::mutex mutex;
    std::condition_variable arrived;
    // next hands out indices: each reader claims the next unclaimed name, so each file is fetched
    // exactly once.
    std::atomic<qsizetype> next{0};
    // Set when the collector leaves, also early after progress says stop, so readers claim no
    // further names before they are joined.
    std::atomic_bool stopped{false};
    const auto readSome = [&] {
        // Each thread makes its own fetch; if making it throws, that error text becomes the
        // outcome of every name this thread claims, so the collector still gets one outcome per
        // name.
        StatusOutcome failure;
        StatusFetch fetch;
        try {
            fetch = newFetch();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        for (qsizetype i = next++; i < names.size() && !stopped; i = next++) {
            StatusOutcome outcome = failure;
            if (fetch) {
                try {
                    outcome = fetch(names[i]);
                } catch (const std::exception& error) {
                    outcome = QString::fromUtf8(error.what());
                }
            }
            // Each outcome is stored under the mutex and all waiters are woken; the collector
            // checks only the index it is waiting for.
            const std::lock_guard lock(mutex);
            outcomes[static_cast<std::size_t>(i)] = std::move(outcome);
            arrived.notify_all();
        }
    };
    std::vector<std::thread> readers;
    try {
        // At most eight threads, and no more than there are names: three names start three
        // readers.
        while (readers.size() < ParallelReads && static_cast<qsizetype>(readers.size()) < names.size())
            readers.emplace_back(readSome);
    } catch (const std::system_error&) {
        // Fewer threads to be had: those there are read on, or this one alone.
    }
    // Stops and joins the readers on every exit path, including a break from progress; it is
    // declared after outcomes and the mutex, so it runs before they are destroyed.
    const auto joinReaders = qScopeGuard([&] {
        stopped = true;
        for (std::thread& reader : readers)
            reader.join();
    });
    // With no thread started, this thread reads every name itself before collecting; with no
    // names, it returns at once.
    if (readers.empty())
        readSome();

    FleetReader reader(published);
    for (qsizetype i = 0; i < names.size(); ++i) {
        std::optional<StatusOutcome> outcome;
        {
            std::unique_lock lock(mutex);
            // Waiting for index i in order lets a slow early file hold back later ones, but it
            // keeps the reader's rows and skip names in name order.
            arrived.wait(lock, [&] { return outcomes[static_cast<std::size_t>(i)].has_value(); });
            outcome.swap(outcomes[static_cast<std::size_t>(i)]);
        }
        if (const StatusReading* reading = std::get_if<StatusReading>(&*outcome))
            reader.add(names[i], *reading);
        else
            reader.skip(names[i], std::get<QString>(*outcome));
        // A false answer from progress ends collection early; the fleet then holds only the files
        // taken so far.
        if (progress && !progress(reader))
            break;
    }
    return reader.take();
}

Fleet readFleet(const QString& reportsFolder, const std::vector<UpdateRecord>& published,
                const FleetProgress& progress)
{
    const QDir folder(reportsFolder);
    // A missing folder throws instead of giving an empty fleet, so an absent reports folder is not
    // shown as zero machines.
    if (!folder.exists())
        throw platform::IoError(ENOENT, "list the reports in", reportsFolder.toStdString());
    const QStringList names =
        folder.entryList({QStringLiteral("*.status")}, QDir::Files | QDir::Hidden, QDir::Name);
    // Each reader thread gets its own fetch, which reads one named file inside the reports folder.
    const auto newFetch = [&folder]() -> StatusFetch {
        return [&folder](const QString& name) -> StatusOutcome { return readStatusFile(folder.filePath(name)); };
    };
    return gatherFleet(names, published, newFetch, progress);
}

std::optional<QStringList> statusFilesInIndex(const QByteArray& index)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(index, &error);
    // Malformed JSON, or a document that is not an array, gives nothing; an array with no matching
    // entries gives an empty list.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QStringList names;
    for (const QJsonValue& entry : document.array()) {
        const QString name = entry[QLatin1String("name")].toString();
        // Only file entries ending in ".status" and without a slash are kept, so each name stays a
        // single path component.
        if (entry[QLatin1String("type")].toString() == QLatin1String("file") && name.endsWith(QLatin1String(".status")) &&
            !name.contains(u'/'))
            names << name;
    }
    return names;
}

bool isSilent(const FleetRow& row, const QDateTime& silentBefore)
{
    const QDateTime lastCheck = QDateTime::fromString(row.lastCheck, Qt::ISODate);
    // A check time that is missing or not an ISO date counts as silent, as does a check earlier
    // than silentBefore.
    return !lastCheck.isValid() || lastCheck < silentBefore;
}

QStringList fleetLines(const Fleet& fleet, const QDateTime& silentBefore)
{
    QStringList lines;
    for (const FleetRow& row : fleet.rows) {
        QStringList fields;
        for (const QString* field : {&row.machine, &row.user, &row.program, &row.installedVersion,
                                     &row.publishedVersion, &row.lastResult, &row.lastCheck})
            fields << visibleText(*field);
        // The eighth field is "silent" or empty, so every line has the same eight tab-separated
        // fields.
        fields << (isSilent(row, silentBefore) ? QStringLiteral("silent") : QString());
        lines << fields.join(u'\t');
    }
    return lines;
}
