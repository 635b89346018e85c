#pragma once

#include "engine/FoundUpdatesList.h"
#include "engine/PublicationManifest.h"
#include "platform/FileStamp.h"
#include "platform/web/WebClient.h"
#include "store/Records.h"
#include "store/TrustedKeys.h"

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
    // The publishers this computer trusts: when it asks for signatures, only a list that
    // "update.sig" signs with one of their keys is read.
    TrustedKeys trusted{};
    // A web location: how to reach it, and the versions of "update.conf" (and of "update.sig")
    // the last complete reading got, so that a list that has not changed costs one small
    // answer "not modified" and no pairing.
    web::WebOptions web{};
    web::Validators since{};
    web::Validators signatureSince{};
    web::Validators keyListSince{};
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
    // Signed lists: the signature was for another list (one of the two was being replaced)
    // and the reading had no time to look again.
    bool otherList = false;
    std::optional<platform::FileStamp> signatureStamp; // of "update.sig", taken before reading it
    std::optional<platform::FileStamp> keyListStamp;   // of "update.keys", where a root key is trusted
    // Why a list was refused (its records are not read): the user is told. Empty otherwise.
    QString refusal;
    std::optional<PublicationManifest> manifest; // of a signed list that was accepted
    std::optional<std::int64_t> expires;          // of it, where it says (seconds since 1970, UTC)
    // A web location: the server said the list is as at the last reading (nothing else is
    // filled in), or the versions of what was read; and how long a busy server asked to be
    // left alone.
    bool unchanged = false;
    web::Validators validators;
    web::Validators signatureValidators;
    web::Validators keyListValidators;
    std::optional<std::chrono::seconds> retryAfter;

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
        ReadAway,  // a large file, or one to look for again: read it with time to look again
    };

    // Files up to this size are read at once, with no time to look again.
    static constexpr std::int64_t ReadHereUpTo = 256 * 1024;
    // How long a list that was there at the last check is looked for again when it is
    // missing, busy or stale: a publication on a share replaces it within this time.
    static constexpr std::chrono::milliseconds RetryFor{1000};

    // One look at the file. Throws platform::IoError for a file name that is too long. A web
    // location is read away every time (its server is asked whether the list changed), except
    // while its server has asked, with "Retry-After", to be left alone: Unchanged then, unless
    // the user asked for this check.
    Way plan(const QString& updateFolder, const std::vector<ProgramRecord>& programs, bool userAsked = false) const;
    UpdateListRequest request(const QString& updateFolder, const std::vector<ProgramRecord>& programs,
                              Way way) const;
    // A reading made here that met a missing, busy or stale file where the last check found
    // one: worth reading again, with time to retry.
    bool worthRetrying(const UpdateListReading& reading) const
    {
        return (reading.passing && listWasThere_) || reading.otherList;
    }

    // One whole check: the look at the file and, where it must be read, the reading, looked
    // for again for a moment when a file that was there is missing or busy (being replaced on
    // a share, most likely). Never throws: a failure comes back in the reading. It may block as
    // long as a share or a server does, so the window runs it on a thread of its own, on a copy
    // of this check; remember() takes its outcome back.
    struct Look {
        Way way = Way::NoList;
        UpdateListRequest request;
        UpdateListReading reading;
    };
    Look look(const QString& updateFolder, const std::vector<ProgramRecord>& programs, bool userAsked) const;

    // The keys every later reading is judged by; a change of them reads the list again.
    void setTrustedKeys(TrustedKeys trusted);
    // How a web location is reached, for every later reading.
    void setWebOptions(web::WebOptions options) { web_ = std::move(options); }
    // The refusal of `reading` when it was not told at the last check already; an accepted
    // or unsigned list makes the next refusal worth telling again.
    std::optional<QString> refusalToTell(const UpdateListReading& reading);

    // A web location's server may be out of reach for hours (a laptop away from the
    // network): a periodic check tells the first failure of such a run, not every one. True
    // when a failure was told since the last reading that got an answer; marks one as told.
    bool failureToldAlready()
    {
        const bool told = failing_;
        failing_ = true;
        return told;
    }

    const FoundUpdates& lastFound() const { return found_; }

    // Takes note of a reading's outcome, so that the next plan knows what it may skip.
    void remember(const UpdateListRequest& request, const UpdateListReading& reading);
    // The next check reads the file whatever it looks like (the list in memory was edited).
    void forget()
    {
        stamp_.reset();
        validators_ = {};
        signatureValidators_ = {};
        keyListValidators_ = {};
    }

private:
    bool signatureUnchanged(const QString& fileName) const;
    // The list last read carries an expiry, and it has passed: it is judged again, never
    // taken as unchanged.
    bool acceptedListExpired() const;

    QString fileName_;
    std::optional<platform::FileStamp> stamp_; // of the last complete read, when it can be trusted
    std::vector<ProgramRecord> programs_;      // paired with it
    FoundUpdates found_;                       // what that pairing found
    bool listWasThere_ = false;                // the last check found a file
    TrustedKeys trusted_;
    std::optional<platform::FileStamp> signatureStamp_; // of the "update.sig" read with it
    std::optional<platform::FileStamp> keyListStamp_;   // of the "update.keys" read with it
    QString toldRefusal_;
    web::WebOptions web_;
    web::Validators validators_;          // of the web location's last complete reading
    web::Validators signatureValidators_; // of the "update.sig" read with it
    web::Validators keyListValidators_;   // of the "update.keys" read with it
    std::optional<std::chrono::steady_clock::time_point> leftAloneUntil_; // a server's "Retry-After", capped
    bool failing_ = false; // a failure was told, and no reading got an answer since
    std::optional<std::int64_t> expires_; // of the list last read, where it says
};
