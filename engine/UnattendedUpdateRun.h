#pragma once

#include "platform/web/WebClient.h"
#include "store/TrustedKeys.h"

#include "engine/FoundUpdatesList.h"
#include "engine/UpdateAllAnswer.h"
#include "engine/UpdateRunReport.h"
#include "store/Records.h"

#include <QString>

#include <functional>
#include <vector>

// What an update run without anyone to ask did.
struct UnattendedRun {
    UpdateRunReport report;
    RunVersions versions;
    bool untrusted = false; // an update failed because it is not as a trusted publisher signed it
    bool busy = false;      // an update failed because another process was updating its program
};

// Applies every entry of `found` one after the other, with no question: each update's
// files are staged with its program still running; then a running program is passed over,
// or with `closeRunning` ended, and the files are swapped in. The version of each program
// updated is stamped in `programs`, and `applied` (when given) is called with its name and
// versions (and what it moved) the moment its files are in place, before the worker removes the old ones: the caller records
// it there. With `settingsFolder`, the files each update installed are recorded there, and
// the next update leaves those still as published as they are. Runs the calling thread's event loop while the workers copy (a QCoreApplication
// is needed).
UnattendedRun applyUnattended(std::vector<ProgramRecord>& programs, const std::vector<UpdateRecord>& updates,
                              const FoundUpdates& found, const QString& updateFolder, const TrustedKeys& trusted,
                              bool closeRunning, const web::WebOptions& web = {},
                              const std::function<void(const QString& program, const std::pair<QString, QString>& versions,
                                                       const QString& moved)>& applied = {},
                              const QString& settingsFolder = {});
