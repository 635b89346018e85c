#pragma once

#include <QString>

#include <optional>

// How many days without reading the update list make a machine stand out in the fleet, as
// the administrator last set it: kept in "updater.ini" beside the periodic check's settings.
namespace SilentDays {
constexpr int Default = 7;
constexpr int Fewest = 1;
constexpr int Most = 3650;
} // namespace SilentDays

// A missing file, or a value that is missing or outside Fewest..Most, gives Default.
int loadSilentDays(const QString& settingsFolder);

// Throws std::runtime_error naming the file when it cannot be written; the old file stays.
void saveSilentDays(const QString& settingsFolder, int days);

// `text` as a number of days, or nothing when it is none within Fewest..Most.
std::optional<int> silentDaysFrom(const QString& text);
