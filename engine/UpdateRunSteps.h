#pragma once

#include "engine/ProcessGuard.h"
#include "store/Records.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

// The index of the last update record named exactly `name` (same bytes, letter case
// included), or nothing when none is.
std::optional<std::size_t> lastUpdateNamed(const std::vector<UpdateRecord>& updates, const QByteArray& name);

// The index of the last registered program named exactly `name`, or nothing: the program an
// update of that name applies to.
std::optional<std::size_t> lastProgramNamed(const std::vector<ProgramRecord>& programs, const CountedString<255>& name);

// What the guard looks for before `update` is applied to `program` (the last registered
// program of its name, when there is one): the program's executable under each name it may
// have (see executableNamesOf), by name and, where it is installed, by path.
GuardedProgram guardedProgramFor(const UpdateRecord& update, const ProgramRecord* program);

// The message that asks the user to close a running instance of `programName` first. The
// two carriage returns without a line feed are the program's own words.
QString runningInstanceText(const QString& programName);

// The question asked when a running instance of `programName` could not be ended: Yes gives
// its update up for this run.
QString cannotCloseText(const QString& programName);
