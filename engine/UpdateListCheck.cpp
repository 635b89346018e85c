#include "engine/UpdateListCheck.h"

#include "engine/ListFreshness.h"
#include "engine/PublicationCheck.h"
#include "engine/PublicationFiles.h"
#include "engine/UpdateCheck.h"
#include "platform/FileAccess.h"
#include "platform/IoError.h"
#include "platform/PassingErrors.h"
#include "store/PathRules.h"
#include "store/RecordFile.h"
#include "store/UpdateLocation.h"

#include <algorithm>
#include <cerrno>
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

QString signatureFileOf(const QString& listFileName) { return folderPart(listFileName) + QStringLiteral("update.sig"); }
QString keyListFileOf(const QString& listFileName) { return folderPart(listFileName) + QStringLiteral("update.keys"); }

// A file that was there a moment ago and is gone: being replaced, most likely.
QByteArray stillThere(const std::optional<QByteArray>& bytes, const std::string& path)
{
    if (!bytes)
        throw platform::IoError(ENOENT, "read", path);
    return *bytes;
}

// An "update.sig" too large to be read is refused as any signature that does not hold.
bool refuseOversizeSignature(UpdateListReading& reading, const char* why)
{
    reading.passing = false;
    reading.otherList = false;
    reading.fileRead = true;
    reading.updates.clear();
    reading.refusal = untrustedListMessage() + QStringLiteral(": ") + QString::fromUtf8(why);
    return true;
}

// A signed list: its exact bytes and those of "update.sig" are judged first, and the records
// are taken from those very bytes. False when the attempt met a signature for another list
// and may look again.
bool judgeSigned(const UpdateListRequest& request, UpdateListReading& reading, const PublishedSignatures& published,
                 bool mayRetry)
{
    const QByteArray& list = published.list;
    PublicationVerdict verdict = judgePublication(folderPart(request.fileName), published, request.trusted);
    reading.otherList = verdict.outcome == PublicationVerdict::Outcome::OtherList;
    if (reading.otherList && (mayRetry || request.retryFor.count() == 0)) {
        reading.passing = true;
        return !mayRetry;
    }
    reading.passing = false;
    reading.otherList = false;
    reading.fileRead = true;
    reading.updates.clear();
    if (!verdict.accepted()) {
        reading.refusal = untrustedListMessage(verdict);
        return true;
    }
    reading.refusal.clear();
    if (verdict.terms)
        reading.expires = verdict.terms->expires;
    reading.updates.resize(static_cast<std::size_t>(list.size()) / RecordSize);
    if (!reading.updates.empty())
        std::memcpy(reading.updates.data(), list.constData(), reading.updates.size() * RecordSize);
    reading.manifest = std::move(verdict.manifest);
    return true;
}

bool readSigned(const UpdateListRequest& request, UpdateListReading& reading, bool mayRetry)
{
    const std::string path = systemPath(request.fileName);
    const std::string signaturePath = systemPath(signatureFileOf(request.fileName));
    reading.signatureStamp = platform::fileStamp(signaturePath);
    PublishedSignatures published;
    if (!request.trusted.roots.empty()) {
        const std::string keysPath = systemPath(keyListFileOf(request.fileName));
        reading.keyListStamp = platform::fileStamp(keysPath);
        if (reading.keyListStamp)
            published.keyList = stillThere(readPublicationFile(keysPath, PublicationFile::KeyList), keysPath);
    }
    published.list = stillThere(readPublicationFile(path, PublicationFile::List), path);
    try {
        if (reading.signatureStamp)
            published.signature = stillThere(readPublicationFile(signaturePath, PublicationFile::Signature), signaturePath);
    } catch (const platform::IoError& error) {
        if (error.kind() != platform::IoError::Kind::TooManyRecords)
            throw;
        return refuseOversizeSignature(reading, error.what());
    }
    return judgeSigned(request, reading, published, mayRetry);
}

