#pragma once

#include "engine/ProcessGuard.h"
#include "platform/ProcessTable.h"

#include <QString>

#include <functional>
#include <optional>

// What the guard asks the user while a program to be updated is running.
struct RunningInstanceQuestions {
    // Asks the user to close the program, and returns once they have answered.
    std::function<void()> askToClose;
    // The program is still running after the request to end it was refused (another user's
    // program, missing rights) or went unheeded: true when the user gives up its update.
    std::function<bool()> askToSkip;
};

// Waits until no instance of `program` runs: asks the user to close it, then ends what is
// left, and looks again. True once a fresh look finds none; false when the user gave the
// update up because the program could not be ended.
bool waitUntilNotRunning(const GuardedProgram& program, const RunningInstanceQuestions& questions,
                         platform::ProcessTable& table = platform::systemProcessTable(),
                         const EndingTimes& times = {});

// The same when no one is there to ask (the command line, or a request it handed to the
// window): a running `program` is passed over, or with `closeRunning` ended without a
// question. Nothing when it does not run (any more), so its files may be swapped in;
// otherwise why it is passed over.
std::optional<QString> clearWithoutQuestions(const GuardedProgram& program, bool closeRunning,
                                             platform::ProcessTable& table = platform::systemProcessTable(),
                                             const EndingTimes& times = {});
