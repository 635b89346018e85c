/*
 * Builds a fleet view from a web update location: the publication list of update records, then a
 * JSON directory index of the `reports/` folder that names the machines' status files. The status
 * files are fetched lazily by gatherFleet, through fetchers that newFetch makes, each with a web
 * client of its own. A missing index is an error with a server hint, while a missing or malformed
 * list just gives no records.
 */
#include "engine/WebFleet.h"

#include "engine/PublicationFiles.h"
#include "store/Records.h"

#include <QUrl>

#include <cstring>
#include <memory>

Fleet readWebFleet(const QString& location, const web::WebOptions& options, const FleetProgress& progress)
{
    web::WebClient client(options);
    std::vector<UpdateRecord> published;
    const web::Document list = fetchPublicationFile(client, location, PublicationFile::List);
    // A page the server made up instead of the list publishes nothing.
    if (list.state == web::Document::State::Fetched && list.body.size() % qsizetype(RecordSize) == 0) {
        published.resize(static_cast<std::size_t>(list.body.size()) / RecordSize);
        // Skips memcpy for an empty list, where data() may be null.
        if (!published.empty())
            std::memcpy(published.data(), list.body.constData(), published.size() * RecordSize);
    }
    const QString reports = location + QStringLiteral("reports/");
    // Ten thousand entries of a hundred bytes each; a larger index is no index of reports.
    constexpr std::int64_t IndexLimit = 64 * 1024 * 1024;
    const auto noIndex = [&](const QString& detail) {
        return web::WebError(web::WebError::Kind::Content,
                             QStringLiteral("\"%1\" gives no index of the reports (nginx: autoindex on; "
                                            "autoindex_format json;). %2")
                                 .arg(reports, detail));
    };
    web::Document index;
    try {
        index = client.fetch(QUrl(reports), {}, IndexLimit);
    } catch (const web::WebError& error) {
        // Only HTTP status errors become the hint about the index; other kinds propagate as they
        // are.
        if (error.kind() != web::WebError::Kind::Status)
            throw;
        throw noIndex(QString::fromUtf8(error.what()));
    }
    const std::optional<QStringList> names =
        index.state == web::Document::State::Fetched ? statusFilesInIndex(index.body) : std::nullopt;
    if (!names)
        throw noIndex(index.state == web::Document::State::Fetched ? QStringLiteral("It sent something else.")
                                                                   : QStringLiteral("It has no such folder."));
    // Each fetcher keeps its own client alive through the shared_ptr but holds `reports` by
    // reference, so it must not be used after readWebFleet returns. Names are percent-encoded, so
    // a space becomes %20.
    const auto newFetch = [&options, &reports]() -> StatusFetch {
        auto client = std::make_shared<web::WebClient>(options);
        return [client, &reports](const QString& name) -> StatusOutcome {
            const web::Document status = client->fetch(
                QUrl(reports + QString::fromLatin1(QUrl::toPercentEncoding(name))), {}, MachineStatusLimits::FileBytes);
            // A status file that is gone is an outcome with that reason, not an error.
            if (status.state != web::Document::State::Fetched)
                return QStringLiteral("it is gone");
            return readStatus(status.body);
        };
    };
    return gatherFleet(*names, published, newFetch, progress);
}