// A list on a web server. It is asked for only if changed since the last complete reading;
// where signatures are asked for, "update.sig" is too, and the list counts as unchanged only
// when both are.
bool readFromWeb(const UpdateListRequest& request, UpdateListReading& reading, bool mayRetry)
{
    web::WebClient client(request.web);
    const QString location = folderPart(request.fileName);
    const QUrl listAddress = webAddressOf(location, fileNameOf(PublicationFile::List));
    const bool signedList = request.trusted.required;
    web::Validators listSince = request.since;
    web::Document list = fetchPublicationFile(client, location, PublicationFile::List, listSince);
    std::optional<web::Document> signature;
    std::optional<web::Document> keyList;
    if (signedList && list.state != web::Document::State::Missing) {
        // An "update.sig" too large to be had is refused as any signature that does not hold.
        const auto fetchSignature = [&](const web::Validators& since) {
            try {
                signature = fetchPublicationFile(client, location, PublicationFile::Signature, since);
                return true;
            } catch (const web::WebError& error) {
                if (error.kind() != web::WebError::Kind::TooLarge)
                    throw;
                refuseOversizeSignature(reading, error.what());
                return false;
            }
        };
        if (!fetchSignature(request.signatureSince))
            return true;
        const bool listUnchanged = list.state == web::Document::State::Unchanged;
        const bool signatureUnchanged = signature->state == web::Document::State::Unchanged;
        if (listUnchanged != signatureUnchanged) {
            // One of the two changed: both are needed whole, as they are now.
            if (listUnchanged)
                list = fetchPublicationFile(client, location, PublicationFile::List, listSince = {});
            else if (!fetchSignature({}))
                return true;
        }
        if (!request.trusted.roots.empty()) {
            // The key list decides as much as the signature: all three are as last read, or
            // all are needed whole.
            keyList = fetchPublicationFile(client, location, PublicationFile::KeyList, request.keyListSince);
            const bool restUnchanged = list.state == web::Document::State::Unchanged;
            const bool keysUnchanged = keyList->state == web::Document::State::Unchanged;
            if (restUnchanged && !keysUnchanged) {
                list = fetchPublicationFile(client, location, PublicationFile::List, listSince = {});
                if (!fetchSignature({}))
                    return true;
            } else if (!restUnchanged && keysUnchanged) {
                keyList = fetchPublicationFile(client, location, PublicationFile::KeyList);
            }
        }
    }
    if (list.state == web::Document::State::Missing) {
        reading.passing = true;
        return !mayRetry;
    }
    reading.passing = false;
    // "Not modified" to a request that named no earlier reading keeps the client on whatever
    // it read last, for ever: anyone on the path of an "http://" location could freeze it so.
    const bool askedWhole = listSince.empty() || (signature && request.signatureSince.empty());
    if (list.state == web::Document::State::Unchanged && askedWhole) {
        reading.fileRead = true;
        reading.updates.clear();
        reading.refusal = QStringLiteral("The web server answered \"not modified\" to a request for the whole update "
                                         "list \"%1\"; no update is taken from it.")
                              .arg(listAddress.toDisplayString());
        return true;
    }
    if (list.state == web::Document::State::Unchanged) {
        reading.unchanged = true;
        reading.validators = list.validators;
        if (signature)
            reading.signatureValidators = signature->validators;
        if (keyList)
            reading.keyListValidators = keyList->validators;
        return true;
    }
    // A server that answers every address with a page of its own (a login portal, a "not
    // found" page sent as 200) must not be read as records.
    if (list.body.size() % qsizetype(RecordSize) != 0)
        throw web::WebError(web::WebError::Kind::Content,
                            QStringLiteral("\"%1\" is no update list: its %2 bytes are not whole records of %3 bytes "
                                           "(the web server may have sent a page of its own instead).")
                                .arg(listAddress.toDisplayString())
                                .arg(list.body.size())
                                .arg(RecordSize));
    reading.validators = list.validators;
    if (signedList) {
        PublishedSignatures published{list.body, std::nullopt, std::nullopt};
        if (signature && signature->state == web::Document::State::Fetched) {
            published.signature = signature->body;
            reading.signatureValidators = signature->validators;
        }
        if (keyList && keyList->state == web::Document::State::Fetched) {
            published.keyList = keyList->body;
            reading.keyListValidators = keyList->validators;
        }
        return judgeSigned(request, reading, published, mayRetry);
    }
    reading.fileRead = true;
    reading.updates.resize(static_cast<std::size_t>(list.body.size()) / RecordSize);
    if (!reading.updates.empty())
        std::memcpy(reading.updates.data(), list.body.constData(), reading.updates.size() * RecordSize);
    return true;
}

