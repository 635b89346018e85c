#pragma once

#include "engine/FoundUpdatesList.h"
#include "platform/FileStamp.h"
#include "store/Records.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

// What one reading of "update.conf" is to do. It works on copies, so that it may run on a
// thread of its own.
struct UpdateListRequest {
    QString fileName; // "update.conf" with its folder
    std::vector<ProgramRecord> programs;
    // How long a file that is missing, busy or stale is looked for again.
    std::chrono::milliseconds retryFor{0};
};

// What it found.
struct UpdateListReading {
    bool fileRead = false;             // the file was read whole; `updates` holds its records
    std::vector<UpdateRecord> updates;
    std::optional<platform::FileStamp> stamp; // of the file read, taken before reading it
    std::int64_t readAt = 0;           // when the read began, on the clock files are stamped with
    FoundUpdates found;                // all of them, or those before a version that is no integer
    std::exception_ptr failure;        // an I/O error of the read, or the conversion error
    bool passing = false;              // no file, or a busy or stale one, when the time to retry ran out

    bool listFound() const { return fileRead && !updates.empty() && !failure; }
};

// Reads the file whole and pairs its records with the programs, trying again for a while
// when the request allows it. Never throws: a failure comes back in `failure`. Any thread.
UpdateListReading readUpdateList(const UpdateListRequest& request);

// The update check's memory of the last complete read of "update.conf", so that a check of a
// file that has not changed since costs one look at the folder: no read, no pairing, and a
// found-updates list that stays as it is.
class UpdateListCheck {
public:
    enum class Way {
        NoList,    // no file, and none at the last check either: nothing to read
        Unchanged, // the file and the programs are as at the last complete read: lastFound()
        ReadHere,  // a small file: read it at once
        ReadAway,  // a large file, or one to look for again: read it on a thread of its own
    };

    // Files up to this size are read on the calling thread: a few milliseconds at most.
    static constexpr std::int64_t ReadHereUpTo = 256 * 1024;
    // How long a list that was there at the last check is looked for again when it is
    // missing, busy or stale: a publication on a share replaces it within this time.
    static constexpr std::chrono::milliseconds RetryFor{1000};

    // One look at the file. Throws platform::IoError for a file name that is too long.
    Way plan(const QString& updateFolder, const std::vector<ProgramRecord>& programs);
    UpdateListRequest request(const QString& updateFolder, const std::vector<ProgramRecord>& programs,
                              Way way) const;
    // A reading made here that met a missing, busy or stale file where the last check found
    // one: worth reading again, with time to retry.
    bool worthRetrying(const UpdateListReading& reading) const { return reading.passing && listWasThere_; }

    const FoundUpdates& lastFound() const { return found_; }

    // Takes note of a reading's outcome, so that the next plan knows what it may skip.
    void remember(const UpdateListRequest& request, const UpdateListReading& reading);
    // The next check reads the file whatever it looks like (the list in memory was edited).
    void forget() { stamp_.reset(); }

private:
    QString fileName_;
    std::optional<platform::FileStamp> stamp_; // of the last complete read, when it can be trusted
    std::vector<ProgramRecord> programs_;      // paired with it
    FoundUpdates found_;                       // what that pairing found
    bool listWasThere_ = false;                // the last check found a file
};
