/*
 * Reads and writes the periodic check's interval and automatic switch in updater.ini under the
 * settings folder. Loading reads each value on its own and falls back to that field's default.
 * Saving hands both values as text to replaceIniValues and turns a failure into an exception.
 */
#include "store/CheckSettings.h"

#include "store/IniValues.h"

#include <QSettings>

#include <limits>
#include <stdexcept>

namespace {

const QString IntervalKey = QStringLiteral("Check/Interval");
const QString AutomaticKey = QStringLiteral("Check/Automatic");

// The trimmed text read as an unsigned decimal: " 120000 " gives 120000, while "5000000000" (above
// UINT32_MAX) or "abc" gives the fallback.
std::uint32_t intervalFrom(const QVariant& value, std::uint32_t fallback)
{
    bool ok = false;
    const qulonglong interval = value.toString().trimmed().toULongLong(&ok);
    if (!ok || interval > std::numeric_limits<std::uint32_t>::max())
        return fallback;
    return static_cast<std::uint32_t>(interval);
}

bool switchFrom(const QVariant& value, bool fallback)
{
    // Letter case is ignored and only true, false, 1 and 0 are understood; "yes" gives the
    // fallback.
    const QString text = value.toString().trimmed().toLower();
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    return fallback;
}

} // namespace

// The folder is joined without a separator, so it must already end with one.
QString checkSettingsFile(const QString& settingsFolder) { return settingsFolder + QStringLiteral("updater.ini"); }

CheckSettings loadCheckSettings(const QString& settingsFolder)
{
    const QSettings file(checkSettingsFile(settingsFolder), QSettings::IniFormat);
    CheckSettings settings;
    settings.interval = intervalFrom(file.value(IntervalKey), settings.interval);
    settings.automatic = switchFrom(file.value(AutomaticKey), settings.automatic);
    return settings;
}

void saveCheckSettings(const QString& settingsFolder, const CheckSettings& settings)
{
    const QString fileName = checkSettingsFile(settingsFolder);
    // The switch is written as "true" or "false", which switchFrom reads back.
    if (!replaceIniValues(fileName, {{IntervalKey, QString::number(settings.interval)},
                                     {AutomaticKey, settings.automatic ? QStringLiteral("true") : QStringLiteral("false")}}))
        throw std::runtime_error("Cannot write \"" + fileName.toStdString() +
                                 "\": the update frequency and the automatic check are kept for this session only.");
}
