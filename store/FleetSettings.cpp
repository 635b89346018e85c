/*
 * Reads and writes the number of silent days in the same updater.ini as the check settings.
 * silentDaysFrom is the single parser used both for the file and for text given elsewhere.
 */
#include "store/FleetSettings.h"

#include "store/CheckSettings.h"
#include "store/IniValues.h"

#include <QSettings>

#include <stdexcept>

namespace {

const QString SilentDaysKey = QStringLiteral("Fleet/SilentDays");

} // namespace

std::optional<int> silentDaysFrom(const QString& text)
{
    bool ok = false;
    const int days = text.trimmed().toInt(&ok);
    // Both bounds are inclusive: " 7 " gives 7, while "0", "3651" and "seven" give nothing.
    if (!ok || days < SilentDays::Fewest || days > SilentDays::Most)
        return std::nullopt;
    return days;
}

int loadSilentDays(const QString& settingsFolder)
{
    const QSettings file(checkSettingsFile(settingsFolder), QSettings::IniFormat);
    return silentDaysFrom(file.value(SilentDaysKey).toString()).value_or(SilentDays::Default);
}

void saveSilentDays(const QString& settingsFolder, int days)
{
    const QString fileName = checkSettingsFile(settingsFolder);
    // Only this key is replaced, so the check settings in the same file stay as they were. `days`
    // is written as given.
    if (!replaceIniValues(fileName, {{SilentDaysKey, QString::number(days)}}))
        throw std::runtime_error("Cannot write \"" + fileName.toStdString() +
                                 "\": the days after which a machine counts as silent are kept while the Fleet "
                                 "view is open only.");
}
