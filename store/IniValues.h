#pragma once

#include <QString>

#include <utility>
#include <vector>

// Sets `values` (key, text) in the INI file `fileName`, keeping whatever else it holds. The
// file is replaced whole by one rename, so a failure leaves the old one as it was. Returns
// false when the new file could not be written or put in place.
bool replaceIniValues(const QString& fileName, const std::vector<std::pair<QString, QString>>& values);
