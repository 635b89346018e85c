#include "engine/PublicationGate.h"

#include "engine/PublicationCheck.h"
#include "platform/FileAccess.h"
#include "platform/IoError.h"
#include "store/PathRules.h"
#include "store/RecordText.h"

#include <QByteArrayView>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

namespace {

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

PublicationManifest signedManifestFor(const UpdateJob& job)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(1);
    for (;;) {
        const std::optional<QByteArray> list = contentOf(job.updateFolder + QStringLiteral("update.conf"));
        if (!list)
            throw UntrustedPublication(QStringLiteral("The update list \"%1\" is gone; check for updates again.")
                                           .arg(job.updateFolder + QStringLiteral("update.conf")));
        const PublicationVerdict verdict =
            verifyPublication(*list, contentOf(job.updateFolder + QStringLiteral("update.sig")), job.trusted.keys);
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
