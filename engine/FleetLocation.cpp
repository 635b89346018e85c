/*
 * Reads a fleet from either kind of update location. A web location gets a trailing slash and is
 * handed on. A folder gets its separator, and then its update list is loaded and its reports
 * subfolder read.
 */
#include "engine/FleetLocation.h"

#include "engine/WebFleet.h"
#include "store/RecordStores.h"
#include "store/UpdateLocation.h"

#include <QDir>

Fleet readFleetAt(QString location, const web::WebOptions& web, const FleetProgress& progress)
{
    if (isWebLocation(location)) {
        if (!location.endsWith(u'/'))
            location += u'/';
        return readWebFleet(location, web, progress);
    }
    if (!location.endsWith(u'/') && !location.endsWith(QDir::separator()))
        location += QDir::separator();
    std::vector<UpdateRecord> published;
    loadUpdateList(published, location);
    return readFleet(location + QStringLiteral("reports"), published, progress);
}
