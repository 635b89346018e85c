#pragma once

#include "store/MachineStatus.h"
#include "store/Records.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

// The fleet as the clients report it in an update folder's "reports/": every machine and
// user with each program's installed version beside the published one.

struct FleetRow {
    QString machine;
    QString user;
    QString program;          // empty for a machine that registers no program
    QString installedVersion;
    QString publishedVersion; // empty when the update list publishes none for the program
    QString lastResult;       // "updated", "not updated: REASON", "signature refused: REASON", or empty
    QString lastCheck;        // ISO 8601, or empty when the machine never read the list
    bool upToDate = true;
};

struct Fleet {
    std::vector<FleetRow> rows; // by machine, user and program
    int machines = 0;
    // Files passed over, each with why ("NAME: it is larger than a status may be"), and the
    // lines passed over in the files that were read.
    QStringList skippedFiles;
    int skippedLines = 0;

    bool everyMachineUpToDate() const;
};

// Gathers the fleet from the status files one by one, judged by `published` (from the update
// list). A file whose machine and user do not give its own name is passed over: a client
// writes no other machine's file, so such a file is a copy or a forgery.
class FleetReader {
public:
    explicit FleetReader(const std::vector<UpdateRecord>& published);
    void add(const QString& fileName, const StatusReading& reading);
    void skip(const QString& fileName, const QString& why);
    Fleet take(); // sorted
    // The rows gathered so far, in the order their files came.
    const std::vector<FleetRow>& rows() const { return fleet_.rows; }

private:
    QHash<QString, qlonglong> published_;
    Fleet fleet_;
    int unnamed_ = 0;
};

// Told after each file what has been gathered so far; false stops the reading (whoever
// waited for it is gone).
using FleetProgress = std::function<bool(const FleetReader&)>;

// What became of one status file: what was read in it, or why nothing could be.
using StatusOutcome = std::variant<StatusReading, QString>;
// The way one reading thread has to a status file by its name. Throws what it meets.
using StatusFetch = std::function<StatusOutcome(const QString& name)>;

// Reads the status files `names`, several at once, each thread through a fetch of its own
// made by `newFetch` (a web client belongs to the thread it was made on), and gathers them
// in the order of the names.
Fleet gatherFleet(const QStringList& names, const std::vector<UpdateRecord>& published,
                  const std::function<StatusFetch()>& newFetch, const FleetProgress& progress);

// Reads every "*.status" in `reportsFolder`. Throws platform::IoError when the folder
// cannot be listed.
Fleet readFleet(const QString& reportsFolder, const std::vector<UpdateRecord>& published,
                const FleetProgress& progress = {});

// The "*.status" files named by an nginx index in JSON (autoindex_format json): the "name"
// of every entry of "type" "file". Nothing when `index` is no such list.
std::optional<QStringList> statusFilesInIndex(const QByteArray& index);

// Whether the row's machine has not read the update list since `silentBefore`, or never.
bool isSilent(const FleetRow& row, const QDateTime& silentBefore);

// The rows as tab-separated lines (machine, user, program, installed version, published
// version, last result, last check, "silent" or nothing), every field shown with its control
// characters escaped.
QStringList fleetLines(const Fleet& fleet, const QDateTime& silentBefore);
