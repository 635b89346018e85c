#pragma once

#include "engine/FleetTable.h"
#include "platform/web/WebClient.h"

#include <QString>

// The fleet of a web location (ending with "/"): its "update.conf", the index of its
// "reports/" that the server gives in JSON (nginx: autoindex_format json) and every status
// file the index names, each refused past the size a status may have. Throws web::WebError
// when the list or the index cannot be had, or the index is not such a list.
Fleet readWebFleet(const QString& location, const web::WebOptions& options, const FleetProgress& progress = {});