// One attempt: true when it came to an end (read, failed for good, or no file while there
// is no time left to look again).
bool readOnce(const UpdateListRequest& request, UpdateListReading& reading, bool mayRetry)
{
    try {
        if (isWebLocation(request.fileName))
            return readFromWeb(request, reading, mayRetry);
        const std::string path = systemPath(request.fileName);
        reading.readAt = platform::systemTimeNow();
        reading.stamp = platform::fileStamp(path);
        if (reading.stamp && request.trusted.required)
            return readSigned(request, reading, mayRetry);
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
    } catch (const web::WebError& error) {
        reading.retryAfter = error.retryAfter();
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

UpdateListCheck::Way UpdateListCheck::plan(const QString& updateFolder, const std::vector<ProgramRecord>& programs,
                                           bool userAsked) const
{
    const QString fileName = updateFolder + QStringLiteral("update.conf");
    if (isWebLocation(updateFolder)) {
        if (!userAsked && leftAloneUntil_ && Clock::now() < *leftAloneUntil_)
            return Way::Unchanged;
        return Way::ReadAway;
    }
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
    if (stamp_ && *now == *stamp_ && fileName == fileName_ && samePrograms(programs, programs_) &&
        signatureUnchanged(fileName) && !acceptedListExpired())
        return Way::Unchanged;
    return now->size > ReadHereUpTo ? Way::ReadAway : Way::ReadHere;
}

UpdateListCheck::Look UpdateListCheck::look(const QString& updateFolder, const std::vector<ProgramRecord>& programs,
                                            bool userAsked) const
{
    Look look;
    try {
        look.way = plan(updateFolder, programs, userAsked);
    } catch (...) {
        look.way = Way::ReadHere;
        look.request = request(updateFolder, programs, look.way);
        look.reading.failure = std::current_exception();
        return look;
    }
    if (look.way == Way::NoList || look.way == Way::Unchanged)
        return look;
    look.request = request(updateFolder, programs, look.way);
    look.reading = readUpdateList(look.request);
    if (look.way == Way::ReadHere && worthRetrying(look.reading)) {
        look.way = Way::ReadAway;
        look.request = request(updateFolder, programs, look.way);
        look.reading = readUpdateList(look.request);
    }
    // A server (or anyone on the path) that answers "not modified" for ever must not keep
    // an expired list alive: what was read last has expired, whatever the answer says.
    if (look.reading.unchanged && acceptedListExpired()) {
        look.reading = {};
        look.reading.fileRead = true;
        look.reading.refusal = expiredListMessage(*expires_);
    }
    return look;
}

UpdateListRequest UpdateListCheck::request(const QString& updateFolder, const std::vector<ProgramRecord>& programs,
                                           Way way) const
{
    const bool retry = way == Way::ReadAway && (listWasThere_ || trusted_.required);
    UpdateListRequest request{updateFolder + QStringLiteral("update.conf"), programs,
                              retry ? RetryFor : std::chrono::milliseconds(0), trusted_, web_};
    // "Not modified" means "as last read" only for the same list paired with the same programs.
    if (request.fileName == fileName_ && samePrograms(programs, programs_) && !acceptedListExpired()) {
        request.since = validators_;
        request.signatureSince = signatureValidators_;
        request.keyListSince = keyListValidators_;
    }
    return request;
}

void UpdateListCheck::remember(const UpdateListRequest& request, const UpdateListReading& reading)
{
    // However long a server asks for, the checks come back within the longest quiet: one
    // answer must not silence them for years.
    if (reading.retryAfter)
        leftAloneUntil_ = Clock::now() + std::min<Clock::duration>(*reading.retryAfter, web_.longestQuiet);
    if (!reading.failure) {
        failing_ = false;
        leftAloneUntil_.reset();
    }
    if (reading.unchanged) {
        listWasThere_ = true;
        return;
    }
    stamp_.reset();
    validators_ = {};
    signatureValidators_ = {};
    keyListValidators_ = {};
    if (!reading.fileRead) {
        // Not there; a failed read leaves what the last check knew.
        if (!reading.failure)
            listWasThere_ = false;
        return;
    }
    listWasThere_ = true;
    expires_ = reading.expires;
    // A refused list offers nothing, also to a later "not modified" answer.
    if (!reading.refusal.isEmpty())
        found_.clear();
    // An empty list and a failed pairing are read again at the next check: neither leaves
    // the found-updates list as the found set says.
    const bool web = isWebLocation(request.fileName);
    if (reading.failure || reading.updates.empty() || (!reading.stamp && !web))
        return;
    fileName_ = request.fileName;
    programs_ = request.programs;
    signatureStamp_ = reading.signatureStamp;
    keyListStamp_ = reading.keyListStamp;
    found_ = reading.found;
    if (web) {
        validators_ = reading.validators;
        signatureValidators_ = reading.signatureValidators;
        keyListValidators_ = reading.keyListValidators;
    } else if (reading.stamp->modified <= reading.readAt - UntrustedStampAge) {
        stamp_ = reading.stamp;
    }
}

bool UpdateListCheck::acceptedListExpired() const { return expires_ && secondsNow() >= *expires_; }

bool UpdateListCheck::signatureUnchanged(const QString& fileName) const
{
    if (!trusted_.required)
        return true;
    try {
        return platform::fileStamp(systemPath(signatureFileOf(fileName))) == signatureStamp_ &&
               (trusted_.roots.empty() || platform::fileStamp(systemPath(keyListFileOf(fileName))) == keyListStamp_);
    } catch (const platform::IoError&) {
        return false; // the read says what is wrong
    }
}

void UpdateListCheck::setTrustedKeys(TrustedKeys trusted)
{
    if (trusted.required != trusted_.required || trusted.keys != trusted_.keys || trusted.roots != trusted_.roots)
        forget();
    trusted_ = std::move(trusted);
}

std::optional<QString> UpdateListCheck::refusalToTell(const UpdateListReading& reading)
{
    if (reading.refusal.isEmpty()) {
        if (reading.fileRead)
            toldRefusal_.clear();
        return std::nullopt;
    }
    if (reading.refusal == toldRefusal_)
        return std::nullopt;
    toldRefusal_ = reading.refusal;
    return reading.refusal;
}
