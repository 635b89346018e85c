#pragma once

#include <QString>

#include <cstdint>

// The periodic check as the user last set it, kept in "updater.ini" beside "updater.conf"
// (which keeps its one line for older clients and the administrator's tools).
struct CheckSettings {
    std::uint32_t interval = 60000; // milliseconds
    bool automatic = true;          // "Check For Updates Automatically"
};

QString checkSettingsFile(const QString& settingsFolder);

// A missing file, or one that cannot be read or makes no sense, gives the defaults: a start
// is never held up by it. A value that is missing or not understood gives its default alone.
CheckSettings loadCheckSettings(const QString& settingsFolder);

// Writes both values, keeping whatever else the file holds; the file is replaced whole, so
// a failure leaves the old one as it was. Throws std::runtime_error naming the file.
void saveCheckSettings(const QString& settingsFolder, const CheckSettings& settings);
