#include "engine/UpdateListCheck.h"

#include "engine/UpdateCheck.h"
#include "platform/IoError.h"
#include "platform/PassingErrors.h"
#include "store/PathRules.h"
#include "store/RecordFile.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A file written this shortly before it was read may be written again within the same tick
// of the file system's clock, leaving the same length and time: its stamp proves nothing
// until it is older. (Two seconds: the coarsest clock a share may have.)
constexpr std::int64_t UntrustedStampAge = 3'000'000'000;

bool samePrograms(const std::vector<ProgramRecord>& a, const std::vector<ProgramRecord>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(ProgramRecord)) == 0);
}

bool isPassing(const platform::IoError& error)
{
    return error.kind() == platform::IoError::Kind::System &&
           (platform::isBusyError(error.systemError()) || platform::isStaleError(error.systemError()) ||
            platform::isAbsentError(error.systemError()));
}

// One attempt: true when it came to an end (read, failed for good, or no file while there
// is no time left to look again).
bool readOnce(const UpdateListRequest& request, UpdateListReading& reading, bool mayRetry)
{
    const std::string path = systemPath(request.fileName);
    try {
        reading.readAt = platform::systemTimeNow();
        reading.stamp = platform::fileStamp(path);
        std::vector<UpdateRecord> fresh;
        const bool loaded = reading.stamp && loadRecordFile(request.fileName, fresh);
        // A file without a whole record is read too: it empties the list in memory.
        if (!loaded && !(reading.stamp && reading.stamp->size < static_cast<std::int64_t>(RecordSize))) {
            reading.passing = true;
            return !mayRetry;
        }
        reading.fileRead = true;
        reading.passing = false;
        reading.updates.swap(fresh);
        return true;
    } catch (const platform::IoError& error) {
        if (isPassing(error)) {
            reading.passing = true;
            if (mayRetry)
                return false;
            // Gone between the look and the read: as good as not there.
            if (platform::isAbsentError(error.systemError()))
                return true;
        }
        reading.failure = std::current_exception();
        return true;
    } catch (...) {
        reading.failure = std::current_exception();
        return true;
    }
}

} // namespace

UpdateListReading readUpdateList(const UpdateListRequest& request)
{
    UpdateListReading reading;
    const Clock::time_point giveUp = Clock::now() + request.retryFor;
    std::chrono::milliseconds pause(50);
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (readOnce(request, reading, now < giveUp))
            break;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, giveUp - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(300));
        reading.failure = nullptr;
    }
    if (reading.fileRead && !reading.failure) {
        try {
            pairUpdates(request.programs, reading.updates, reading.found);
        } catch (...) {
            reading.failure = std::current_exception();
        }
    }
    return reading;
}

UpdateListCheck::Way UpdateListCheck::plan(const QString& updateFolder, const std::vector<ProgramRecord>& programs)
{
    const QString fileName = updateFolder + QStringLiteral("update.conf");
    requireFitsPathLimit(fileName);
    std::optional<platform::FileStamp> now;
    try {
        now = platform::fileStamp(systemPath(fileName));
    } catch (const platform::IoError& error) {
        // The read says what is wrong, or finds the file again after a moment.
        return isPassing(error) && listWasThere_ ? Way::ReadAway : Way::ReadHere;
    }
    if (!now)
        return listWasThere_ ? Way::ReadAway : Way::NoList;
    if (stamp_ && *now == *stamp_ && fileName == fileName_ && samePrograms(programs, programs_))
        return Way::Unchanged;
    return now->size > ReadHereUpTo ? Way::ReadAway : Way::ReadHere;
}

UpdateListRequest UpdateListCheck::request(const QString& updateFolder, const std::vector<ProgramRecord>& programs,
                                           Way way) const
{
    const bool retry = way == Way::ReadAway && listWasThere_;
    return {updateFolder + QStringLiteral("update.conf"), programs, retry ? RetryFor : std::chrono::milliseconds(0)};
}

void UpdateListCheck::remember(const UpdateListRequest& request, const UpdateListReading& reading)
{
    stamp_.reset();
    if (!reading.fileRead) {
        // Not there; a failed read leaves what the last check knew.
        if (!reading.failure)
            listWasThere_ = false;
        return;
    }
    listWasThere_ = true;
    // An empty list and a failed pairing are read again at the next check: neither leaves
    // the found-updates list as the found set says.
    if (reading.failure || reading.updates.empty() || !reading.stamp)
        return;
    fileName_ = request.fileName;
    programs_ = request.programs;
    found_ = reading.found;
    if (reading.stamp->modified <= reading.readAt - UntrustedStampAge)
        stamp_ = reading.stamp;
}
