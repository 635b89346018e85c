#include "engine/PublicationGate.h"

#include "engine/PublicationCheck.h"
#include "platform/FileAccess.h"
#include "platform/IoError.h"
#include "store/PathRules.h"
#include "store/RecordText.h"
#include "store/RecordFile.h"
#include "store/UpdateLocation.h"

#include <QByteArrayView>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

namespace {

// The signature and the manifest are a few megabytes at most.
constexpr std::int64_t MaxBesideListBytes = std::int64_t(256) << 20;

std::optional<QByteArray> contentOf(const QString& fileName)
{
    try {
        platform::InputFile file(systemPath(fileName));
        QByteArray bytes(static_cast<qsizetype>(file.size()), Qt::Uninitialized);
        bytes.resize(static_cast<qsizetype>(file.read(bytes.data(), static_cast<std::size_t>(bytes.size()))));
        return bytes;
    } catch (const platform::IoError& error) {
        if (error.kind() == platform::IoError::Kind::System && error.systemError() == ENOENT)
            return std::nullopt;
        throw;
    }
}

// The file `name` beside the update list of `job`, as it is now; nothing when there is none.
std::optional<QByteArray> besideTheList(const UpdateJob& job, web::WebClient* client, const char* name,
                                        std::int64_t limit = MaxBesideListBytes)
{
    if (!isWebLocation(job.updateFolder))
        return contentOf(job.updateFolder + QString::fromLatin1(name));
    web::Document document = client->fetch(webAddressOf(job.updateFolder, name), {}, limit);
    if (document.state == web::Document::State::Missing)
        return std::nullopt;
    return std::move(document.body);
}

// Whether `list` holds `record` byte for byte, at a record's place.
bool holds(const QByteArray& list, const UpdateRecord& record)
{
    const QByteArrayView wanted(reinterpret_cast<const char*>(&record), sizeof record);
    for (qsizetype at = 0; at + qsizetype(sizeof record) <= list.size(); at += qsizetype(sizeof record))
        if (QByteArrayView(list.constData() + at, sizeof record) == wanted)
            return true;
    return false;
}

} // namespace

PublicationManifest signedManifestFor(const UpdateJob& job, web::WebClient* client)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(1);
    for (;;) {
        const std::optional<QByteArray> list =
            besideTheList(job, client, "update.conf", MaxRecordsInFile * std::int64_t(RecordSize) + RecordSize);
        if (!list)
            throw UntrustedPublication(QStringLiteral("The update list \"%1\" is gone; check for updates again.")
                                           .arg(job.updateFolder + QStringLiteral("update.conf")));
        const PublicationVerdict verdict =
            verifyPublication(*list, besideTheList(job, client, "update.sig"), job.trusted.keys);
        if (verdict.outcome == PublicationVerdict::Outcome::OtherList && Clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        if (!verdict.accepted())
            throw UntrustedPublication(untrustedListMessage(verdict));
        if (!holds(*list, job.update))
            throw UntrustedPublication(
                QStringLiteral("The signed update list no longer offers this update of %1; check for updates again.")
                    .arg(readText(job.update.name)));
        return verdict.manifest;
    }
}

PublicationManifest publishedManifestFor(const UpdateJob& job, web::WebClient& client)
{
    const QByteArray name = publishedManifestName().toLatin1();
    const std::optional<QByteArray> text = besideTheList(job, &client, name.constData());
    const QString where = job.updateFolder + publishedManifestName();
    if (!text)
        throw UpdateError(QStringLiteral("The update location holds no manifest \"%1\" beside its update list; the "
                                         "administrator exports the list again to publish one.")
                              .arg(where));
    try {
        return PublicationManifest::parse(*text);
    } catch (const ManifestError& error) {
        throw UpdateError(QStringLiteral("The manifest \"%1\" is not usable: %2").arg(where, QString::fromUtf8(error.what())));
    }
}
