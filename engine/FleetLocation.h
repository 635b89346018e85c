#pragma once

#include "engine/FleetTable.h"
#include "platform/web/WebClient.h"

#include <QString>

// The fleet of an update location, as --fleet and the console's Fleet view read it: a folder's
// "reports/" and "update.conf", or a web location's (through `web`). Throws platform::IoError
// or web::WebError.
Fleet readFleetAt(QString location, const web::WebOptions& web, const FleetProgress& progress = {});
