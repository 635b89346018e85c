/*
 * Builds the web options for an update location, taking the first update-ca.pem found among the
 * trusted-key folders as an extra certificate authority.
 */
#include "engine/WebLocationOptions.h"

#include "platform/FileAccess.h"
#include "store/PathRules.h"
#include "store/TrustedKeys.h"

QString updateCaFileName(const QString& folder) { return folder + QStringLiteral("update-ca.pem"); }

web::WebOptions webOptionsFor(const QString& settingsFolder)
{
    web::WebOptions options;
    for (const QString& folder : trustedKeyFolders(settingsFolder)) {
        const QString candidate = updateCaFileName(folder);
        // An empty folder is skipped, so the bare relative file name is never tried.
        if (!folder.isEmpty() && platform::fileExists(systemPath(candidate))) {
            options.caFile = candidate;
            break;
        }
    }
    return options;
}
