#pragma once

#include "store/Records.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// Records an update the moment its program's files are in place, before anyone is told:
// "programs.conf" in `settingsFolder` with `programs` as they now stand (the new version
// stamped), then the program's "updated" line in the history, each on disk when it returns.
// A crash, a SIGTERM or a log-off afterwards neither offers the update again nor loses its
// line. Returns what could not be written, as messages for the user.
QStringList recordApplied(const std::vector<ProgramRecord>& programs, const QString& settingsFolder,
                          const QString& program, const std::pair<QString, QString>& versions,
                          const QString& moved = {});
