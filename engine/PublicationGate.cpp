/*
 * Reads the update list, its signature and, when the job trusts root keys, its key list as they
 * are at the moment of the call, from disk or through the web client, and gives them to
 * judgePublication. While the verdict is OtherList, signedManifestFor reads them all again every
 * 50 milliseconds for up to a second. It then throws UntrustedPublication unless the verdict is
 * accepted and the judged list still holds the job's record. publishedManifestFor turns a missing
 * or unparsable unsigned manifest into UpdateError.
 */
#include "engine/PublicationGate.h"

#include "engine/ListFreshness.h"
#include "engine/PublicationCheck.h"
#include "engine/PublicationFiles.h"
#include "platform/IoError.h"
#include "store/PathRules.h"
#include "store/RecordText.h"
#include "store/UpdateLocation.h"

#include <QByteArrayView>

#include <chrono>
#include <optional>
#include <thread>

namespace {

// The file `which` beside the update list of `job`, as it is now; nothing when there is none.
std::optional<QByteArray> besideTheList(const UpdateJob& job, web::WebClient* client, PublicationFile which)
{
    // A folder not on the web is read by path from the file system, and `client` is not touched.
    if (!isWebLocation(job.updateFolder))
        return readPublicationFile(systemPath(job.updateFolder + QString::fromLatin1(fileNameOf(which))), which);
    // A web folder dereferences `client`, which the caller must supply for such a location.
    web::Document document = fetchPublicationFile(*client, job.updateFolder, which);
    // Only a Missing document means there is no file; the body is returned for any other state.
    if (document.state == web::Document::State::Missing)
        return std::nullopt;
    return std::move(document.body);
}

// "update.sig" beside the list; one too large to be read is a refusal like any other.
std::optional<QByteArray> signatureBeside(const UpdateJob& job, web::WebClient* client)
{
    try {
        return besideTheList(job, client, PublicationFile::Signature);
    } catch (const platform::IoError& error) {
        // Other read errors pass through unchanged; only a signature with too many records becomes
        // a refusal.
        if (error.kind() != platform::IoError::Kind::TooManyRecords)
            throw;
        throw UntrustedPublication(untrustedListMessage() + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    } catch (const web::WebError& error) {
        // Likewise, only a download too large becomes a refusal; other web errors keep their own
        // kind.
        if (error.kind() != web::WebError::Kind::TooLarge)
            throw;
        throw UntrustedPublication(untrustedListMessage() + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
}

// Whether `list` holds `record` byte for byte, at a record's place.
bool holds(const QByteArray& list, const UpdateRecord& record)
{
    const QByteArrayView wanted(reinterpret_cast<const char*>(&record), sizeof record);
    // Offsets step by whole records from 0, so a match counts only at a record boundary: with
    // 200-byte records and a 450-byte list, offsets 0 and 200 are checked, 400 is not.
    for (qsizetype at = 0; at + qsizetype(sizeof record) <= list.size(); at += qsizetype(sizeof record))
        if (QByteArrayView(list.constData() + at, sizeof record) == wanted)
            return true;
    return false;
}

} // namespace

PublicationManifest signedManifestFor(const UpdateJob& job, web::WebClient* client)
{
    using Clock = std::chrono::steady_clock;
    // A steady clock, so a change of the wall clock neither shortens nor prolongs the second of
    // retries.
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(1);
    for (;;) {
        const std::optional<QByteArray> list = besideTheList(job, client, PublicationFile::List);
        if (!list)
            throw UntrustedPublication(QStringLiteral("The update list \"%1\" is gone; check for updates again.")
                                           .arg(job.updateFolder + QStringLiteral("update.conf")));
        PublishedSignatures published{*list, signatureBeside(job, client), std::nullopt};
        // Without trusted roots, keyList stays empty and no key list is fetched.
        if (!job.trusted.roots.empty())
            published.keyList = besideTheList(job, client, PublicationFile::KeyList);
        const PublicationVerdict verdict = judgePublication(job.updateFolder, published, job.trusted);
        // Once the second has passed, OtherList is handed to the check below like any other
        // verdict.
        if (verdict.outcome == PublicationVerdict::Outcome::OtherList && Clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        if (!verdict.accepted())
            throw UntrustedPublication(untrustedListMessage(verdict));
        // Checked against the very bytes that were judged, so an accepted list that dropped or
        // changed the job's record is refused.
        if (!holds(*list, job.update))
            throw UntrustedPublication(
                QStringLiteral("The signed update list no longer offers this update of %1; check for updates again.")
                    .arg(readText(job.update.name)));
        return verdict.manifest;
    }
}

PublicationManifest publishedManifestFor(const UpdateJob& job, web::WebClient& client)
{
    const std::optional<QByteArray> text = besideTheList(job, &client, PublicationFile::Manifest);
    const QString where = job.updateFolder + publishedManifestName();
    if (!text)
        throw UpdateError(QStringLiteral("The update location holds no manifest \"%1\" beside its update list; the "
                                         "administrator exports the list again to publish one.")
                              .arg(where));
    // Parse failures are rethrown with the manifest's location; a web error from the fetch is not
    // caught here.
    try {
        return PublicationManifest::parse(*text);
    } catch (const ManifestError& error) {
        throw UpdateError(QStringLiteral("The manifest \"%1\" is not usable: %2").arg(where, QString::fromUtf8(error.what())));
    }
}
