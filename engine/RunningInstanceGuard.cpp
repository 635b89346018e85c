#include "engine/RunningInstanceGuard.h"

bool waitUntilNotRunning(const GuardedProgram& program, const RunningInstanceQuestions& questions,
                         platform::ProcessTable& table, const EndingTimes& times)
{
    while (processExists(program, table)) {
        questions.askToClose();
        if (endInstances(program, table, times))
            continue; // a fresh look decides: another instance may have been started meanwhile
        // Asking to close it again and again would hold the run, and the whole program,
        // for as long as the process lives: the user may give this update up instead.
        if (processExists(program, table) && questions.askToSkip())
            return false;
    }
    return true;
}

std::optional<QString> clearWithoutQuestions(const GuardedProgram& program, bool closeRunning,
                                             platform::ProcessTable& table, const EndingTimes& times)
{
    if (!processExists(program, table))
        return std::nullopt;
    if (!closeRunning)
        return QStringLiteral("it is running (--close-running closes it)");
    endInstances(program, table, times);
    if (processExists(program, table)) // refused, or started again meanwhile
        return QStringLiteral("it is running and could not be closed");
    return std::nullopt;
}
