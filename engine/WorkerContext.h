#pragma once

#include "engine/CopyProgress.h"
#include "store/Records.h"
#include "store/TrustedKeys.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

// The caller's side of one blocking update (runWorkerAndWait): its program list, stamped on
// the calling thread once the worker has handed back its result, and the update folder. The
// worker itself gets copies.
struct WorkerContext {
    WorkerContext(std::vector<ProgramRecord>& programs, const QString& updateFolder, std::atomic<bool>& workerDone)
        : programs(programs), updateFolder(updateFolder), workerDone(workerDone)
    {
    }

    std::vector<ProgramRecord>& programs; // the caller stamps the new version into one record
    const QString& updateFolder;          // the update folder, ending with a separator
    TrustedKeys trusted{};                // the publishers trusted; none asks for no signature
    QString settingsFolder;               // where what each update installed is recorded; empty: nowhere
    std::atomic<bool>& workerDone;        // false while the worker runs
    CopyProgress progress;                // the file being copied, as last seen
    QString failure;                      // why the update was not applied; empty when it was
    std::int64_t movedBytes = 0;          // applied: the bytes read and written (UpdateOutcome)
    std::int64_t updateBytes = 0;         // applied: the bytes the update's files hold in all
    std::chrono::steady_clock::time_point handedBack; // when the worker handed back its outcome
};
