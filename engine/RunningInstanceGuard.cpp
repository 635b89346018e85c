#include "engine/RunningInstanceGuard.h"

#include "engine/ProcessGuard.h"
#include "store/ProgramName.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <chrono>

namespace {

// The guard over every name the program's executable may have.
bool anyRunning(const QStringList& names, platform::ProcessTable& table)
{
    return std::any_of(names.begin(), names.end(), [&](const QString& name) { return processExists(name, table); });
}

// Nonzero when the system accepted a request to end one of them.
std::int32_t endAll(const QStringList& names, platform::ProcessTable& table)
{
    std::int32_t accepted = 0;
    for (const QString& name : names)
        if (killTask(name, table) != 0)
            accepted = 1;
    return accepted;
}

bool allGoneWithin(const QStringList& names, std::chrono::milliseconds limit, platform::ProcessTable& table)
{
    const QDeadlineTimer deadline(limit);
    return std::all_of(names.begin(), names.end(), [&](const QString& name) {
        return processesGoneWithin(name, std::chrono::milliseconds(deadline.remainingTime()), table);
    });
}

} // namespace

bool waitUntilNotRunning(const QString& programName, const RunningInstanceQuestions& questions,
                         platform::ProcessTable& table)
{
    const QStringList executables = executableNamesOf(programName);
    while (anyRunning(executables, table)) {
        questions.askToClose();
        // A look straight after the request could still see the processes being ended and
        // ask the user again for nothing.
        if (endAll(executables, table) != 0 && allGoneWithin(executables, std::chrono::seconds(2), table))
            return true;
        // Asking to close it again and again would hold the run, and the whole program,
        // for as long as the process lives: the user may give this update up instead.
        if (anyRunning(executables, table) && questions.askToSkip())
            return false;
    }
    return true;
}
