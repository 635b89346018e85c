#include "engine/FleetTable.h"

#include "platform/IoError.h"
#include "store/RecordText.h"
#include "store/VisibleText.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <tuple>
#include <exception>

namespace {

// A few names tell what is wrong; ten thousand hostile files must not flood the terminal.
constexpr int NamedSkippedFiles = 20;

// The highest integer version published for each name; a version that is no integer offers
// no update, as at a check.
QHash<QString, qlonglong> publishedVersions(const std::vector<UpdateRecord>& updates)
{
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
    return program.reason.isEmpty() || word.isEmpty() ? word : word + QStringLiteral(": ") + program.reason;
}

QString timeText(const QDateTime& time)
{
    return time.isValid() ? time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate) : QString();
}

} // namespace

bool Fleet::everyMachineUpToDate() const
{
    return std::all_of(rows.begin(), rows.end(), [](const FleetRow& row) { return row.upToDate; });
}

Fleet readFleet(const QString& reportsFolder, const std::vector<UpdateRecord>& published)
{
    const QDir folder(reportsFolder);
    if (!folder.exists())
        throw platform::IoError(ENOENT, "list the reports in", reportsFolder.toStdString());
    const QHash<QString, qlonglong> versions = publishedVersions(published);
    Fleet fleet;
    int unnamed = 0;
    const auto skipFile = [&](const QString& name, const QString& why) {
        if (fleet.skippedFiles.size() < NamedSkippedFiles)
            fleet.skippedFiles << name + QStringLiteral(": ") + why;
        else
            ++unnamed;
    };
    for (const QString& name : folder.entryList({QStringLiteral("*.status")}, QDir::Files | QDir::Hidden, QDir::Name)) {
        StatusReading reading;
        try {
            reading = readStatusFile(folder.filePath(name));
        } catch (const std::exception& error) {
            skipFile(name, QString::fromUtf8(error.what()));
            continue;
        }
        fleet.skippedLines += reading.skippedLines;
        if (!reading.status) {
            skipFile(name, reading.refusal);
            continue;
        }
        const MachineStatus& status = *reading.status;
        if (statusFileName(status.machine, status.user) != name) {
            skipFile(name, QStringLiteral("it speaks for another machine or user"));
            continue;
        }
        ++fleet.machines;
        const QString lastCheck = timeText(status.lastCheck);
        if (status.programs.empty())
            fleet.rows.push_back({status.machine, status.user, {}, {}, {}, {}, lastCheck, true});
        for (const ProgramStatus& program : status.programs) {
            FleetRow row{status.machine, status.user, program.name, program.installedVersion, {}, resultText(program),
                         lastCheck, true};
            if (const auto found = versions.constFind(program.name); found != versions.cend()) {
                row.publishedVersion = QString::number(*found);
                bool integer = false;
                const qlonglong installed = program.installedVersion.trimmed().toLongLong(&integer);
                row.upToDate = integer && installed >= *found;
            }
            fleet.rows.push_back(std::move(row));
        }
    }
    if (unnamed > 0)
        fleet.skippedFiles << QStringLiteral("%1 more").arg(unnamed);
    std::stable_sort(fleet.rows.begin(), fleet.rows.end(), [](const FleetRow& a, const FleetRow& b) {
        return std::tie(a.machine, a.user, a.program) < std::tie(b.machine, b.user, b.program);
    });
    return fleet;
}

QStringList fleetLines(const Fleet& fleet)
{
    QStringList lines;
    for (const FleetRow& row : fleet.rows) {
        QStringList fields;
        for (const QString* field : {&row.machine, &row.user, &row.program, &row.installedVersion,
                                     &row.publishedVersion, &row.lastResult, &row.lastCheck})
            fields << visibleText(*field);
        lines << fields.join(u'\t');
    }
    return lines;
}
