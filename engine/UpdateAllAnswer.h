#pragma once

#include "engine/UpdateRunReport.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

namespace platform {
class ChannelConnection;
}

// Exit codes of --update-all, stable for scripts.
namespace UpdateAllExit {
constexpr int Done = 0;       // every update applied, or nothing to update
constexpr int NotAll = 1;     // at least one program was not updated
constexpr int Failed = 2;     // an error kept the run from its end (said on standard error)
constexpr int InProgress = 3; // another update run is in progress; nothing was done
constexpr int Untrusted = 4;  // the list, or an update's files, not as a trusted publisher signed them
} // namespace UpdateAllExit

// Each program's version when the run began and the version offered, by program name.
using RunVersions = QHash<QString, std::pair<QString, QString>>;

// One line per program of the run, in order: "NAME<TAB>updated<TAB>OLD -> NEW<TAB>MOVED"
// (MOVED: "moved 12.3 MiB of 200 MiB"), "NAME<TAB>not updated<TAB>REASON" or
// "NAME<TAB>stopped<TAB>REASON". A tab or line end
// inside a field becomes a blank.
QStringList updateAllLines(const UpdateRunReport& report, const RunVersions& versions);
int updateAllExitCode(const UpdateRunReport& report);

// The request that the command line hands to a running window instance, and back.
struct UpdateAllRequest {
    bool closeRunning = false;

    QString line() const;
    // Nothing when `line` asks for something else ("show", or nothing at all).
    static std::optional<UpdateAllRequest> fromLine(const QString& line);
};

// The answer, line by line: "busy REASON" alone, or "out TEXT" and "err TEXT" lines for the
// command's standard output and error, ended by "exit CODE".
class UpdateAllReply {
public:
    explicit UpdateAllReply(std::shared_ptr<platform::ChannelConnection> connection);

    // Nothing was done: another run is in progress, or the instance is in a state that
    // allows none; `reason` says which.
    void refuse(const QString& reason);
    // No run could start: `problem` says why (the update list could not be read, or was
    // refused), and `exitCode` is one of UpdateAllExit's.
    void fail(const QString& problem, int exitCode);
    // Told on the command's standard error now, the run going on: what the recovery of an
    // interrupted update before it could not make whole, as the command says it without a
    // window.
    void warn(const QString& problem);
    // The run is over; `problems` are errors after it (history or program list not written).
    void finish(const UpdateRunReport& report, const RunVersions& versions, const QStringList& problems,
                bool untrusted = false);

private:
    void send(const QString& line);
    void end(int exitCode);

    std::shared_ptr<platform::ChannelConnection> connection_;
};

// What the command line does with one answer line: prints it, and returns the exit code
// once the answer is complete.
std::optional<int> relayAnswerLine(const QString& line);
