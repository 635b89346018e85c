#pragma once

#include "store/Records.h"
#include "store/TrustedKeys.h"
#include "platform/web/WebClient.h"

#include <QString>

#include <chrono>
#include <cstdint>

// What one update worker is given: copies, so that nothing the user does meanwhile (a
// dialog that edits the program list, a check that reloads the update list, a new update
// folder) can change what a running worker reads.
struct UpdateJob {
    UpdateRecord update;   // the published update to apply
    ProgramRecord program; // the registered program of the update's name, as it was when the job was made
    QString updateFolder;  // the update folder, ending with a separator
    // The publishers this computer trusts: when it asks for signatures, the update must be
    // in a list a trusted key signed, and every file copied must be as the signature says.
    TrustedKeys trusted{};
    // How an update folder on a web server is reached (its files are downloaded, staged and
    // held against the publication's manifest as they come).
    web::WebOptions web{};
    // A copy from an update folder that brings no byte for this long fails: a share whose
    // server froze holds an update no longer than a web server may.
    std::chrono::milliseconds shareStallTimeout = web::WebOptions{}.stallTimeout;
    // The settings folder (ending with a separator) that keeps what each program's last
    // update installed (store/InstalledFiles.h): a file published as it is installed then
    // stays as it is. Empty: nothing is read or recorded, and every file is copied.
    QString settingsFolder{};
};

// What a worker hands back. It never stamps the version itself: the UI thread does, on Applied.
struct UpdateOutcome {
    enum class Result {
        Applied, // every file replaced
        Failed,  // nothing replaced; `failure` says why
        Stopped  // stopped on request before anything was replaced
    };
    Result result = Result::Failed;
    QString failure;
    bool untrusted = false; // failed because the publication is not as a trusted publisher signed it
    bool busy = false;      // failed because another process is updating the program's folder
    // Applied: the bytes the update read and wrote, of those its files hold in all (files
    // already installed as published stay as they are).
    std::int64_t movedBytes = 0;
    std::int64_t updateBytes = 0;
};
